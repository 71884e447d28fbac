#pragma once
#include <SDL.h>

#include <filesystem>
#include <string>

#include "app/platform/tray.h"
#include "app/shown_changes.h"
#include "app/window_state.h"

// The desktop shell around the engine: the window, the renderer (OpenGL
// context and GUI context, both released while the window is hidden or
// minimised), the tray, the quit flow and the main loop. UI thread only.

struct ShellState {
    SDL_Window* window = nullptr;
    SDL_GLContext glContext = nullptr;
    Tarnwick::Platform::Tray* tray = nullptr;
    Tarnwick::Platform::TrayEntry* trayToggleEntry = nullptr;
    bool guiContextReady = false;
    bool sdlBackendReady = false;    // events go to the GUI's SDL back end only while set
    bool openGlBackendReady = false;
    bool quitConfirmed = false;      // the next quit request leaves without asking
    bool vsyncAvailable = false;     // without it the loop paces itself
    // The desktop's trays when ours was made (or tried), and when to look again.
    Tarnwick::Platform::DesktopTrays desktopTrays;
    uint64_t nextTrayLookMs = 0;
    uint64_t trayGoneSinceMs = 0; // our tray was removed with the desktop's (0 = not)
    bool windowPlaceChanged = false; // moved or resized since its place was last noted
    WindowBorders windowBorders;     // the decorations when its place was last noted
};

ShellState& Shell();
// The primary display's content scale, read once before the tray is made.
extern float DisplayContentScale;

// Whole process after SDL_Init: start-up, window, loop, shutdown. Returns the
// exit code.
int RunApplication();

// The content scale from the display's DPI / 96; 1 when unusable.
float ReadDisplayContentScale();
// DPI / 96, or 1 for zero, negative or non-finite values.
float ContentScaleFromDpi(float dpi);
// The window's tray is made here; failures are reported on standard error and
// the program runs without a tray.
void CreateShellTray();
void DestroyShellTray();
// Looks at the desktop's trays about once a second (kTrayLookIntervalMs): our
// tray is made when one appears after start (autostart may run before the
// panel), made again when it restarts and removed when none is left, and the
// tray options follow. A window hidden in a tray that stays gone comes back.
inline constexpr uint64_t kTrayLookIntervalMs = 1000;
inline constexpr uint64_t kHiddenWithoutTrayMs = 3000;
void FollowDesktopTray(uint64_t nowMs);

bool EnsureRenderer();
void ReleaseRenderer();
void HideToTray();
void UpdateTrayToggleLabel();
void TrayToggleCallback(void* userdata, Tarnwick::Platform::TrayEntry* entry);
void TrayQuitCallback(void* userdata, Tarnwick::Platform::TrayEntry* entry);

void RequestQuit();
void ConfirmQuit();
void CancelQuit();
// After the frame: acts on the quit question's answer, once.
void ApplyQuitAnswer();
// Before the frame: starts the update check when the settings ask for one and
// none ran yet, and takes a finished check's result.
void RunUpdateCheckOnDrawnFrame();
void ShowQuitDialog();
// A quit request: true when the loop may end (no unsaved routes, or the user
// confirmed); otherwise the window comes up with the quit question.
bool LeaveOnQuitRequest();
void ShowErrorDialog(const std::string& text);

// "Tarnwick-Tray.bmp" from the first resources folder that has it; empty when
// none does.
std::filesystem::path FindTrayIconPath();
SDL_Surface* LoadTrayIcon();

// Notes the window's place for window.json (asks the display for the decorations).
void NoteWindowPlace(SDL_Window* window);
// Notes it and writes window.json.
void SaveWindowState(SDL_Window* window);
// A quit signal or the display gone, on the ending watch's thread (or on the
// UI thread when Xlib found the loss first); the process then ends. Every
// note is released first, then, with the UI thread's turn, the shutdown of a
// quit less all that needs the display: window.json from the place last
// noted, ui.ini from memory.
void EndSession(int signal);
// A quit signal (a logout): quits without the question; unsaved routes are
// named in one WARNING.
void QuitOnSignal(int signal);
void RestoreWindowState(SDL_Window* window);

// One frame of the visible window as the main loop draws it: the UI, the
// state-file look, the render and the swap, then a pause that brings the
// frame to about 16 ms when the swap did not wait. For the frame benchmark.
void DrawOneFrame();

enum MainLoopResult {
    MainLoopQuit = 0,         // the user quit
    MainLoopRendererLost = 1, // no renderer and no tray to fall back to
};
MainLoopResult RunMainLoop();
