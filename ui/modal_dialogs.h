#pragma once
// The one place that decides which modal dialog of the main window is on
// screen. Dear ImGui 1.86 keeps one popup per level, so two modals opened at
// the top level in one frame replace each other every frame and lock the
// window. Instead each dialog is asked for through its own flag (the
// request), and the requests wait in a fixed order of urgency: every frame
// the most urgent one is shown and the others wait, their flags and texts
// kept, until it is answered or closed. A flag set twice is one request.
// UI thread only.
#include <cstddef>
#include <cstdint>
#include <optional>

// Most urgent first.
enum class ModalDialog : uint8_t {
    Message,     // the shared message dialog: the quit question
    Calibration, // the calibration assistant of one route
    SaveRoutes,
    OpenRoutes,
    OpenRecent,
    Welcome,
    About,
};
inline constexpr size_t kModalDialogCount = 7;

// Whether the dialog is asked for (its flag is set).
bool ModalDialogRequested(ModalDialog dialog);
// The dialog shown this frame: the most urgent request; none without one.
std::optional<ModalDialog> MostUrgentModalDialog();
// Closes the dialog as its close button would (the quit question: as its
// Cancel), leaving the next request to show.
void DismissModalDialog(ModalDialog dialog);

// After every window of the frame (a modal begun earlier in a frame makes the
// GUI library assert when a window appears after it): Escape closes the
// dialog shown last frame unless a text field or a popup of the dialog takes
// it; then the most urgent request is drawn, and only it.
void DrawModalDialogs();
