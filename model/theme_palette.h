#pragma once
#include <array>

// The 32 colours of the current theme by role. The theme code fills it from
// one of the two tables below; the rest of the program only reads it.
enum ThemeColor : int {
    ThemeColor_Text = 0,
    ThemeColor_Error = 1,
    ThemeColor_Success = 2,
    ThemeColor_Info = 3,
    ThemeColor_Warning = 4,
    ThemeColor_Accent = 5,            // derived from the accent setting
    ThemeColor_AccentSecondary = 6,   // derived
    ThemeColor_Surface = 7,
    ThemeColor_SurfaceActive = 8,     // derived in the light theme
    ThemeColor_SurfaceHovered = 9,    // derived in the light theme
    ThemeColor_Grab = 10,             // derived in the light theme
    ThemeColor_GrabActive = 11,       // derived in the light theme
    ThemeColor_TextMuted = 12,
    ThemeColor_Frame = 13,
    ThemeColor_WindowBackground = 14,
    ThemeColor_Shadow = 15,
    ThemeColor_KeyWhite = 16,
    ThemeColor_KeyMarker = 17,
    ThemeColor_KeyWhitePressed = 18,  // derived
    ThemeColor_KeyBlack = 19,
    ThemeColor_KeyMarkerStrong = 20,
    ThemeColor_KeyBlackPressed = 21,  // derived
    ThemeColor_KeyOutline = 22,
    ThemeColor_KeyShadow = 23,
    ThemeColor_Transparent = 24,
    ThemeColor_ToastBackground = 25,
    ThemeColor_ToastBorder = 26,
    // 27 to 30 are read by no widget.
    ThemeColor_DropTarget = 31,
    ThemeColor_Count = 32,
};

using ThemeRgba = std::array<float, 4>;
using ThemeTable = std::array<ThemeRgba, ThemeColor_Count>;

// The live palette (UI thread).
ThemeTable& ThemePalette();

// The table values of each theme; derived entries are left at 0 here.
const ThemeTable& DarkThemeTable();
const ThemeTable& LightThemeTable();
