#pragma once
// The controls of the modifier editor that change the shape of a modifier
// list: the header row of a modifier block (number, active switch, move up
// and down, type icon and label, open/closed) and the three filtered popups
// that add a modifier at the end, insert one after a modifier, or change a
// modifier's type. They edit the list in place while the caller walks it;
// positions are indices into the list. UI thread only.
//
// Caller's side (the modifier editor), per modifier i (0-based) of `list`:
//
//   ImGui::PushID(static_cast<int>(static_cast<uint32_t>(list[i].uniqueId))); // open state follows the id
//   ModifierHeaderContext context{&list, &i, typeLabelKey, static_cast<int>(i) + 1};
//   const bool open = DrawModifierHeader(icon, Tr(typeLabelKey), context, reserved);
//   ... list[i] is whatever sits at i now (a move swapped it) ...
//   DrawAddModifierAfterPopup("modifier.add_after", items, "common.no_matches", list, i, nullptr, nullptr);
//   DrawModifierTypePopup("modifier.type", items, "common.no_matches", list[i], currentLabel, nullptr);
//   ImGui::PopID();
#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include "model/filtered_popup_item.h"
#include "model/modifier.h"

struct ModifierHeaderContext {
    std::vector<Modifier>* modifiers = nullptr; // the list being walked
    size_t* position = nullptr;                 // index of this modifier in the list
    const char* typeLabelKey = "";              // label key of the modifier's type
    int runningIndex = 1;                       // 1-based index i of the modifier
};

// One header row; returns whether the block is open. The open state is kept
// in the window's state storage inside the id scopes the caller pushed and
// "modifier_header" (default open). reservedWidth: room kept left of the
// clickable area for the four buttons (0 = none).
bool DrawModifierHeader(const char* iconGlyph, std::string_view label, const ModifierHeaderContext& context,
                        float reservedWidth);

// The open state DrawModifierHeader reads, for expand all / collapse all.
// Call inside the same id scopes the caller pushes around the header.
bool IsModifierHeaderOpen();
void SetModifierHeaderOpen(bool open);

// The rows of these popups: every modifier type in picker order, with its
// translated label and its icon.
std::vector<FilteredPopupItem> BuildModifierTypeItems();

// The add knob button with its popup: appends a new modifier of the chosen
// type (default fields, fresh unique id, smallest free number). caption null:
// Tr(labelKey).
void DrawAddModifierPopup(const char* labelKey, std::span<const FilteredPopupItem> items, const char* emptyKey,
                          std::vector<Modifier>& modifiers, const char* caption);

// The add-after button (compact, no caption) with its popup: inserts a new
// modifier right after the one at `position`; position keeps designating
// that modifier. description/tooltip may be null.
void DrawAddModifierAfterPopup(const char* labelKey, std::span<const FilteredPopupItem> items, const char* emptyKey,
                               std::vector<Modifier>& modifiers, size_t& position, const char* description,
                               const char* tooltip);

// The type button (compact, no caption) with its popup: sets only the
// modifier's type. currentLabel marks the selected row; tooltip may be null.
void DrawModifierTypePopup(const char* labelKey, std::span<const FilteredPopupItem> items, const char* emptyKey,
                           Modifier& modifier, std::string_view currentLabel, const char* tooltip);
