#pragma once
// Three knobs of the curve panels: the curve type picker (knob button and
// filtered popup over the types the modifier may use), the profile picker
// (knob button and popup over the built-in profiles, grouped by category)
// and the interpolation knob (four positions). UI thread only.
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "model/filtered_popup_item.h"
#include "model/modifier.h"
#include "model/profile_tables.h"
#include "ui/rules/knob_grid_layout.h"

struct CurveTypeKnobContext {
    const Modifier* modifier = nullptr;
    std::span<const FilteredPopupItem> items; // the allowed curve types: label, id = CurveType, icon
    uint8_t* selection = nullptr;             // receives the chosen CurveType; the caller applies it
    std::string_view currentLabel;            // translated label of the modifier's current curve type
};

// The curve type knob: tooltip with the current type's help, then
// DrawCurveTypePopup.
void DrawCurveTypeKnob(const CurveTypeKnobContext& context, float captionWidth);

// The knob button (size class 0) and its popup; choosing a row writes its id
// into *selection and nothing else. caption/tooltip empty: Tr(labelKey).
void DrawCurveTypePopup(const char* icon, const char* labelKey, std::span<const FilteredPopupItem> items,
                        const char* emptyKey, uint8_t* selection, float captionWidth, std::string_view currentLabel,
                        std::string_view caption, std::string_view tooltip);

// The profile button and popup; rows are `items` (one per profile, id = the
// profile's position). Choosing row j copies profiles[j] (id and points)
// into the modifier; an id past the list is ignored.
void DrawVelocityProfilePicker(const char* id, const char* tooltipKey, const char* emptyKey,
                               const std::vector<VelocityProfile>& profiles, Modifier& modifier, float captionWidth,
                               std::string_view currentName, std::string_view description, std::string_view caption,
                               std::string_view tooltip, std::span<const FilteredPopupItem> items);

// The four-position interpolation knob in grid cell (group, index, row).
// Returns true when it wrote the byte.
bool DrawInterpolationKnob(const KnobGrid& grid, int group, int index, int row, CurveInterpolation* interpolation);

// The filtered-popup items of the curve types allowed for the modifier type,
// in display order: translated label, id = the curve type, icon glyph.
std::vector<FilteredPopupItem> BuildCurveTypeItems(ModifierType modifierType);
