/*
 * Keeps the main window's state and the shell hooks as function-local statics, created on first
 * call; the helpers read the hooks and return an empty result while a hook is unset.
 */
#include "ui/main_window_state.h"

#include <imgui.h>

#include "model/vst_instance_state.h"

MainWindowState& MainWindow()
{
    static MainWindowState state;
    return state;
}

UiShellHooks& ShellHooks()
{
    static UiShellHooks hooks;
    return hooks;
}

std::span<const KeyboardDisplayNote> SoundingNotes()
{
    if (!ShellHooks().soundingNotes)
        return {};
    return ShellHooks().soundingNotes();
}

const char* HomePageAddress()
{
    return TARNWICK_HOME_PAGE;
}

const char* DocumentationAddress()
{
    return TARNWICK_HOME_PAGE "/docs";
}

void FollowUndoContextWhileFocused(std::string_view context)
{
    // Assigns only when the context differs, so a focused window does not rewrite the string every
    // frame.
    if (ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows) && ActiveUndoContext() != context)
        ActiveUndoContext() = std::string(context);
}
