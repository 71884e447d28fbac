#pragma once
// The piano keyboard widget's logic as pure functions: the key range, the
// key geometry, hit testing, the sounding-note intensities, the playing
// rules and mask painting, and RandomizeVelocity.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "model/key_mask.h"
#include "model/keyboard_display_note.h"

constexpr uint64_t kAllRoutes = ~uint64_t{0};

// Pitch classes 1, 3, 6, 8 and 10.
bool IsBlackKey(int note);

// The white keys from `first` to `last`, both included.
int WhiteKeyCount(int first, int last);

struct PianoKeyRange {
    int first = 0, last = 127;
    bool restricted = false;   // only keys inside the window can be painted
    int windowMin = 0, windowMax = 127;
};

PianoKeyRange ComputePianoKeyRange(const KeyMask* mask, bool playable, uint8_t firstNote, uint8_t lastNote,
                                   bool restrictToWindow, bool pitchClassMode, uint8_t windowShift);
bool InPianoWindow(const PianoKeyRange& range, int key);

struct PianoKeyRect {
    int note = 0;
    bool black = false;
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

struct PianoLayout {
    int whiteCount = 0;        // 0 = nothing to draw
    float width = 0, height = 0;
    float whiteWidth = 0, blackWidth = 0, blackHeight = 0;
    std::vector<PianoKeyRect> keys; // first to last note
};

// The keys' height for each pixel of their width.
inline constexpr float kPianoHeightPerWidth = 0.1f;

// Keys across width w (height 0.1 w) from (left, top). A maximum height
// above 0 makes the keys shorter where the window is low, though never
// shorter than two font sizes, so they stay playable.
PianoLayout ComputePianoLayout(int first, int last, float left, float top, float width, float fontSize,
                               float maxHeight = 0.0f);

// The key under the point, black keys winning where they overlap; -1 none.
// The caller checks that the point is inside the widget.
int HitTestPianoKey(const PianoLayout& layout, float x, float y);

// Intensity (0..1) and velocity per note of the notes sounding on a route
// (kAllRoutes = every route): held notes 1, released ones fading over 500 ms.
struct PianoSounding {
    std::array<float, 128> intensity{};
    std::array<double, 128> velocity{};
};
PianoSounding ComputePianoSounding(std::span<const KeyboardDisplayNote> notes, uint64_t routeId, uint64_t nowMs);

// velocity + a uniform offset between the two bounds (each clamped to
// [-64, 64]), clamped to 1..127; unchanged when both bounds are 0.
int RandomizeVelocity(int velocity, int boundA, int boundB);

// How the keyboard sends notes; the on-screen keyboard's port by default.
using PianoNoteSender = void (*)(uint8_t note, uint8_t velocity, uint8_t channel, bool on);
void SetPianoNoteSender(PianoNoteSender sender); // nullptr = the on-screen keyboard port

struct PianoPlayInput {
    int hoveredKey = -1;
    bool mouseDown = false;
    bool clicked = false;       // a press this frame, not repeated
    int velocity = 100, randomA = 0, randomB = 0;
    int channel = 0;
    int transpose = 0;
    bool latch = false;
};

// One frame of playing: releases the mouse note when the button is up,
// plays across keys while dragging, or latches and unlatches on clicks.
// Works on Midi::OnscreenMouseNote and Midi::OnscreenLatchedNotes.
void StepPianoPlaying(const PianoPlayInput& in);
// Sends the held mouse note's note-off and forgets it.
void ReleasePianoMouseNote();
// Sends every latched note's note-off, in the order struck, and forgets them.
void ReleasePianoLatchedNotes();
// Whether a key (before transposition) is latched.
bool IsPianoKeyLatched(int key);

// Mask painting, one state for all mask editors.
struct MaskPaintState {
    bool active = false;
    KeyMask* mask = nullptr;
    bool shift = false;        // Shift held at the press: paint only keys of the start key's colour
    bool startBlack = false;
    bool value = false;        // the value being painted
};
MaskPaintState& MaskPaint();

bool GetMaskKey(const KeyMask& mask, int key, bool pitchClassMode);
void SetMaskKey(KeyMask& mask, int key, bool pitchClassMode, bool on);
// A press on a key: toggles its bit, remembers what is painted.
void BeginMaskPaint(MaskPaintState& state, KeyMask* mask, int key, bool shift, bool pitchClassMode);
// A hovered key while painting continues on the same mask.
void ContinueMaskPaint(const MaskPaintState& state, KeyMask* mask, int key, bool pitchClassMode);
