#pragma once
// The GUI's set-up for the program: ui.ini, fonts, style sizes, the theme
// palette and its style colours, the UI scale, and the small colour
// functions every widget uses. UI thread only, except NextActivityColor
// (model/activity_color.h).
#include <imgui.h>

#include <cstdint>
#include <string_view>
#include <vector>

#include "model/theme_palette.h"

// Once per new GUI context, right after its back ends: a content scale that
// is not finite or not above 0 counts as 1, others are clamped to 0.5..4.
// Fonts are baked at round(16 x content scale) px from the built-in
// resources, which keep owning the bytes.
void SetupUi(float contentScale);
// The content scale SetupUi uses for a given one.
float SanitizeContentScale(float contentScale);

// Palette and style colours from the settings' theme and accent colour,
// then the UI scale applied with force.
void BuildTheme();

// Clamps the settings' uiScale to 0.5..2.0 (1.0 when not finite) and writes
// it back; when it changed (or forced) the style becomes the base style
// scaled by uiScale x content scale, colours kept.
void ApplyUiScale(bool force);

// s of the Parts: the applied uiScale x the content scale.
float UiScaleFactor();
float ContentScale();

// A language change asks for the fonts to be baked again with the new
// texts' glyphs; the atlas may only change between frames, so the request
// waits for the main loop.
void RequestFontRebuild();
bool FontRebuildRequested();
// Names on screen (routes, presets, ports, groups) may be in any script
// the shipped fonts have, whatever the interface language: a character the
// atlas lacks asks for a bake with it (from the first font that has it).
// Each is asked for once, so one that no font has costs nothing later.
void NoteTextGlyphs(std::string_view text);
// Between frames: when asked, bakes the fonts again at the content scale
// and clears the request. True when the atlas changed, so the caller must
// make the GPU font texture again.
bool RebuildFontsIfRequested();

// The monospace font, or null when it could not be loaded.
ImFont* MonospaceFont();

// The default font's baked size in pixels (round(16 x content scale)).
float BakedFontSize();

// a + (b - a) x t on all four components.
ImVec4 LerpColor(const ImVec4& a, const ImVec4& b, float t);
// Success turning to Error over duration ms from start (steady-clock ms).
ImVec4 FlashColor(uint64_t startMs, uint64_t durationMs);
ImVec4 FlashColorAt(uint64_t startMs, uint64_t durationMs, uint64_t nowMs);
// Success, Warning, Error, TextMuted for INFO, WARNING, ERROR, DEBUG; Text
// for any other value.
ImVec4 GetLogLevelColor(int32_t level);

// A palette entry as a GUI colour, optionally with its alpha replaced.
ImVec4 PaletteColor(ThemeColor role);
ImVec4 PaletteColor(ThemeColor role, float alpha);

// The accent's companion: the hue turned by 1/12 at no more brightness
// than the accent.
ImVec4 ComputeAccentSecondary(const ImVec4& accent);

// One row of the style colour table: ImGuiCol index, or -1 for a colour of
// the newer library that 1.86 has no slot for (kept, never applied).
struct StyleColorEntry {
    const char* name;
    int slot;
    ImVec4 color;
};
// The style colours of the current palette for the dark or light theme.
std::vector<StyleColorEntry> ThemeStyleColors(bool light);
