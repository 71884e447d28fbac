#pragma once
// Naming the notes the routes are sending: the chord the on-screen keyboard
// shows above its keys, or the list of the notes when they form none.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "model/keyboard_display_note.h"

struct ChordTableRow {
    uint64_t mask;      // bit i: the interval of i semitones above the root (bits 0..11)
    const char* suffix; // appended to the root's name
};
inline constexpr int kChordTableCount = 18;
extern const std::array<ChordTableRow, kChordTableCount> ChordTable;

// Held notes of the route (all ones = every route; all ones - 1 = none),
// ascending, each note once; fading released notes do not count.
std::vector<uint8_t> CollectHeldNotes(std::span<const KeyboardDisplayNote> notes, uint64_t routeId);

// "C major/E" for 64, 67, 72: the candidate roots are tried from the bass
// upwards and the first table row that matches wins. Empty when the notes
// hold fewer than three pitch classes or match no row.
std::string NameChord(std::span<const uint8_t> ascendingNotes);

// "C3, C4": every note's name, joined by ", ".
std::string ListNoteNames(std::span<const uint8_t> ascendingNotes);
