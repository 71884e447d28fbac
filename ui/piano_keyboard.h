#pragma once
// The piano keyboard widget: the on-screen keyboard (click or drag to play,
// optional latch), the key-mask editors (click and drag to switch keys) and
// the visualizer (display only), lighting the notes sounding on a route.
// UI thread only.
#include <cstdint>
#include <span>

#include "model/key_mask.h"
#include "model/keyboard_display_note.h"
#include "ui/rules/piano_layout.h"

struct PianoKeyboardArgs {
    KeyMask* mask = nullptr;
    uint64_t displayRouteId = kAllRoutes; // whose sounding notes are lit
    bool playable = false;
    int velocity = 100, randomA = 0, randomB = 0;
    int channel = 0;
    uint8_t firstNote = 21, lastNote = 108;
    int transpose = 0;
    bool restrictToWindow = false;
    bool pitchClassMode = false;
    bool allNames = false;
    uint8_t windowShift = 0;
    bool latch = false;
    float maxHeight = 0.0f; // above 0: the keys are at most this tall (see ComputePianoLayout)
};

// The sounding notes come from the UI event pump's list, read at nowMs
// (steady milliseconds).
void DrawPianoKeyboard(const PianoKeyboardArgs& args, std::span<const KeyboardDisplayNote> sounding, uint64_t nowMs);
