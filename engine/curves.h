#pragma once
// Curves of the VelocityCurve, Aftertouch and CcCurve modifiers: evaluation
// and the control-point helpers. What the curve canvas draws is
// ui/rules/curve_preview.h, what the pickers call the types ui/rules/type_labels.h.
#include <array>
#include <cstdint>
#include <vector>

#include "model/modifier.h"

// Input velocities of the calibration layout. CalibrationAdvanced uses all,
// CalibrationStandard and CalibrationSimple a subset (see CurvePresetSlot).
inline constexpr std::array<uint8_t, 8> DefaultCalibrationLevels{5, 30, 45, 60, 75, 90, 108, 127};

// Calibration, Profile and Custom curves interpolate curvePoints; the others
// are formulas. A curve type outside the table is neither.
bool IsPointCurve(CurveType type);
bool IsFormulaCurve(CurveType type);

// The modifier's curve at x (0..127). 0 stays 0 unless the formula curve is
// flipped; the result is never NaN or infinite. Not rounded.
double EvaluateCurve(const Modifier& modifier, double x);

// The curve through the points (any order; of points sharing an input the
// later one counts) at x in 0..1, as 0..1.
double EvaluateCurvePoints(std::vector<CurvePoint> points, CurveInterpolation interpolation, double x);

std::vector<CurvePoint> DefaultCurvePoints(CurveType type);
void ResetCurvePoints(Modifier& modifier, CurveType type);
// The same curve sampled at count (2..16) evenly spaced inputs.
void ResampleCurvePoints(Modifier& modifier, int count);
// Brings the number of points in line with the curve type.
void NormalizeCurvePoints(Modifier& modifier);
// Index into DefaultCalibrationLevels of a control-point slot.
int CurvePresetSlot(CurveType type, int slot);
