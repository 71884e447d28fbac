#pragma once
// What the main window driver keeps while the program runs (never saved): the
// routes dialogs' flags and texts, and what the shell lends the UI floor.
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/keyboard_display_note.h"
#include "model/preset_metadata.h"
#include "ui/labels.h"

// The routes presets' rescan flag is GetPresetLibrary().routesPresetsNeedRefresh.
struct MainWindowState {
    bool loadRoutesDialogOpen = false;
    bool previousRoutesDialogOpen = false;
    bool saveRoutesDialogRequested = false;
    char loadRoutesFilter[kNameBufferSize] = {};
    char previousRoutesFilter[kNameBufferSize] = {};
    std::vector<PresetEntry> previousRoutesRows; // built by Open Recent, with each file's metadata
    char routesPresetNameBuffer[kNameBufferSize] = {};
};

// UI thread only.
MainWindowState& MainWindow();

// Calls up into the application shell, set by app/ before the first frame.
// An unset hook does nothing.
struct UiShellHooks {
    std::function<void()> requestQuit;  // File > Quit, Ctrl+Q
    std::function<void()> updateCheck;  // starts the first check when asked, takes a finished one
    std::function<std::span<const KeyboardDisplayNote>()> soundingNotes; // the event pump's list
    std::function<void()> startUpdateCheck;                    // the settings window's "check now"
    std::function<bool(std::string_view)> isAutostartEnabled;  // by application name
    std::function<bool(std::string_view, bool)> setAutostartEnabled;
};
UiShellHooks& ShellHooks();
// The notes the routes are sending (empty while the hook is unset).
std::span<const KeyboardDisplayNote> SoundingNotes();

// The addresses the About dialog and the Help menu open.
const char* HomePageAddress();
const char* DocumentationAddress();

// Inside a window: while it or one of its child windows has the focus, Edit >
// Undo and Redo work on `context`'s history (empty: the routes; a plug-in
// instance id: that instance's own).
void FollowUndoContextWhileFocused(std::string_view context);
