/*
 * Holds the rules the curve panels apply to a Modifier. They map the four-position interpolation
 * knob to and from stored interpolations, filter curve types by modifier type, and pick and
 * resolve profiles by id. They also rewrite points and interpolation when the curve type changes,
 * and clamp a formula curve's strength and velocity ranges. ApplyCurveTypeChange relies on
 * ChooseProfile and IsEditablePointCurve; ClampFormulaCurveFields relies on CurveStrengthRangeOf
 * and RangeKnobValue.
 */
#include "ui/rules/curve_choices.h"

#include <algorithm>
#include <cmath>

#include "engine/curves.h"

const std::array<const char*, kInterpolationKnobPositions> InterpolationKnobLabelKeys{
    "modifier.interpolation.linear",
    "modifier.interpolation.modified_akima",
    "modifier.interpolation.pchip",
    "modifier.interpolation.step",
};

namespace {
// Kept in the same order as the label keys above, so knob position i shows label i and stores
// interpolation i.
constexpr std::array<CurveInterpolation, kInterpolationKnobPositions> kKnobInterpolations{
    CurveInterpolation::Linear,
    CurveInterpolation::ModifiedAkima,
    CurveInterpolation::Pchip,
    CurveInterpolation::Step,
};
} // namespace

int InterpolationKnobPosition(CurveInterpolation stored)
{
    for (int i = 0; i < kInterpolationKnobPositions; ++i)
        if (kKnobInterpolations[i] == stored)
            return i;
    // An interpolation that is not on the knob shows at position 1, ModifiedAkima.
    return 1;
}

CurveInterpolation InterpolationAtKnobPosition(int position)
{
    // Positions out of range are clamped: -1 gives Linear and 9 gives Step.
    return kKnobInterpolations[std::clamp(position, 0, kInterpolationKnobPositions - 1)];
}

bool IsCurveTypeAllowed(ModifierType modifierType, CurveType curveType)
{
    // A type value at or beyond kCurveTypeCount is refused for every modifier type.
    if (static_cast<int>(curveType) >= kCurveTypeCount)
        return false;
    switch (modifierType) {
    case ModifierType::VelocityCurve:
        return true;
    case ModifierType::Aftertouch:
        return curveType != CurveType::CalibrationStandard && curveType != CurveType::CalibrationAdvanced &&
               curveType != CurveType::CalibrationSimple;
    case ModifierType::CcCurve:
        return IsFormulaCurve(curveType);
    default:
        return false;
    }
}

std::vector<CurveType> AllowedCurveTypes(ModifierType modifierType)
{
    std::vector<CurveType> types;
    // Walking CurveTypeDisplayOrder keeps the result in display order.
    for (CurveType type : CurveTypeDisplayOrder)
        if (IsCurveTypeAllowed(modifierType, type))
            types.push_back(type);
    return types;
}

bool EnforceAllowedCurveType(Modifier& modifier)
{
    if (IsCurveTypeAllowed(modifier.type, modifier.curveType))
        return false;
    // Power is allowed for velocity, aftertouch and controller curves, so one call leaves those
    // modifiers on an allowed type.
    modifier.curveType = CurveType::Power;
    return true;
}

bool IsEditablePointCurve(CurveType type)
{
    return type == CurveType::CalibrationStandard || type == CurveType::CalibrationAdvanced ||
           type == CurveType::CalibrationSimple || type == CurveType::Custom;
}

const std::vector<VelocityProfile>& ProfileListFor(const Modifier& modifier)
{
    return modifier.type == ModifierType::Aftertouch ? AftertouchProfiles : VelocityProfiles;
}

const VelocityProfile* ResolveCurrentProfile(Modifier& modifier, const std::vector<VelocityProfile>& profiles)
{
    // A matching id wins. Failing that, only profileId 0 with a non-empty list falls back to the
    // first profile and writes its id and points into the modifier. Any other unmatched id gives
    // null and leaves the modifier as it was.
    if (const VelocityProfile* found = FindProfileById(profiles, modifier.profileId))
        return found;
    if (modifier.profileId == 0 && !profiles.empty()) {
        ChooseProfile(modifier, profiles, 0);
        return &profiles.front();
    }
    return nullptr;
}

