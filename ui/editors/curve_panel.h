#pragma once
// The settings panel of a velocity-curve, aftertouch or controller-curve
// modifier: the curve's knobs on the left (response, then profile, point
// count, calibration levels or shape and ranges by curve type) and the curve
// editor on the right. It carries out what a change of curve type needs and
// writes clamped values back. UI thread only.
#include "model/modifier.h"
#include "model/route.h"

void DrawCurveModifierPanel(const Route& route, Modifier& modifier);
