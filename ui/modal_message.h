#pragma once
#include <cstdint>
#include <string>

// The one shared modal message of the main window. It owns its texts, so a
// filler never has to keep them alive.
enum ModalMessageAction : int32_t {
    ModalActionNone = 0,
    ModalActionQuit = 2, // confirm runs ConfirmQuit, cancel runs CancelQuit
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
