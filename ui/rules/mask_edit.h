#pragma once
// The channel and key mask editors' rules as pure functions: the toolbar's
// mask operations and their priority, the summary count, the channel drag
// and the note range knobs' items and defaults.
#include <cstdint>

#include "model/key_mask.h"

enum KeyMaskOp : int {
    KeyMaskOp_None = 0,
    KeyMaskOp_SelectAll,
    KeyMaskOp_Clear,
    KeyMaskOp_Invert,
    KeyMaskOp_WhiteKeys,
    KeyMaskOp_BlackKeys,
};

// When several toolbar buttons are clicked in one frame the first of black
// keys, white keys, invert, clear, select all wins.
KeyMaskOp PickKeyMaskOp(bool selectAll, bool clear, bool invert, bool whiteKeys, bool blackKeys);

// Applies an operation over all 128 note bits, or over bits 0..11 of m0 in
// pitch-class mode; the note range is left alone.
void ApplyKeyMaskOp(KeyMask& mask, KeyMaskOp op, bool pitchClassMode);

// Set bits among the notes min..max, or among the pitch classes min..11 in
// pitch-class mode (0 when min is above 11).
int CountKeyMaskSelection(const KeyMask& mask, bool pitchClassMode);

// The channel toggles' drag: a click on channel c arms a drag painting the
// opposite of c's bit; while armed every hovered toggle takes that value.
struct ChannelDrag {
    bool active = false;
    bool target = false;
};
// One toggle in one frame; returns whether the mask changed.
bool StepChannelToggle(ChannelDrag& drag, uint16_t* mask, int channel, bool clicked, bool hovered);

// The note range knobs: the start knob offers notes 0..max (so the start
// never passes the end); the end knob offers start..127, its index counted
// from the start.
int NoteRangeStartDefault(int maxNote);
int NoteRangeEndDefaultIndex(int startNote);
