#pragma once
struct SDL_Window;

// How the desktop session ends the program: a signal (logout, shutdown,
// Ctrl+C in a terminal) and the X display going away. Neither may end it
// half-way, with notes sounding and changes unsaved, nor wait for a frame
// that a software renderer takes seconds to draw.
namespace Tarnwick::Platform {

// SIGTERM, SIGHUP and SIGINT are only noted, and wake the ending watch.
// `atSignal` runs in the handler, at once, so it must be safe there
// (lock-free atomics, no allocation, no lock). Call before SDL starts, with
// SDL's own handlers turned off.
void CatchQuitSignals(void (*atSignal)() = nullptr);
// The quit signal that came since the last call (taken once), or 0. The main
// loop takes it itself only while no ending watch runs (tests).
int TakeQuitSignal();
// "SIGTERM", "SIGHUP", "SIGINT"; "a signal" for any other.
const char* QuitSignalName(int signal);

// The UI thread's turn: what that thread owns (the settings, the editor
// state, the routes document, Dear ImGui's context, the files they are saved
// to) is touched only by the thread that holds it. The UI thread holds it all
// the time except while it waits for events or draws a picture already
// made; an ending on another thread takes it to save.
// Nothing when this thread holds it already.
void TakeUiTurn();
// Nothing when this thread does not hold it.
void LeaveUiTurn();
// Lets the turn go for its scope when this thread holds it.
struct UiTurnPause {
    UiTurnPause();
    ~UiTurnPause();
    UiTurnPause(const UiTurnPause&) = delete;
    UiTurnPause& operator=(const UiTurnPause&) = delete;
    bool held;
};

// The ending watch: a thread that waits for a quit signal, or for the X
// connection `displayFd` to close (-1: none), and then runs `end(signal)`
// (0 for the display) on itself and ends the process with status 0. So the
// notes are released and the files saved while the UI thread is still in
// the middle of a frame. `end` must not touch the display, and takes the UI
// turn before it touches what the UI thread owns.
//
// When any X connection of the process breaks (SDL's, GTK's), Xlib would
// print its message and call exit() with the MIDI threads still running:
// the thread that finds it runs the same ending instead, or, when another
// thread already does, lets go of the UI turn and waits for the end.
// Call after SDL and GTK have opened their displays (each sets an I/O error
// handler of its own).
void StartEndingWatch(void (*end)(int signal), int displayFd);
bool EndingWatchRunning();
// The X connection the window is drawn through; -1 when it is not X11.
int DisplayConnectionFd(SDL_Window* window);
// Before the display is closed at a quit: its connection is no longer watched.
void StopWatchingDisplay();
// GTK sets its handler when it starts, which a tray made later does: put
// ours back (cheap; nothing before StartEndingWatch).
void KeepEndingOnDisplayLoss();

} // namespace Tarnwick::Platform
