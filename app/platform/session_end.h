#pragma once

// How the desktop session ends the program: a signal (logout, shutdown,
// Ctrl+C in a terminal) and the X display going away. Neither may end it
// half-way, with notes sounding and changes unsaved, nor wait for a frame
// that a software renderer takes seconds to draw.
namespace Tarnwick::Platform {

// SIGTERM, SIGHUP and SIGINT are only noted, and wake the ending watch.
// SIGHUP and SIGINT stay ignored when the launcher set them so (nohup, a
// script's background job): they are meant for someone else. SIGTERM always
// ends the program. `atSignal` runs in the handler, at once, so it must be
// safe there (lock-free atomics, no allocation, no lock). Call before SDL
// starts, with SDL's own handlers turned off.
void CatchQuitSignals(void (*atSignal)() = nullptr);
// The quit signal that came since the last call (taken once), or 0. The main
// loop takes it itself only while no ending watch runs (tests).
int TakeQuitSignal();
// "SIGTERM", "SIGHUP", "SIGINT"; "a signal" for any other.
const char* QuitSignalName(int signal);

// The ending watch: a thread that waits for a quit signal, or for the X
// connection `displayFd` to close (-1: none), and then runs `end(signal)`
// (0 for the display) on itself and ends the process: with status 0, or 1
// when a thread did not answer within the ending's time (core/ending_clock.h,
// whose clock runs from here; a last resort ends the process 600 ms after
// it). So the notes are released and the files saved while the UI thread is
// still in the middle of a frame or of its start-up. `end` must not touch the
// display, and takes the UI turn (core/ui_turn.h) before it touches what the
// UI thread owns.
//
// A crash (SIGSEGV, SIGBUS, SIGABRT, SIGILL, SIGFPE, SIGTRAP) or SIGQUIT (the
// terminal's Ctrl+\ among them; one the launcher ignores stays ignored),
// whether a fault or sent by kill, writes one line naming the signal and the
// thread to standard error and application.log (once the file is this
// copy's, core/log.h), and takes its course: the signal's own end, a core
// dump where the system keeps one. One crash only is left to the ending: the
// UI thread's in a display library (Mesa's GLX, reading replies that never
// came) once the display has gone, looked for a little longer while it makes
// the window, the OpenGL context or the tray (MakingDisplayObjectsScope),
// where the loss may not be seen at once. The thread then waits for the
// ending; what it held the UI turn for is not saved (UiTurnHolderCrashed).
//
// When any X connection of the process breaks (SDL's, GTK's), Xlib would
// print its message and call exit() with the MIDI threads still running:
// the thread that finds it runs the same ending instead, or, when another
// thread already does, lets go of the UI turn and waits for the end.
// No other library's I/O error handler replaces it from then on (GTK's would
// call _exit). Call before MIDI can route, after SDL has opened its display.
void StartEndingWatch(void (*end)(int signal), int displayFd);
bool EndingWatchRunning();
// A connection of the watch's own to the X display SDL draws on, so its loss
// is seen before there is a window; -1 when SDL does not draw on X11.
int OpenDisplayToWatch();
// Before the display is closed at a quit: its connection is no longer watched.
void StopWatchingDisplay();
// The UI thread's quit begins: from now on its waits end by kQuitLimitMs
// (core/ending_clock.h), and a quit signal lets it finish within the
// signal's own ending time rather than end on its own. A quit held past
// that in its saves by a wait not of its own (a disk that does not answer)
// meets the same last resort as an ending: one line of what it waited on,
// the files saved and not saved (core/ending_report.h), and the end, with 1.
// When an ending has begun already, the quit is its to make: the UI thread
// lets go of the turn and never returns.
void BeginQuit();
// The quit's (or the ending's) saves are over, and it writes its last line
// next: from here it can lose nothing, and nothing may contradict that line.
// The last resort of its saves stands down; what is left (the line's write,
// SDL's end, the libraries' exit handlers) has kTeardownLimitMs of its own
// (core/ending_clock.h), however late a user's quit finished its saves; an
// ending, or a quit a signal came to, is gone by its signal's own time
// whatever the teardown does. A teardown that finishes in time ends the
// process as the quit would, the quit's line last; past it one line names
// the teardown, what it waited on and what was saved, and the process ends
// with 1. When the last resort of the saves has come first, this waits for
// it to end the process. Nothing while no quit runs.
void BeginQuitTeardown();

// Around the UI thread's making of the window, the OpenGL context and the
// tray, where the display's libraries crash when the display goes.
struct MakingDisplayObjectsScope {
    MakingDisplayObjectsScope();
    ~MakingDisplayObjectsScope();
    MakingDisplayObjectsScope(const MakingDisplayObjectsScope&) = delete;
    MakingDisplayObjectsScope& operator=(const MakingDisplayObjectsScope&) = delete;
};

} // namespace Tarnwick::Platform
