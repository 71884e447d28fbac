#pragma once
// What a quit or an ending has done so far: whether the notes were released,
// the files it means to write and how each went. Its last line says it when
// it finishes; when it does not (a disk that does not answer), its last
// resort, a signal handler (app/platform/session_end.h), tells it from here.
// So everything is kept in literals and lock-free atomics, and read without
// allocating. One thread quits; tests start again with ResetEndingReport.
#include <cstddef>

// The notes and the pedal were released on every output, or the release
// could not go out (the worker stuck in a send, holding the sequencer).
void NoteEndingNotesReleased(bool released);
// False only once a release was tried and could not go out.
bool EndingNotesReleased();
// Whether the release has been tried yet (safe in a signal handler).
bool EndingNotesTried();

// A file the quit will write (a literal, "ui.ini"), noted in the order it
// writes them before it writes the first, so that the last resort can tell
// the ones never reached.
void PlanEndingFile(const char* name);
// The quit starts writing it, then is done with it: written or not.
void NoteEndingFileWriting(const char* name);
void NoteEndingFileDone(const char* name, bool written);

// The last resort's account, after its first words ("The quit did not finish
// within 10600 ms"): what it waited on, the files saved and not saved, what
// did not answer and the notes, as
//   ", waiting on writing ui.ini; saved window.json; not saved ui.ini,
//   config.json and editor.json; the notes had been released"
// Written into `text` (cut to fit, always ended by a 0) without allocating;
// returns its length.
size_t TellEndingSoFar(char* text, size_t room);

void ResetEndingReport();
