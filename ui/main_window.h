#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "model/routes_document.h"
#include "ui/theme.h"

// Draws one whole frame of the main window, between ImGui::NewFrame and
// ImGui::Render, only while the window is visible. Order: UI scale, update
// check, main menu, layout regions, routes hash (publication and undo), the
// windows, status bar, the one modal dialog on screen (ui/modal_dialogs.h),
// toasts.
void DrawUi();

// Names of the steps DrawUi ran, in order, appended while a test sets it.
std::vector<std::string>*& DrawUiTrace();
// The steady clock DrawUi records undo steps by (milliseconds); tests set it.
std::function<int64_t()>& DrawUiClock();

// Step 8: hands the routes to the engine when the hash differs from the
// published one (through `publish`) and records an undo step at nowMs.
// Returns the frame's document hash.
uint64_t PublishAndRecordRoutes(RoutesDocument& document, int64_t nowMs,
                                const std::function<void(uint64_t)>& publish);

// The default layout's homes below the menu bar, the status bar's strip
// left free.
void DrawEmptyHomes();
// While aboutVisible: the About dialog; its close button clears the flag.
void DrawAboutDialog();

// The routes dialogs (Save Routes, Open, Open Recent), each a modal while its
// flag in MainWindow() is set.
void DrawSaveRoutesDialogStep();
void DrawLoadRoutesDialog();
void DrawPreviousRoutesDialog();
// A plain "Cancel" button at the right edge of the content; true when clicked.
bool RightAlignedCancelButton();

// The shared modal message as a popup: confirm and (for an action) cancel
// both close it; the quit question leaves its answer in PendingQuitAnswer.
void DrawModalMessage();
// Empties the shared message as its confirm (true) or Cancel button does.
void AnswerModalMessage(bool confirmed);
