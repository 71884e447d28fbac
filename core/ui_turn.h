#pragma once

// The UI turn: who may touch what the UI thread owns (the settings, the
// editor state, the routes document, Dear ImGui's context, the log's history
// and toasts, and the files they are saved to).
//
// The UI thread takes it first thing and holds it from then on. The one
// other taker is an ending (a quit signal, the display gone; see
// app/platform/session_end.h), which stops the MIDI worker first and then
// takes the turn to save and never gives it back.
//
// So the UI thread must let it go, with a UiTurnPause, around every call that
// can wait long for something outside the program: a person (a message box),
// the system (waiting for events, a rest between frames) or the GPU (drawing
// a finished picture, the swap). Otherwise an ending waits for that call and
// notes hang meanwhile. Inside a pause nothing the turn guards may be
// touched. Each such place says so where it pauses.
void TakeUiTurn(); // nothing when this thread holds it already
// For an ending, which must not wait for good on a UI thread stuck in a
// frame: false when the turn did not come within the time, or at once when
// its holder crashed.
bool TakeUiTurnWithin(int milliseconds);
void LeaveUiTurn(); // nothing when this thread does not hold it
bool HoldingUiTurn();
// From a crash handler on the thread that holds the turn and never gives it
// back: what it guards may be half-made, and a timed wait for it ends now.
// Safe in a signal handler.
void NoteUiTurnHolderCrashed();
bool UiTurnHolderCrashed();

// Lets the turn go for its scope when this thread holds it, and takes it back
// at the end (waiting there for good when an ending has taken it meanwhile).
struct UiTurnPause {
    UiTurnPause();
    ~UiTurnPause();
    UiTurnPause(const UiTurnPause&) = delete;
    UiTurnPause& operator=(const UiTurnPause&) = delete;
    bool held;
};
