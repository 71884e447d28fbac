#pragma once
#include <cstdint>
#include <string>

// The one shared modal message of the main window. It owns its texts, so a
// filler never has to keep them alive.
enum ModalMessageAction : int32_t {
    ModalActionNone = 0,
    ModalActionQuit = 2, // the answer is left in PendingQuitAnswer for the shell
};

enum ModalMessageSeverity : int32_t {
    ModalSeverityInformation = 0,
    ModalSeverityWarning = 1,
    ModalSeveritySuccess = 2,
};

struct ModalMessage {
    std::string titleText;
    std::string messageText;
    std::string confirmText;
    int32_t action = ModalActionNone;
    int32_t severity = ModalSeverityInformation;
    bool isOpen = false;
};

// UI thread only.
inline ModalMessage& SharedModalMessage()
{
    static ModalMessage message;
    return message;
}

// The quit question's answer, left by the dialog for the application shell to
// act on after the frame.
enum ModalQuitAnswer : int32_t {
    ModalQuitUnanswered = 0,
    ModalQuitConfirmed = 1,
    ModalQuitCancelled = 2,
};

// UI thread only.
inline int32_t& PendingQuitAnswer()
{
    static int32_t answer = ModalQuitUnanswered;
    return answer;
}
