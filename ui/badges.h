#pragma once
// Small framed pieces of text: the two-part badges of the routing lists,
// info and warning callouts, and the help icon in a window's title bar.
// Sizes are in sixteenths of the current font size. UI thread only.
#include <imgui.h>

// The width DrawBadge will take for these texts.
float CalcBadgeWidth(const char* label, const char* value);

// A rounded tag of a label and a value side by side, centred on a
// frame-high line; the tooltip key's translation shows on hover (none when
// empty or null).
void DrawBadge(const char* label, const char* value, const ImVec4& color, const char* tooltipKey);

// A bordered box with an info (or warning) icon and the translated message
// wrapped beside it; maxWidth16 limits its width in sixteenths of the font
// size (0 or less: the available width).
void Callout(const char* messageKey, bool warning, float maxWidth16);

// The help glyph in the current window's title bar, left of its buttons,
// with the translated help text as tooltip. Call right after Begin.
void WindowHelpIcon(const char* helpKey);
