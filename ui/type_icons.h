#pragma once
// The icon each modifier type and each curve type shows in the pickers, the
// modifier headers and the curve type knob. ui/rules/type_labels.h holds
// their labels; the glyphs are named in icons.h.
#include "model/modifier.h"

// IconSliders for a type outside the table.
const char* ModifierTypeIcon(ModifierType type);
// Empty for a type outside the table.
const char* CurveTypeIcon(CurveType type);
