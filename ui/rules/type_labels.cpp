/*
 * Maps the modifier types, curve types and scale snapping modes to localisation keys in constexpr
 * tables. The static_asserts check each table's coverage and order when the code compiles. Lookups
 * are a linear search or plain indexing, and the scale picker's items are built lazily from the
 * scale table.
 */
#include "ui/rules/type_labels.h"

#include <string>

#include "core/type_table.h"
#include "engine/scales.h"

// Rows are in picker order, not enum order, so the check below is only "each type once". That is
// why lookups must go through FindModifierTypeRow rather than indexing.
constexpr std::array<ModifierTypeRow, kModifierTypeCount> ModifierTypeTable{{
    {ModifierType::VelocityCurve, "modifier.velocity", "modifier.type_help.velocity"},
    {ModifierType::CcCurve, "modifier.cc_curve", "modifier.type_help.cc_curve"},
    {ModifierType::Aftertouch, "modifier.aftertouch", "modifier.type_help.aftertouch"},
    {ModifierType::Transpose, "modifier.transpose_type", "modifier.type_help.transpose"},
    {ModifierType::Channel, "modifier.channel", "modifier.type_help.channel"},
    {ModifierType::Scale, "modifier.scale", "modifier.type_help.scale"},
    {ModifierType::Lua, "modifier.lua", "modifier.type_help.lua"},
}};
static_assert(ListsEachTypeOnce(ModifierTypeTable), "every modifier type needs one row");

// Indexed by CurveType, so each row must sit at its enum value's position. The static_assert at
// the end fails the build if a row is added out of order.
constexpr std::array<CurveTypeRow, kCurveTypeCount> CurveTypeTable{{
    {CurveType::Power, "modifier.power", "modifier.curve_help.power"},
    {CurveType::Logarithmic, "modifier.logarithmic", "modifier.curve_help.logarithmic"},
    {CurveType::Sigmoid, "modifier.sigmoid", "modifier.curve_help.sigmoid"},
    {CurveType::CalibrationStandard, "modifier.calibration_standard", "modifier.curve_help.calibration_standard"},
    {CurveType::CalibrationAdvanced, "modifier.calibration_advanced", "modifier.curve_help.calibration_advanced"},
    {CurveType::CalibrationSimple, "modifier.calibration_simple", "modifier.curve_help.calibration_simple"},
    {CurveType::Profile, "modifier.profiles", "modifier.curve_help.profile"},
    {CurveType::CompressExpand, "modifier.compress_expand", "modifier.curve_help.compress_expand"},
    {CurveType::Crossfade, "modifier.crossfade", "modifier.curve_help.crossfade"},
    {CurveType::Bell, "modifier.bell", "modifier.curve_help.bell"},
    {CurveType::Custom, "modifier.custom", "modifier.curve_help.custom"},
}};
static_assert(ListsEachTypeInOrder(CurveTypeTable), "every curve type needs one row, in the enum's order");

// Also indexed by the enum. kScaleSnappingModeCount is WhiteKeys + 1, so WhiteKeys must stay the
// last mode.
constexpr std::array<ScaleSnappingModeRow, kScaleSnappingModeCount> ScaleSnappingModeTable{{
    {ScaleSnappingMode::NearestUp, "modifier.scale_snapping.nearest_up"},
    {ScaleSnappingMode::NearestDown, "modifier.scale_snapping.nearest_down"},
    {ScaleSnappingMode::WhiteKeys, "modifier.scale_snapping.white_keys"},
}};
static_assert(ListsEachTypeInOrder(ScaleSnappingModeTable), "every snapping mode needs one row, in the enum's order");

const ModifierTypeRow* FindModifierTypeRow(ModifierType type)
{
    // Linear scan over the seven rows; the first match wins.
    for (const ModifierTypeRow& row : ModifierTypeTable)
        if (row.type == type)
            return &row;
    return nullptr;
}

const std::vector<FilteredPopupItem>& GetScaleTypeItems()
{
    // A lambda-initialised static runs once, on the first call, and C++ makes that initialisation
    // happen exactly once even with concurrent callers.
    static const std::vector<FilteredPopupItem> items = [] {
        std::vector<FilteredPopupItem> list;
        list.reserve(ScaleTypeTable.size());
        for (size_t i = 0; i < ScaleTypeTable.size(); ++i) {
            FilteredPopupItem item;
            item.label = std::string(ScaleTypeTable[i].group) + " / " + ScaleTypeTable[i].name;
            // The id is the row index: a picked item with id 3 maps back to ScaleTypeTable[3].
            item.id = i;
            list.push_back(std::move(item));
        }
        return list;
    }();
    return items;
}
