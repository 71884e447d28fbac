#pragma once
// What the pickers and editors call the model's types: the label and help
// keys of the modifier types, curve types and scale snapping modes, and the
// scale type picker's items. UI thread only; the engine needs none of it.
#include <array>
#include <vector>

#include "model/filtered_popup_item.h"
#include "model/modifier.h"

struct ModifierTypeRow {
    ModifierType type;
    const char* labelKey;
    const char* helpKey;
};

// The modifier types in picker order.
extern const std::array<ModifierTypeRow, kModifierTypeCount> ModifierTypeTable;

// Null for a type outside the table.
const ModifierTypeRow* FindModifierTypeRow(ModifierType type);

struct CurveTypeRow {
    CurveType type;
    const char* labelKey;
    const char* helpKey;
};

// Indexed by CurveType.
extern const std::array<CurveTypeRow, kCurveTypeCount> CurveTypeTable;

struct ScaleSnappingModeRow {
    ScaleSnappingMode type;
    const char* labelKey;
};

// Indexed by ScaleSnappingMode.
inline constexpr int kScaleSnappingModeCount = static_cast<int>(ScaleSnappingMode::WhiteKeys) + 1;
extern const std::array<ScaleSnappingModeRow, kScaleSnappingModeCount> ScaleSnappingModeTable;

// "<group> / <name>" for each row of the scale table; the id is the row.
// Built once, on first use, and kept until the process ends.
const std::vector<FilteredPopupItem>& GetScaleTypeItems();
