/*
 * Maps each modifier type and each curve type to an icon glyph through two constant tables. Each
 * table is checked while compiling, so it must list every type once with a non-null icon. A lookup
 * scans its table and returns a fallback for a value that is not in it.
 */
#include "ui/type_icons.h"

#include <algorithm>
#include <array>

#include "core/type_table.h"
#include "ui/icons.h"

namespace {

template <typename Type> struct TypeIcon {
    Type type;
    const char* icon;
};

// Every type has one row with an icon, so a type added to the model without
// one stops the build here.
template <typename Type, size_t N> constexpr bool HasOneIconPerType(const std::array<TypeIcon<Type>, N>& table)
{
    // Being constexpr, this is evaluated by the static_asserts at build time. With the array sized
    // to the type count and each type listed once, no type can be left out.
    return ListsEachTypeOnce(table) &&
           std::ranges::none_of(table, [](const TypeIcon<Type>& row) { return row.icon == nullptr; });
}

constexpr std::array<TypeIcon<ModifierType>, kModifierTypeCount> kModifierTypeIcons{{
    {ModifierType::VelocityCurve, IconGauge},
    {ModifierType::CcCurve, IconChartLine},
    {ModifierType::Aftertouch, IconHand},
    {ModifierType::Transpose, IconArrowsUpDown},
    {ModifierType::Channel, IconNodes},
    {ModifierType::Scale, IconMusic},
    {ModifierType::Lua, IconCode},
}};
static_assert(HasOneIconPerType(kModifierTypeIcons), "every modifier type needs one icon");

// Icons may repeat: the three calibration types share the ruler.
constexpr std::array<TypeIcon<CurveType>, kCurveTypeCount> kCurveTypeIcons{{
    {CurveType::Power, IconBolt},
    {CurveType::Logarithmic, IconChartArea},
    {CurveType::Sigmoid, IconSquareWave},
    {CurveType::CalibrationStandard, IconRuler},
    {CurveType::CalibrationAdvanced, IconRuler},
    {CurveType::CalibrationSimple, IconRuler},
    {CurveType::Profile, IconUserGroup},
    {CurveType::CompressExpand, IconBidirectional},
    {CurveType::Crossfade, IconRightLeft},
    {CurveType::Bell, IconBell},
    {CurveType::Custom, IconPenRuler},
}};
static_assert(HasOneIconPerType(kCurveTypeIcons), "every curve type needs one icon");

template <typename Type, size_t N>
const char* FindIcon(const std::array<TypeIcon<Type>, N>& table, Type type, const char* fallback)
{
    // The first match wins. A type missing from the table, such as a value cast from an
    // out-of-range integer, gets the fallback.
    for (const TypeIcon<Type>& row : table)
        if (row.type == type)
            return row.icon;
    return fallback;
}

} // namespace

const char* ModifierTypeIcon(ModifierType type)
{
    return FindIcon(kModifierTypeIcons, type, IconSliders);
}

const char* CurveTypeIcon(CurveType type)
{
    return FindIcon(kCurveTypeIcons, type, "");
}
