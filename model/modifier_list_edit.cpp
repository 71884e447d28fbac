/*
 * Builds, places and reorders the steps of a modifier list, numbering each new step with the
 * smallest number the list leaves free.
 */
#include "model/modifier_list_edit.h"

#include <algorithm>
#include <utility>

uint32_t SmallestFreeModifierNumber(const std::vector<Modifier>& modifiers)
{
    // Among n modifiers at least one of 1..n+1 is free.
    std::vector<bool> used(modifiers.size() + 2, false);
    // Numbers 0 and those above n+1 are ignored because they cannot block the answer; for numbers
    // 1, 2, 4 the mask finds 3.
    for (const Modifier& m : modifiers)
        if (m.number < used.size())
            used[m.number] = true;
    for (uint32_t n = 1; n < used.size(); ++n)
        if (!used[n])
            return n;
    return static_cast<uint32_t>(used.size()); // not reached
}

Modifier MakeNewModifier(const std::vector<Modifier>& modifiers, ModifierType type)
{
    Modifier modifier;
    modifier.type = type;
    modifier.number = SmallestFreeModifierNumber(modifiers);
    return modifier;
}

size_t AppendNewModifier(std::vector<Modifier>& modifiers, ModifierType type)
{
    modifiers.push_back(MakeNewModifier(modifiers, type));
    return modifiers.size() - 1;
}

size_t InsertNewModifierAfter(std::vector<Modifier>& modifiers, size_t position, ModifierType type)
{
    // Clamped so that a position past the end appends; the new step is built from the list before
    // insertion, so its number is free there too.
    const size_t at = std::min(position + 1, modifiers.size());
    modifiers.insert(modifiers.begin() + static_cast<std::ptrdiff_t>(at), MakeNewModifier(modifiers, type));
    return at;
}

bool MoveModifierUp(std::vector<Modifier>& modifiers, size_t position)
{
    if (position == 0 || position >= modifiers.size())
        return false;
    std::swap(modifiers[position], modifiers[position - 1]);
    return true;
}

bool MoveModifierDown(std::vector<Modifier>& modifiers, size_t position)
{
    // The check position + 1 >= size also covers an empty list and the last step.
    if (position + 1 >= modifiers.size())
        return false;
    std::swap(modifiers[position], modifiers[position + 1]);
    return true;
}

void SetModifierType(Modifier& modifier, ModifierType type)
{
    modifier.type = type;
}