bool ChooseProfile(Modifier& modifier, const std::vector<VelocityProfile>& profiles, size_t index)
{
    if (index >= profiles.size())
        return false;
    modifier.profileId = profiles[index].id;
    modifier.curvePoints = profiles[index].points;
    return true;
}

void ApplyCurveTypeChange(Modifier& modifier, CurveType selected, const std::vector<VelocityProfile>& profiles)
{
    const CurveType old = modifier.curveType;
    if (selected == old)
        return;
    // Recorded before the branches, because the interpolation is set to ModifiedAkima only when
    // coming from a type without editable points. A user's interpolation choice therefore survives
    // moves between point-based types.
    const bool oldUsesPoints = IsEditablePointCurve(old);
    if (selected == CurveType::Profile) {
        // The stored profile's points are reloaded while its id still matches, otherwise the first
        // profile is taken; with an empty list the points stay as they are.
        if (const VelocityProfile* found = FindProfileById(profiles, modifier.profileId))
            modifier.curvePoints = found->points;
        else if (!profiles.empty())
            ChooseProfile(modifier, profiles, 0);
        if (!oldUsesPoints)
            modifier.calibrationInterpolation = CurveInterpolation::ModifiedAkima;
    } else if (old == CurveType::Profile) {
        // Leaving Profile resets points only for point-based types; formula types keep the profile
        // points untouched.
        if (IsEditablePointCurve(selected))
            ResetCurvePoints(modifier, selected);
    } else if (selected == CurveType::CalibrationStandard || selected == CurveType::CalibrationAdvanced ||
               selected == CurveType::CalibrationSimple) {
        if (!oldUsesPoints)
            modifier.calibrationInterpolation = CurveInterpolation::ModifiedAkima;
        // From another calibration type or a formula type the points stay; only Custom's points
        // are replaced by the new type's defaults.
        if (old == CurveType::Custom)
            ResetCurvePoints(modifier, selected);
    } else if (selected == CurveType::Custom) {
        if (!oldUsesPoints)
            modifier.calibrationInterpolation = CurveInterpolation::ModifiedAkima;
        // Custom always starts from its default points, whatever type came before.
        ResetCurvePoints(modifier, CurveType::Custom);
    }
    // The type is written last, so every branch above compares against the old type.
    modifier.curveType = selected;
}

CurveStrengthRange CurveStrengthRangeOf(CurveType type)
{
    switch (type) {
    case CurveType::Power:
        return {-10, 10};
    case CurveType::CompressExpand:
    case CurveType::Crossfade:
        return {-3, 3};
    default:
        // Every type not listed above gets the range -100 to 100.
        return {-100, 100};
    }
}

int RangeKnobValue(uint8_t stored)
{
    return std::clamp<int>(stored, 1, 127);
}

void ClampFormulaCurveFields(Modifier& modifier)
{
    const CurveStrengthRange range = CurveStrengthRangeOf(modifier.curveType);
    // NaN from a hand-written file becomes the default 0 rather than staying NaN.
    const double s = modifier.curveStrength;
    // For example, Power with strength 14 is stored as 10.
    modifier.curveStrength = std::isnan(s) ? 0.0 : std::clamp(s, range.minimum, range.maximum);
    // Both ends are read through RangeKnobValue first, then stored as min and max. Low 0 and high
    // 90 give 1 and 90; low 100 and high 20 give 20 and 100.
    auto order = [](uint8_t& low, uint8_t& high) {
        const int a = RangeKnobValue(low);
        const int b = RangeKnobValue(high);
        low = static_cast<uint8_t>(std::min(a, b));
        high = static_cast<uint8_t>(std::max(a, b));
    };
    order(modifier.minInputVelocity, modifier.maxInputVelocity);
    order(modifier.minOutputVelocity, modifier.maxOutputVelocity);
}
