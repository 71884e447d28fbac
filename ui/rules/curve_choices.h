#pragma once
// The rules of the curve panels: which curve types a modifier type offers and
// in which order, the interpolation knob's positions, what a change of curve
// type does to the points, profile choice, and the knob ranges written back.
// Pure functions over a Modifier; the UI's knobs call them. UI thread only.
#include <array>
#include <cstddef>
#include <vector>

#include "model/modifier.h"
#include "model/profile_tables.h"

// The order in which the curve types are offered.
inline constexpr std::array<CurveType, kCurveTypeCount> CurveTypeDisplayOrder{
    CurveType::CompressExpand, CurveType::Crossfade,          CurveType::Bell,
    CurveType::Power,          CurveType::Logarithmic,        CurveType::Sigmoid,
    CurveType::CalibrationSimple, CurveType::CalibrationStandard, CurveType::CalibrationAdvanced,
    CurveType::Custom,         CurveType::Profile,
};

// The interpolation knob: positions 0..3 show Linear, ModifiedAkima, Pchip,
// Step. A stored value outside the table shows at position 1.
inline constexpr int kInterpolationKnobPositions = 4;
extern const std::array<const char*, kInterpolationKnobPositions> InterpolationKnobLabelKeys;
int InterpolationKnobPosition(CurveInterpolation stored);
CurveInterpolation InterpolationAtKnobPosition(int position);

// Velocity curves allow every type; aftertouch all but the calibration types;
// controller curves only Power, Logarithmic, Sigmoid, CompressExpand,
// Crossfade and Bell. Other modifier types allow none.
bool IsCurveTypeAllowed(ModifierType modifierType, CurveType curveType);
// The allowed types in display order.
std::vector<CurveType> AllowedCurveTypes(ModifierType modifierType);
// A curve type the modifier may not use becomes Power; true when it changed.
bool EnforceAllowedCurveType(Modifier& modifier);

// Curve types whose shape lives in curvePoints and that the user edits:
// the three calibration types and Custom.
bool IsEditablePointCurve(CurveType type);

// The profile list a modifier picks from: aftertouch profiles for Aftertouch
// modifiers, velocity profiles otherwise.
const std::vector<VelocityProfile>& ProfileListFor(const Modifier& modifier);

// The profile whose id is profileId. When none matches, profileId is 0 and
// the list is not empty, the first profile is taken (id and points copied).
// Null when there is no current profile.
const VelocityProfile* ResolveCurrentProfile(Modifier& modifier, const std::vector<VelocityProfile>& profiles);

// Copies profile `index` (id and points) into the modifier; false, and
// nothing changes, when the index is not below the list's size. The built-in
// table is never touched.
bool ChooseProfile(Modifier& modifier, const std::vector<VelocityProfile>& profiles, size_t index);

// What choosing `selected` in the curve type knob does: loads a profile's
// points, resets points to the new type's defaults, sets the interpolation,
// as the change demands. Choosing the current type changes nothing.
void ApplyCurveTypeChange(Modifier& modifier, CurveType selected, const std::vector<VelocityProfile>& profiles);

// The curve strength knob's range per formula curve type.
struct CurveStrengthRange {
    double minimum;
    double maximum;
};
CurveStrengthRange CurveStrengthRangeOf(CurveType type);

// A range byte as its knob shows it: 0 as 1, above 127 as 127.
int RangeKnobValue(uint8_t stored);
// Written back every frame a formula curve's panel is drawn: curveStrength
// clamped to its range; each range pair stored ordered (crossed knobs swap
// the ends) with 0 read as 1.
void ClampFormulaCurveFields(Modifier& modifier);
