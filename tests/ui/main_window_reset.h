#pragma once
// What the main window driver's tests start from, and give back: fresh editor
// state, no ports, an empty routes document with nothing published and no
// undo history, closed dialogs and no shell hooks.
#include <cstdint>

#include "model/editor_state.h"
#include "model/port.h"
#include "model/routes_document.h"
#include "model/undo.h"
#include "ui/main_window_state.h"
#include "ui/modal_message.h"

inline void ResetMainWindowState()
{
    GetEditorState() = EditorState{};
    MasterPortList.clear();
    GetRoutesDocument().routes.clear();
    GetRoutesDocument().publishedHash = ~uint64_t{0};
    GetRoutesUndoHistory() = RoutesUndoHistory{};
    MainWindow() = MainWindowState{};
    ShellHooks() = UiShellHooks{};
    SharedModalMessage() = ModalMessage{};
    PendingQuitAnswer() = ModalQuitUnanswered;
}
