#pragma once
// How the desktop session ends the program: a signal (logout, shutdown,
// Ctrl+C in a terminal) and the X display going away. Neither may end it
// half-way, with notes sounding and changes unsaved.
namespace Tarnwick::Platform {

// SIGTERM, SIGHUP and SIGINT are only noted; the main loop takes the note
// and quits. `atSignal` runs in the handler, at once, so it must be safe
// there (lock-free atomics, no allocation, no lock). Call before SDL starts,
// with SDL's own handlers turned off.
void CatchQuitSignals(void (*atSignal)() = nullptr);
// The quit signal that came since the last call (taken once), or 0.
int TakeQuitSignal();
// "SIGTERM", "SIGHUP", "SIGINT"; "a signal" for any other.
const char* QuitSignalName(int signal);

// When any X connection of the process breaks (SDL's, GTK's), Xlib would
// print its message and call exit() with the MIDI threads still running.
// Instead `end` runs, on the thread that found the loss, and must not touch
// the display; the process then ends with status 0 without returning to
// Xlib. A loss found on another thread than the one that called this waits
// for that thread to find it too. Call after SDL and GTK have opened their
// displays (each sets a handler of its own).
void EndOnDisplayLoss(void (*end)());
// GTK sets its handler when it starts, which a tray made later does: put
// ours back (cheap; nothing before EndOnDisplayLoss).
void KeepEndingOnDisplayLoss();

} // namespace Tarnwick::Platform
