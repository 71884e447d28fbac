/*
 * Duplicate, paste and reset for one modifier block, each choosing which of unique id, number and
 * kind survive, plus the clipboard that lasts for the run.
 */
#include "model/modifier_block_actions.h"

#include <utility>
#include <iterator>

#include "model/ids.h"
#include "model/modifier_list_edit.h"

size_t DuplicateModifierAt(std::vector<Modifier>& modifiers, size_t position)
{
    // Copied by value first, because the insert may reallocate and move the original; at() throws
    // std::out_of_range on a bad position.
    Modifier copy = modifiers.at(position);
    copy.uniqueId = NewId();
    copy.number = SmallestFreeModifierNumber(modifiers);
    modifiers.insert(modifiers.begin() + static_cast<std::ptrdiff_t>(position) + 1, std::move(copy));
    return position + 1;
}

void PasteModifierSettings(Modifier& target, const Modifier& clipboard)
{
    const uint64_t id = target.uniqueId;
    const uint32_t number = target.number;
    // Whole-record assignment carries every field of Modifier over, and only the two identity
    // fields are put back afterwards.
    target = clipboard;
    target.uniqueId = id;
    target.number = number;
}

void ResetModifierKeepingKind(Modifier& modifier)
{
    const uint32_t number = modifier.number;
    const ModifierType type = modifier.type;
    const CurveType curveType = modifier.curveType;
    modifier = Modifier();
    modifier.number = number;
    modifier.type = type;
    modifier.curveType = curveType;
}

ModifierClipboardState& ModifierClipboard()
{
    static ModifierClipboardState clipboard;
    return clipboard;
}
