#pragma once
#include <array>

// The 32 colours of the current theme by role. The theme code fills it; the
// rest of the program only reads it.
enum ThemeColor : int {
    ThemeColor_Text = 0,
    ThemeColor_Error = 1,
    ThemeColor_Success = 2,
    ThemeColor_Info = 3,
    ThemeColor_Warning = 4,
    ThemeColor_Accent = 5,
    ThemeColor_AccentSecondary = 6,
    ThemeColor_Surface = 7,
    ThemeColor_TextMuted = 12,
    ThemeColor_ToastBackground = 25,
    ThemeColor_ToastBorder = 26,
    ThemeColor_Count = 32,
};

using ThemeRgba = std::array<float, 4>;
std::array<ThemeRgba, ThemeColor_Count>& ThemePalette();
