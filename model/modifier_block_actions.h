#pragma once
// What the action row of a modifier block does to its list: duplicate,
// paste settings and reset. Positions are indices into the list.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "model/modifier.h"

// Inserts a copy right after the modifier at `position`, with a fresh unique
// id and the smallest positive number no modifier of the list carries.
// Returns the copy's index.
size_t DuplicateModifierAt(std::vector<Modifier>& modifiers, size_t position);

// The target becomes the clipboard's modifier but keeps its own unique id and number.
void PasteModifierSettings(Modifier& target, const Modifier& clipboard);

// Every field back to the defaults (with a fresh unique id) except the
// number, the type and the curve type.
void ResetModifierKeepingKind(Modifier& modifier);

// The modifier editor's clipboard: empty until the first copy, for the run.
struct ModifierClipboardState {
    Modifier modifier;
    bool filled = false;
};
ModifierClipboardState& ModifierClipboard();
