#include "model/theme_palette.h"

#include <cstddef>

namespace {

// One row per ThemeColor, in its order: a colour added to the enum without its
// row in both tables stops the build.
template <size_t N> constexpr ThemeTable OneRowPerColor(const ThemeRgba (&rows)[N])
{
    static_assert(N == ThemeColor_Count, "every theme colour needs one row");
    ThemeTable table{};
    for (size_t i = 0; i < N; ++i)
        table[i] = rows[i];
    return table;
}

constexpr ThemeRgba kDarkRows[] = {
    {0.96f, 0.97f, 1.0f, 1.0f},    // Text
    {1.0f, 0.52f, 0.52f, 1.0f},    // Error
    {0.52f, 0.9f, 0.62f, 1.0f},    // Success
    {0.52f, 0.7f, 1.0f, 1.0f},     // Info
    {1.0f, 0.68f, 0.42f, 1.0f},    // Warning
    {0.0f, 0.0f, 0.0f, 0.0f},      // Accent (derived)
    {0.0f, 0.0f, 0.0f, 0.0f},      // AccentSecondary (derived)
    {0.155f, 0.165f, 0.19f, 1.0f}, // Surface
    {0.205f, 0.22f, 0.255f, 1.0f}, // SurfaceActive
    {0.24f, 0.26f, 0.3f, 1.0f},    // SurfaceHovered
    {0.38f, 0.41f, 0.48f, 1.0f},   // Grab
    {0.45f, 0.48f, 0.56f, 1.0f},   // GrabActive
    {0.7f, 0.72f, 0.77f, 1.0f},    // TextMuted
    {0.24f, 0.26f, 0.3f, 1.0f},    // Frame
    {0.09f, 0.1f, 0.12f, 1.0f},    // WindowBackground
    {0.0f, 0.0f, 0.0f, 1.0f},      // Shadow
    {1.0f, 1.0f, 1.0f, 1.0f},      // KeyWhite
    {1.0f, 0.65f, 0.2f, 1.0f},     // KeyMarker
    {0.0f, 0.0f, 0.0f, 0.0f},      // KeyWhitePressed (derived)
    {0.1f, 0.1f, 0.1f, 1.0f},      // KeyBlack
    {0.85f, 0.45f, 0.1f, 1.0f},    // KeyMarkerStrong
    {0.0f, 0.0f, 0.0f, 0.0f},      // KeyBlackPressed (derived)
    {0.0f, 0.0f, 0.0f, 1.0f},      // KeyOutline
    {0.0f, 0.0f, 0.0f, 64.0f / 255.0f}, // KeyShadow
    {0.0f, 0.0f, 0.0f, 0.0f},      // Transparent
    {0.13f, 0.14f, 0.16f, 1.0f},   // ToastBackground
    {0.36f, 0.38f, 0.42f, 1.0f},   // ToastBorder
    {0.0f, 0.0f, 0.0f, 0.0f},
    {0.0f, 0.0f, 0.0f, 0.0f},
    {0.0f, 0.0f, 0.0f, 0.0f},
    {0.0f, 0.0f, 0.0f, 0.0f},
    {1.0f, 1.0f, 0.0f, 0.9f},      // DropTarget
};
constexpr ThemeTable kDark = OneRowPerColor(kDarkRows);

constexpr ThemeRgba kLightRows[] = {
    {0.12f, 0.13f, 0.16f, 1.0f},   // Text
    {0.72f, 0.17f, 0.2f, 1.0f},    // Error
    {0.16f, 0.52f, 0.28f, 1.0f},   // Success
    {0.12f, 0.38f, 0.72f, 1.0f},   // Info
    {0.66f, 0.35f, 0.06f, 1.0f},   // Warning
    {0.0f, 0.0f, 0.0f, 0.0f},      // Accent (derived)
    {0.0f, 0.0f, 0.0f, 0.0f},      // AccentSecondary (derived)
    {0.89f, 0.89f, 0.93f, 1.0f},   // Surface
    {0.0f, 0.0f, 0.0f, 0.0f},      // SurfaceActive (derived)
    {0.0f, 0.0f, 0.0f, 0.0f},      // SurfaceHovered (derived)
    {0.0f, 0.0f, 0.0f, 0.0f},      // Grab (derived)
    {0.0f, 0.0f, 0.0f, 0.0f},      // GrabActive (derived)
    {0.4f, 0.42f, 0.47f, 1.0f},    // TextMuted
    {0.65f, 0.67f, 0.72f, 1.0f},   // Frame
    {0.96f, 0.97f, 0.98f, 1.0f},   // WindowBackground
    {0.46f, 0.47f, 0.51f, 1.0f},   // Shadow
    {0.99f, 0.99f, 1.0f, 1.0f},    // KeyWhite
    {1.0f, 0.79f, 0.45f, 1.0f},    // KeyMarker
    {0.0f, 0.0f, 0.0f, 0.0f},      // KeyWhitePressed (derived)
    {0.3f, 0.31f, 0.36f, 1.0f},    // KeyBlack
    {0.85f, 0.48f, 0.13f, 1.0f},   // KeyMarkerStrong
    {0.0f, 0.0f, 0.0f, 0.0f},      // KeyBlackPressed (derived)
    {0.45f, 0.46f, 0.5f, 1.0f},    // KeyOutline
    {0.0f, 0.0f, 0.0f, 64.0f / 255.0f}, // KeyShadow
    {0.0f, 0.0f, 0.0f, 0.0f},      // Transparent
    {0.98f, 0.98f, 1.0f, 1.0f},    // ToastBackground
    {0.7f, 0.72f, 0.77f, 1.0f},    // ToastBorder
    {0.0f, 0.0f, 0.0f, 0.0f},
    {0.0f, 0.0f, 0.0f, 0.0f},
    {0.0f, 0.0f, 0.0f, 0.0f},
    {0.0f, 0.0f, 0.0f, 0.0f},
    {0.73f, 0.48f, 0.0f, 1.0f},    // DropTarget
};
constexpr ThemeTable kLight = OneRowPerColor(kLightRows);

} // namespace

const ThemeTable& DarkThemeTable()
{
    return kDark;
}

const ThemeTable& LightThemeTable()
{
    return kLight;
}

ThemeTable& ThemePalette()
{
    // The dark table until the theme is built.
    static ThemeTable palette = kDark;
    return palette;
}
