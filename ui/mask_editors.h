#pragma once
// The channel and key mask editors of the modifier editor, the processor
// editor and the global scale window; they edit the caller's mask in place.
// UI thread only.
#include <cstdint>
#include <span>

#include "model/key_mask.h"
#include "model/keyboard_display_note.h"

// Sixteen round toggles in two rows; click one and drag over others to give
// them its new state.
void ChannelMaskEditor(uint16_t* mask, const char* tableId);

// A toolbar of mask operations above a piano keyboard that paints the mask.
void KeyMaskKeyboard(KeyMask* mask, uint64_t displayRouteId, bool pitchClassMode, bool restrictToWindow,
                     uint8_t firstNote, uint8_t lastNote, bool allNames, uint8_t windowShift,
                     std::span<const KeyboardDisplayNote> sounding = {}, uint64_t nowMs = 0);

// Note range knobs (the start never passes the end) above the keyboard.
void NoteRangeAndKeyMask(KeyMask* mask, uint64_t displayRouteId, const char* tableId,
                         std::span<const KeyboardDisplayNote> sounding = {}, uint64_t nowMs = 0);
