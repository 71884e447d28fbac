#include "model/modifier_block_actions.h"

#include <algorithm>
#include <iterator>

#include "model/ids.h"

#if __has_include("model/modifier_list_edit.h")
#include "model/modifier_list_edit.h"
#define TARNWICK_HAS_MODIFIER_LIST_EDIT 1
#endif

namespace {

uint32_t FreeNumber(const std::vector<Modifier>& modifiers)
{
#ifdef TARNWICK_HAS_MODIFIER_LIST_EDIT
    return SmallestFreeModifierNumber(modifiers);
#else
    // Until the list edits are linked: searched from 1 upwards.
    for (uint32_t n = 1;; ++n)
        if (std::none_of(modifiers.begin(), modifiers.end(), [n](const Modifier& m) { return m.number == n; }))
            return n;
#endif
}

} // namespace

size_t DuplicateModifierAt(std::vector<Modifier>& modifiers, size_t position)
{
    Modifier copy = modifiers.at(position);
    copy.uniqueId = NewId();
    copy.number = FreeNumber(modifiers);
    modifiers.insert(modifiers.begin() + static_cast<std::ptrdiff_t>(position) + 1, std::move(copy));
    return position + 1;
}

void PasteModifierSettings(Modifier& target, const Modifier& clipboard)
{
    const uint64_t id = target.uniqueId;
    const uint32_t number = target.number;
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
