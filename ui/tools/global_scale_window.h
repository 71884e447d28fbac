#pragma once
// The global scale window: the root, the scale type and the pitch classes of
// the scale that scale modifiers and arpeggiators may follow, and the lock
// that keeps it when routes are loaded. UI thread only.
#include <cstdint>

#include "model/key_mask.h"

void DrawGlobalScaleWindow();

// The keyboard's mask: bits 0..11 of m0 are the pitch classes.
KeyMask& GlobalScaleKeyMask();
