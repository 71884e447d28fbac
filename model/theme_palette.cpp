#include "model/theme_palette.h"

std::array<ThemeRgba, ThemeColor_Count>& ThemePalette()
{
    // Dark theme text until the theme is built.
    static std::array<ThemeRgba, ThemeColor_Count> palette = [] {
        std::array<ThemeRgba, ThemeColor_Count> p{};
        p.fill({0.96f, 0.97f, 1.0f, 1.0f});
        return p;
    }();
    return palette;
}
