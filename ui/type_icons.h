#pragma once
// The icon each modifier type and each curve type shows in the pickers, the
// modifier headers and the curve type knob. The engine's tables hold their
// labels; the glyphs are named in icons.h.
#include "model/modifier.h"

// IconSliders for a type outside the table.
const char* ModifierTypeIcon(ModifierType type);
// Empty for a type outside the table.
const char* CurveTypeIcon(CurveType type);
