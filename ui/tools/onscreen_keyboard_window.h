#pragma once
// The on-screen keyboard window: play notes into the routes with the mouse,
// see (and name) what one route or every route sends out, and choose whether
// the built-in piano sounds it. UI thread only.
#include <cstdint>
#include <span>
#include <string>

#include "model/keyboard_display_note.h"

// One frame; the hash is the routes document's for this frame and tells when
// the route list must be built again.
void DrawOnscreenKeyboardWindow(uint64_t routesHash);

// The text above the keys: the chord or the notes held on the route (all
// ones = every route, all ones - 1 = none), translated.
std::string BuildChordText(std::span<const KeyboardDisplayNote> notes, uint64_t routeId);

// Note-offs for the note under the mouse and every latched note.
void ReleaseOnscreenNotes();
