#pragma once
// Edits that change the shape of a modifier list: numbering of new steps,
// adding, inserting after a step, moving a step, changing its type. Positions
// are indices into the list. UI thread only.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "model/modifier.h"

// The smallest positive number no modifier of the list carries (1, 2, ...).
uint32_t SmallestFreeModifierNumber(const std::vector<Modifier>& modifiers);

// A default modifier (fresh unique id) of the type, numbered with the
// smallest free number of the list.
Modifier MakeNewModifier(const std::vector<Modifier>& modifiers, ModifierType type);

// Appends a new modifier of the type; returns its index.
size_t AppendNewModifier(std::vector<Modifier>& modifiers, ModifierType type);

// Inserts a new modifier of the type right after the one at `position`
// (appends when position is past the end); `position` keeps designating the
// same modifier. Returns the new modifier's index.
size_t InsertNewModifierAfter(std::vector<Modifier>& modifiers, size_t position, ModifierType type);

// Swap the modifier with its neighbour; whole modifiers travel (unique id and
// number with them). False, and nothing changes, at the list's ends.
bool MoveModifierUp(std::vector<Modifier>& modifiers, size_t position);
bool MoveModifierDown(std::vector<Modifier>& modifiers, size_t position);

// Sets only the type; every other field stays, so switching back restores
// the old settings.
void SetModifierType(Modifier& modifier, ModifierType type);
