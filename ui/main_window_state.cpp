#include "ui/main_window_state.h"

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

const char* HomePageAddress()
{
    return TARNWICK_HOME_PAGE;
}

const char* DocumentationAddress()
{
    return TARNWICK_HOME_PAGE "/docs";
}
