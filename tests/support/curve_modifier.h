#pragma once
#include "model/modifier.h"

// A curve modifier for tests: a velocity curve unless said otherwise.
inline Modifier CurveModifier(CurveType type, double curveStrength = 0.0,
                              ModifierType modifierType = ModifierType::VelocityCurve)
{
    Modifier m;
    m.type = modifierType;
    m.curveType = type;
    m.curveStrength = curveStrength;
    return m;
}
