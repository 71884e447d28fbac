#pragma once
// The on-screen keyboard as a MIDI input: a fixed port record (key -2) and the
// notes it plays into the engine. UI thread only.
#include <cstdint>
#include <vector>

#include "model/port.h"

namespace Midi {

// The note sounding under the pressed mouse button.
struct OnscreenMouseNoteState {
    int32_t note = -1;   // -1 = none
    uint8_t channel = 0; // 0..15
};
extern OnscreenMouseNoteState OnscreenMouseNote;

// A note held by latch mode, in the order struck.
struct OnscreenLatchedNote {
    int32_t note = 0;      // 0..127, after transposition
    uint8_t channel = 0;   // 0..15
    int32_t key = 0;       // the key pressed, before transposition; the widget marks it
};
extern std::vector<OnscreenLatchedNote> OnscreenLatchedNotes;

Port MakeOnscreenKeyboardPort();

// HashString of the keyboard's endpoint id, computed once.
uint64_t OnscreenKeyboardSourceHash();

// Word 0 of the MIDI 1.0 message the keyboard sends: a note-on (velocity
// above 127 sent as 127) or a note-off with velocity 0; channel and note
// masked to their fields.
uint32_t MakeOnscreenKeyboardWord(uint8_t note, uint8_t velocity, uint8_t channel, bool on);

void SendOnscreenKeyboardNote(uint8_t note, uint8_t velocity, uint8_t channel, bool on);
void ReleaseOnscreenMouseNote();
void ReleaseOnscreenKeyboardNotes();

} // namespace Midi
