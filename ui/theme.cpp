// Theme, fonts and UI scale.
//
// [SECTION] State and colour helpers
// [SECTION] Fonts
// [SECTION] Style colours
// [SECTION] SetupUi, BuildTheme, ApplyUiScale
#include "ui/theme.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "core/localisation.h"
#include "core/platform/platform.h"
#include "core/resources.h"
#include "core/settings.h"
#include "core/utf8.h"
#include "ui/frame_requests.h"
#include "ui/ui_ini.h"

// [SECTION] State and colour helpers

namespace {

// Process-wide state shared by the font, style and scale functions. SetupUi fills it, and the
// other functions read or adjust it.
struct ThemeState {
    // Sanitised display scale in 0.5..4; fonts are baked at it.
    float contentScale = 1.0f;
    // The UI scale last applied by ApplyUiScale, compared against the setting to skip work when
    // nothing changed.
    float appliedUiScale = 1.0f;
    // False until SetupUi captures the base style. Until then ApplyUiScale returns early, and
    // BuildTheme sizes its padding for a scale of 1.
    bool baseTaken = false;
    // The unscaled style. ApplyUiScale rebuilds from it each time, so scales never compound.
    ImGuiStyle base;
    // Null when the monospace resource did not load.
    ImFont* monospace = nullptr;
    // round(16 x contentScale): 24 at a content scale of 1.5.
    float bakedFontSize = 16.0f;
    // Set by RequestFontRebuild and NoteTextGlyphs; cleared by SetupUi and
    // RebuildFontsIfRequested.
    bool fontRebuildRequested = false;
    // Characters of names on screen the fonts were asked for (only grows).
    std::set<unsigned> nameGlyphs;
};

ThemeState& State()
{
    static ThemeState state;
    return state;
}

ImVec4 ToVec4(const ThemeRgba& c)
{
    return ImVec4(c[0], c[1], c[2], c[3]);
}

ThemeRgba ToRgba(const ImVec4& c)
{
    return {c.x, c.y, c.z, c.w};
}

ImVec4 WithAlpha(ImVec4 c, float alpha)
{
    c.w = alpha;
    return c;
}

// Uses the steady clock, so flashes are unaffected by changes to the wall clock.
uint64_t SteadyNowMs()
{
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

// The sRGB transfer curve. Example: 0.5 gives ((0.5 + 0.055) / 1.055)^2.4, about 0.214.
float Linearise(float x)
{
    return x <= 0.04045f ? x / 12.92f : std::pow((x + 0.055f) / 1.055f, 2.4f);
}

// Relative luminance with the Rec. 709 weights, applied to the linearised channels.
float Luminance(const ImVec4& c)
{
    return 0.2126f * Linearise(c.x) + 0.7152f * Linearise(c.y) + 0.0722f * Linearise(c.z);
}

ImVec4 Hsv(float h, float s, float v, float alpha)
{
    ImVec4 out(0, 0, 0, alpha);
    ImGui::ColorConvertHSVtoRGB(h, s, v, out.x, out.y, out.z);
    return out;
}

} // namespace

float UiScaleFactor()
{
    // Example: a UI scale of 1.25 on a content scale of 2 gives 2.5.
    return State().appliedUiScale * State().contentScale;
}

float ContentScale()
{
    return State().contentScale;
}

ImFont* MonospaceFont()
{
    return State().monospace;
}

float BakedFontSize()
{
    return State().bakedFontSize;
}

ImVec4 LerpColor(const ImVec4& a, const ImVec4& b, float t)
{
    // t is not clamped, so values outside 0..1 extrapolate.
    return ImVec4(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t);
}

// Goes from the success colour to the error colour as the flash ages. Example: start 1000,
// duration 400, now 1100 gives t = 0.25. A start after now gives t = 0, and a duration of 0 is
// taken as 1 ms, so there is no division by zero.
ImVec4 FlashColorAt(uint64_t startMs, uint64_t durationMs, uint64_t nowMs)
{
    float t = 0.0f;
    if (startMs <= nowMs) {
        double duration = durationMs == 0 ? 1.0 : static_cast<double>(durationMs);
        t = static_cast<float>(std::min(static_cast<double>(nowMs - startMs) / duration, 1.0));
    }
    return LerpColor(PaletteColor(ThemeColor_Success), PaletteColor(ThemeColor_Error), t);
}

ImVec4 FlashColor(uint64_t startMs, uint64_t durationMs)
{
    // The same now goes to both calls, so the frame request and the colour agree on the time.
    const uint64_t now = SteadyNowMs();
    RequestFramesDuringFlash(startMs, durationMs, now);
    return FlashColorAt(startMs, durationMs, now);
}

ImVec4 GetLogLevelColor(int32_t level)
{
    // Any level other than 0..3, negatives included, uses the plain text colour.
    switch (level) {
    case 0: return PaletteColor(ThemeColor_Success);
    case 1: return PaletteColor(ThemeColor_Warning);
    case 2: return PaletteColor(ThemeColor_Error);
    case 3: return PaletteColor(ThemeColor_TextMuted);
    default: return PaletteColor(ThemeColor_Text);
    }
}

ImVec4 PaletteColor(ThemeColor role)
{
    return ToVec4(ThemePalette()[role]);
}

ImVec4 PaletteColor(ThemeColor role, float alpha)
{
    return WithAlpha(PaletteColor(role), alpha);
}

// Makes a second accent colour of about the same luminance: the hue is turned by 1/12 of the
// circle, and then saturation and value are searched. Each loop halves its interval 16 times,
// which is a precision of 1/65536. The accent's alpha is kept.
ImVec4 ComputeAccentSecondary(const ImVec4& accent)
{
    float h = 0.0f;
    float s = 0.0f;
    float v = 0.0f;
    ImGui::ColorConvertRGBtoHSV(accent.x, accent.y, accent.z, h, s, v);
    float target = Luminance(accent);
    // fmod wraps the hue: 0.95 becomes about 0.033.
    float hue = std::fmod(h + 1.0f / 12.0f, 1.0f);
    float saturation = s;
    // At full value, lowering saturation moves toward white and raises luminance. So when the
    // turned hue is too dark even at v = 1, the search finds the highest saturation that still
    // reaches the target. s = 0 always reaches it, since white has luminance 1.
    if (Luminance(Hsv(hue, s, 1.0f, 1.0f)) < target) {
        float lo = 0.0f;
        float hi = s;
        for (int i = 0; i < 16; ++i) {
            float mid = (lo + hi) / 2.0f;
            if (Luminance(Hsv(hue, mid, 1.0f, 1.0f)) < target)
                hi = mid;
            else
                lo = mid;
        }
        saturation = lo;
    }
    float lo = 0.0f;
    float hi = 1.0f;
    // Luminance rises with value, so this finds about the smallest value whose luminance reaches
    // the target; the result is the midpoint of the final interval.
    for (int i = 0; i < 16; ++i) {
        float mid = (lo + hi) / 2.0f;
        if (Luminance(Hsv(hue, saturation, mid, 1.0f)) >= target)
            hi = mid;
        else
            lo = mid;
    }
    return Hsv(hue, saturation, (lo + hi) / 2.0f, accent.w);
}

// [SECTION] Fonts

namespace {

// Glyph ranges must outlive the atlas build; these live for the process.
const ImWchar kInterRanges[] = {0x0020, 0x024F, 0x0370, 0x052F, 0x2000, 0x206F, 0x20A0, 0x20CF,
                                0x2100, 0x22FF, 0x25A0, 0x25FF, 0};
// Every private-use code point but those the music font supplies.
const ImWchar kIconRanges[] = {0xE000, 0xE51F, 0xE521, 0xE521, 0xE523, 0xE529, 0xE52E, 0xE52E, 0xE531, 0xF8FF, 0};
// Exactly the gaps left in kIconRanges, so each of these code points is drawn by one font only.
const ImWchar kMusicRanges[] = {0xE520, 0xE520, 0xE522, 0xE522, 0xE52A, 0xE52D, 0xE52F, 0xE530, 0};

enum CjkFont { CjkJapanese, CjkKorean, CjkChinese, CjkNone };

// Calls fn with each code point of U+0080..U+FFFF in the UTF-8 text (the
// atlas holds no more); anything malformed is skipped.
template <typename Fn> void ForEachWideCodePoint(std::string_view text, Fn fn)
{
    // The loop has no increment of its own: it relies on NextCodePoint moving p past each code
    // point.
    const char* end = text.data() + text.size();
    for (const char* p = text.data(); p < end;)
        if (const unsigned cp = NextCodePoint(p, end); cp >= 0x80 && cp <= 0xFFFF)
            fn(cp);
}

// Code points of every loaded translation from U+2E80 up (the CJK blocks).
std::set<unsigned> LocaleCjkCodePoints()
{
    std::set<unsigned> points;
    for (const auto& [key, text] : CurrentTranslations()) {
        (void)key;
        ForEachWideCodePoint(text, [&](unsigned cp) {
            // Only characters from the CJK blocks up are collected; Latin, Greek and Cyrillic come
            // from the fixed tables.
            if (cp >= 0x2E80)
                points.insert(cp);
        });
    }
    return points;
}

// Ranges built from a table and extra code points, kept for the process:
// glyph ranges must outlive the atlas build. One copy per distinct content.
const ImWchar* CachedRanges(std::string key, const ImWchar* table, const std::set<unsigned>& extra)
{
    // The key holds the name plus each extra code point in decimal. For example, "inter" with
    // U+4E2D gives "inter,20013", so equal content returns the same pointer. Entries are never
    // removed.
    static std::map<std::string, ImVector<ImWchar>> cache;
    for (unsigned cp : extra)
        key += "," + std::to_string(cp);
    auto found = cache.find(key);
    if (found != cache.end())
        return found->second.Data;
    ImFontGlyphRangesBuilder builder;
    if (table)
        builder.AddRanges(table);
    for (unsigned cp : extra)
        builder.AddChar(static_cast<ImWchar>(cp));
    // std::map nodes do not move as the map grows, so the returned Data pointer stays valid for as
    // long as this entry is left untouched.
    ImVector<ImWchar>& ranges = cache[key];
    builder.BuildRanges(&ranges);
    return ranges.Data;
}

// The ranges of one CJK font: the CJK punctuation and kana block, the
// language's own table when it is that font's language, and the glyphs of
// the loaded texts and of the names seen. The active language's font is merged first, so its Han
// glyph forms win; the other fonts only fill in what it lacks (the "简" of
// "简体中文" shown in Japanese, for example).
const ImWchar* CjkRanges(CjkFont font, CjkFont active, const std::set<unsigned>& points)
{
    ImFontGlyphRangesBuilder builder;
    // The builder records code points as bits, so the temporary array only needs to last this
    // call.
    builder.AddRanges(std::array<ImWchar, 3>{0x3000, 0x30FF, 0}.data());
    if (font == active) {
        ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
        builder.AddRanges(font == CjkJapanese  ? atlas.GetGlyphRangesJapanese()
                          : font == CjkKorean ? atlas.GetGlyphRangesKorean()
                                              : atlas.GetGlyphRangesChineseSimplifiedCommon());
    }
    // table is local; CachedRanges copies its content, so nothing returned points into it. The key
    // "font/active" keeps each pairing apart, for example "1/0" for the Korean font while Japanese
    // is active.
    ImVector<ImWchar> table;
    builder.BuildRanges(&table);
    return CachedRanges(std::to_string(int(font)) + "/" + std::to_string(int(active)), table.Data, points);
}

CjkFont ActiveCjkFont()
{
    // Only these exact tags pick a font. Any other language gives CjkNone, so no CJK font gets its
    // full table, only the punctuation and kana block and the seen points.
    const std::string& language = GlobalAppSettings.language;
    if (language == "ja-JP")
        return CjkJapanese;
    if (language == "ko-KR")
        return CjkKorean;
    if (language == "zh-CN")
        return CjkChinese;
    return CjkNone;
}

ImFont* AddResourceFont(ResourceId id, float size, ImFontConfig config, const ImWchar* ranges)
{
    // A missing resource gives null, and AddFonts falls back to the next font that loads.
    std::span<const uint8_t> bytes = LoadResource(id);
    if (bytes.empty())
        return nullptr;
    // The resource cache owns the bytes for the whole process; the atlas
    // only reads them, so a new context never frees them twice.
    config.FontDataOwnedByAtlas = false;
    const char* name = ResourceFileName(id);
    // snprintf truncates a long name to fit config.Name.
    if (name)
        std::snprintf(config.Name, sizeof config.Name, "%s", name);
    return ImGui::GetIO().Fonts->AddFontFromMemoryTTF(const_cast<uint8_t*>(bytes.data()), int(bytes.size()), size,
                                                        &config, ranges);
}

// The monospace font draws each character it lacks (CJK, Hangul, arrows,
// icons, names' characters) with the default font's glyph: the same baked
// pixels set on its own baseline, so it reads whatever the default font
// reads and the atlas holds those glyphs once.
void ShareMissingGlyphs(const ImFont& from, ImFont& to)
{
    // Rounded ascents shift the glyphs by whole pixels. Example: a target ascent of 15.6 and a
    // source of 14.8 give dy = 16 - 15 = 1.
    const float dy = std::round(to.Ascent) - std::round(from.Ascent);
    for (const ImFontGlyph& glyph : from.Glyphs) {
        const auto cp = static_cast<ImWchar>(glyph.Codepoint);
        // Glyphs the monospace font already has are never replaced.
        if (!to.FindGlyphNoFallback(cp))
            to.AddGlyph(nullptr, cp, glyph.X0, glyph.Y0 + dy, glyph.X1, glyph.Y1 + dy, glyph.U0, glyph.V0, glyph.U1,
                        glyph.V1, glyph.AdvanceX);
    }
    // Without rebuilding the lookup table, lookups would not find the glyphs just added.
    to.BuildLookupTable();
}

void AddFonts(float contentScale)
{
    ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    // Clear drops every font. State().monospace is set again below from this build.
    atlas.Clear();
    // Example: a content scale of 1.25 bakes at 20 px.
    const float size = std::round(16.0f * contentScale);
    State().bakedFontSize = size;
    // Names' characters are offered to every font; each takes those it has,
    // and the first to have one draws it.
    const std::set<unsigned>& names = State().nameGlyphs;
    // With no names seen, the static table is used as it is and no cached copy is built.
    const ImWchar* latinRanges = names.empty() ? kInterRanges : CachedRanges("inter", kInterRanges, names);
    ImFont* main = AddResourceFont(kResourceFontInter, size, ImFontConfig(), latinRanges);

    // Each later font is merged into the default font when there is one.
    auto mergedConfig = [&] {
        ImFontConfig config;
        // Decided at each call, so when Inter fails, the first font that does load becomes main
        // and the fonts after it merge into it.
        config.MergeMode = main != nullptr;
        return config;
    };
    auto add = [&](ResourceId id, ImFontConfig config, const ImWchar* ranges) {
        ImFont* font = AddResourceFont(id, size, config, ranges);
        if (!main)
            main = font;
    };

    CjkFont active = ActiveCjkFont();
    std::set<unsigned> localePoints = LocaleCjkCodePoints();
    localePoints.insert(names.begin(), names.end());
    // A glyph comes from the first merged font that has it.
    const std::pair<CjkFont, ResourceId> cjkFonts[] = {
        {CjkJapanese, kResourceFontNotoJp}, {CjkKorean, kResourceFontNotoKr}, {CjkChinese, kResourceFontNotoSc}};
    // Two passes: the active language's font goes first so its glyph forms win, then the others in
    // the listed order.
    for (const auto& [font, id] : cjkFonts)
        if (font == active)
            add(id, mergedConfig(), CjkRanges(font, active, localePoints));
    for (const auto& [font, id] : cjkFonts)
        if (font != active)
            add(id, mergedConfig(), CjkRanges(font, active, localePoints));

    ImFontConfig icons = mergedConfig();
    icons.PixelSnapH = true;
    // Icons sit one pixel lower, scaled, and snap to whole pixels horizontally.
    icons.GlyphOffset = ImVec2(0.0f, 1.0f * contentScale);
    add(kResourceFontIcons, icons, kIconRanges);

    ImFontConfig music = mergedConfig();
    // Music glyphs are raised by 3 px and get at least 25 px of advance, both scaled.
    music.GlyphOffset = ImVec2(0.0f, -3.0f * contentScale);
    music.GlyphMinAdvanceX = 25.0f * contentScale;
    add(kResourceFontBravura, music, kMusicRanges);

    // When nothing loaded, Dear ImGui's built-in font becomes Fonts[0], so later code always finds
    // a default font.
    if (!main)
        atlas.AddFontDefault();
    // Its own glyphs for the Latin, Greek and Cyrillic ranges it has, the
    // default font's for the rest once both are baked.
    ImFont* mono = AddResourceFont(kResourceFontMono, size, ImFontConfig(), latinRanges);
    State().monospace = mono;
    // Sharing needs built glyphs with their texture coordinates, so the atlas is built first.
    // Fonts[0] is the default font.
    if (mono && atlas.Build())
        ShareMissingGlyphs(*atlas.Fonts[0], *mono);
}

} // namespace

// [SECTION] Style colours

std::vector<StyleColorEntry> ThemeStyleColors(bool light)
{
    // Each row has a dark and a light colour, and only the one matching the requested theme is
    // returned. A slot of -1 marks a name with no colour slot in this Dear ImGui; BuildTheme skips
    // those.
    auto P = [](ThemeColor role) { return PaletteColor(role); };
    auto At = [](ThemeColor role, float alpha) { return PaletteColor(role, alpha); };
    auto C = [](float r, float g, float b, float a) { return ImVec4(r, g, b, a); };
    auto Grey = [](int v) { return ImVec4(v / 255.0f, v / 255.0f, v / 255.0f, 1.0f); };
    const ImVec4 surface = P(ThemeColor_Surface);
    const ImVec4 accent = P(ThemeColor_Accent);
    // 12% of the way from surface to accent, shared by the light FrameBgHovered and
    // CheckboxSelectedBg.
    const ImVec4 lightFrameHovered = LerpColor(surface, accent, 0.12f);
    struct Row {
        const char* name;
        int slot;
        ImVec4 dark;
        ImVec4 light;
    };
    const Row rows[] = {
        {"Text", ImGuiCol_Text, C(1, 1, 1, 1), C(0.12f, 0.13f, 0.16f, 1)},
        {"TextDisabled", ImGuiCol_TextDisabled, C(0.6f, 0.6f, 0.6f, 1), C(0.42f, 0.44f, 0.49f, 1)},
        {"WindowBg", ImGuiCol_WindowBg, C(0.09f, 0.095f, 0.11f, 1), C(0.94f, 0.95f, 0.97f, 1)},
        {"ChildBg", ImGuiCol_ChildBg, C(0.112f, 0.118f, 0.135f, 1), C(0.94f, 0.95f, 0.97f, 1)},
        {"PopupBg", ImGuiCol_PopupBg, C(0.145f, 0.151f, 0.17f, 1), C(0.99f, 0.99f, 1, 1)},
        {"Border", ImGuiCol_Border, C(0.245f, 0.255f, 0.285f, 1), C(0.75f, 0.76f, 0.8f, 1)},
        {"BorderShadow", ImGuiCol_BorderShadow, C(0, 0, 0, 0), C(0, 0, 0, 0)},
        {"FrameBg", ImGuiCol_FrameBg, surface, C(0.98f, 0.98f, 1, 1)},
        {"FrameBgHovered", ImGuiCol_FrameBgHovered, P(ThemeColor_SurfaceHovered), lightFrameHovered},
        {"FrameBgActive", ImGuiCol_FrameBgActive, P(ThemeColor_SurfaceActive), LerpColor(surface, accent, 0.24f)},
        {"TitleBg", ImGuiCol_TitleBg, C(0.09f, 0.095f, 0.11f, 1), C(0.94f, 0.95f, 0.97f, 1)},
        {"TitleBgActive", ImGuiCol_TitleBgActive, C(0.145f, 0.151f, 0.17f, 1), C(0.89f, 0.9f, 0.94f, 1)},
        {"TitleBgCollapsed", ImGuiCol_TitleBgCollapsed, C(0.09f, 0.095f, 0.11f, 1), C(0.94f, 0.95f, 0.97f, 0.85f)},
        {"MenuBarBg", ImGuiCol_MenuBarBg, C(0.13f, 0.136f, 0.153f, 1), C(0.9f, 0.91f, 0.94f, 1)},
        {"ScrollbarBg", ImGuiCol_ScrollbarBg, C(0.09f, 0.095f, 0.11f, 1), C(0.91f, 0.92f, 0.95f, 1)},
        {"ScrollbarGrab", ImGuiCol_ScrollbarGrab, C(0.285f, 0.295f, 0.325f, 1), C(0.71f, 0.72f, 0.77f, 1)},
        {"ScrollbarGrabHovered", ImGuiCol_ScrollbarGrabHovered, P(ThemeColor_SurfaceHovered), C(0.62f, 0.63f, 0.69f, 1)},
        {"ScrollbarGrabActive", ImGuiCol_ScrollbarGrabActive, Grey(89), C(0.52f, 0.53f, 0.6f, 1)},
        {"CheckMark", ImGuiCol_CheckMark, accent, accent},
        {"CheckboxSelectedBg", -1, surface, lightFrameHovered},
        {"SliderGrab", ImGuiCol_SliderGrab, P(ThemeColor_Grab), P(ThemeColor_Grab)},
        {"SliderGrabActive", ImGuiCol_SliderGrabActive, P(ThemeColor_GrabActive), P(ThemeColor_GrabActive)},
        {"Button", ImGuiCol_Button, surface, C(0.89f, 0.89f, 0.93f, 1)},
        {"ButtonHovered", ImGuiCol_ButtonHovered, P(ThemeColor_SurfaceHovered), P(ThemeColor_SurfaceHovered)},
        {"ButtonActive", ImGuiCol_ButtonActive, P(ThemeColor_SurfaceActive), P(ThemeColor_SurfaceActive)},
        {"Header", ImGuiCol_Header, C(0.17f, 0.178f, 0.2f, 1), surface},
        {"HeaderHovered", ImGuiCol_HeaderHovered, P(ThemeColor_SurfaceHovered), P(ThemeColor_SurfaceHovered)},
        {"HeaderActive", ImGuiCol_HeaderActive, Grey(77), P(ThemeColor_SurfaceActive)},
        {"Separator", ImGuiCol_Separator, Grey(55), C(0.78f, 0.79f, 0.83f, 1)},
        {"SeparatorHovered", ImGuiCol_SeparatorHovered, P(ThemeColor_SurfaceHovered), accent},
        {"SeparatorActive", ImGuiCol_SeparatorActive, Grey(77), P(ThemeColor_GrabActive)},
        {"ResizeGrip", ImGuiCol_ResizeGrip, Grey(55), C(0.71f, 0.72f, 0.77f, 0.55f)},
        {"ResizeGripHovered", ImGuiCol_ResizeGripHovered, P(ThemeColor_SurfaceHovered), LerpColor(surface, accent, 0.35f)},
        {"ResizeGripActive", ImGuiCol_ResizeGripActive, Grey(77), accent},
        {"TabHovered", ImGuiCol_TabHovered, P(ThemeColor_SurfaceHovered), P(ThemeColor_SurfaceHovered)},
        {"Tab", ImGuiCol_Tab, C(0.13f, 0.136f, 0.153f, 1), C(0.9f, 0.91f, 0.94f, 1)},
        // 1.86 names: TabSelected is TabActive, TabDimmed TabUnfocused,
        // TabDimmedSelected TabUnfocusedActive, NavCursor NavHighlight.
        {"TabSelected", ImGuiCol_TabActive, C(0.19f, 0.198f, 0.222f, 1), surface},
        {"TabSelectedOverline", -1, accent, accent},
        {"TabDimmed", ImGuiCol_TabUnfocused, C(0.13f, 0.136f, 0.153f, 1), C(0.9f, 0.91f, 0.94f, 1)},
        {"TabDimmedSelected", ImGuiCol_TabUnfocusedActive, C(0.165f, 0.172f, 0.192f, 1), C(0.86f, 0.86f, 0.9f, 1)},
        {"TabDimmedSelectedOverline", -1, At(ThemeColor_Accent, 0.55f), At(ThemeColor_Accent, 0.55f)},
        {"DockingPreview", -1, At(ThemeColor_Accent, 0.7f), At(ThemeColor_Accent, 0.25f)},
        {"DockingEmptyBg", -1, C(0.09f, 0.095f, 0.11f, 1), C(0.9f, 0.91f, 0.94f, 1)},
        {"PlotLines", ImGuiCol_PlotLines, accent, accent},
        {"PlotLinesHovered", ImGuiCol_PlotLinesHovered, P(ThemeColor_SurfaceHovered), accent},
        {"PlotHistogram", ImGuiCol_PlotHistogram, accent, accent},
        {"PlotHistogramHovered", ImGuiCol_PlotHistogramHovered, P(ThemeColor_SurfaceHovered), accent},
        {"TableHeaderBg", ImGuiCol_TableHeaderBg, C(0.155f, 0.162f, 0.182f, 1), C(0.88f, 0.89f, 0.93f, 1)},
        {"TableBorderStrong", ImGuiCol_TableBorderStrong, C(0.235f, 0.245f, 0.275f, 1), C(0.7f, 0.71f, 0.76f, 1)},
        {"TableBorderLight", ImGuiCol_TableBorderLight, C(0.175f, 0.182f, 0.205f, 1), C(0.82f, 0.83f, 0.87f, 1)},
        {"TableRowBg", ImGuiCol_TableRowBg, C(0, 0, 0, 0), C(0, 0, 0, 0)},
        {"TableRowBgAlt", ImGuiCol_TableRowBgAlt, C(1, 1, 1, 0.025f), C(0.25f, 0.25f, 0.32f, 0.035f)},
        {"TextSelectedBg", ImGuiCol_TextSelectedBg, At(ThemeColor_Accent, 0.45f), At(ThemeColor_Accent, 0.25f)},
        {"DragDropTarget", ImGuiCol_DragDropTarget, P(ThemeColor_DropTarget), P(ThemeColor_DropTarget)},
        {"NavCursor", ImGuiCol_NavHighlight, accent, accent},
        {"NavWindowingHighlight", ImGuiCol_NavWindowingHighlight, C(1, 1, 1, 0.7f), At(ThemeColor_Accent, 0.35f)},
        {"NavWindowingDimBg", ImGuiCol_NavWindowingDimBg, C(0.8f, 0.8f, 0.8f, 0.2f), C(0.12f, 0.13f, 0.16f, 0.15f)},
        {"ModalWindowDimBg", ImGuiCol_ModalWindowDimBg, C(0, 0, 0, 0.45f), C(0.12f, 0.13f, 0.16f, 0.35f)},
    };
    std::vector<StyleColorEntry> entries;
    entries.reserve(std::size(rows));
    for (const Row& row : rows)
        entries.push_back({row.name, row.slot, light ? row.light : row.dark});
    return entries;
}

// [SECTION] SetupUi, BuildTheme, ApplyUiScale

float SanitizeContentScale(float contentScale)
{
    // Non-finite or non-positive gives 1; otherwise the value is clamped, so 6 becomes 4 and 0.3
    // becomes 0.5.
    if (!std::isfinite(contentScale) || contentScale <= 0.0f)
        return 1.0f;
    return std::clamp(contentScale, 0.5f, 4.0f);
}

void SetupUi(float contentScale)
{
    ThemeState& state = State();
    state.contentScale = SanitizeContentScale(contentScale);
    // With baseTaken false, BuildTheme below uses a scale of 1 and its ApplyUiScale call returns
    // early. This keeps the captured base unscaled.
    state.baseTaken = false;
    state.appliedUiScale = 1.0f;
    state.fontRebuildRequested = false; // this bake has the texts loaded now

    ImGuiIO& io = ImGui::GetIO();
    LoadUiIniFile();
    // Reset here; ApplyUiScale at the end sets it to the UI scale.
    io.FontGlobalScale = 1.0f;

    AddFonts(state.contentScale);

    ImGuiStyle& style = ImGui::GetStyle();
    style.Alpha = 1.0f;
    style.DisabledAlpha = 0.6f;
    style.WindowPadding = ImVec2(10, 10);
    style.WindowBorderSize = 1;
    style.WindowMinSize = ImVec2(32, 32);
    style.WindowTitleAlign = ImVec2(0, 0.5f);
    style.WindowMenuButtonPosition = ImGuiDir_Right;
    style.ChildBorderSize = 1;
    style.PopupBorderSize = 1;
    style.FramePadding.x = 6;
    style.ItemSpacing = ImVec2(8, 8);
    style.ItemInnerSpacing = ImVec2(6, 6);
    style.CellPadding = ImVec2(10, 10);
    style.IndentSpacing = 21;
    style.ColumnsMinSpacing = 6;
    style.ScrollbarSize = 14;
    style.GrabMinSize = 10;
    style.ColorButtonPosition = ImGuiDir_Right;
    style.ButtonTextAlign = ImVec2(0.5f, 0.5f);
    style.SelectableTextAlign = ImVec2(0, 0);

    // Colours and sizes are set here, before the style is captured as the base.
    BuildTheme();

    // The base is captured with its colours. ApplyUiScale puts back the current colours over it
    // anyway.
    state.base = ImGui::GetStyle();
    state.baseTaken = true;
    state.appliedUiScale = 1.0f;
    // Forced, so the content scale is applied even when the UI scale setting is already 1.
    ApplyUiScale(true);
}

void RequestFontRebuild()
{
    State().fontRebuildRequested = true;
}

bool FontRebuildRequested()
{
    return State().fontRebuildRequested;
}

void NoteTextGlyphs(std::string_view text)
{
    // ASCII-only text needs no extra glyphs.
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return;
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    // Before the first bake there is no default font to check against.
    if (atlas->Fonts.empty())
        return;
    const ImFont* font = atlas->Fonts[0];
    ThemeState& state = State();
    ForEachWideCodePoint(text, [&](unsigned cp) {
        // A code point is added only when the default font lacks it and it is new to the set. A
        // character that no font has stays missing after the rebuild, and without the set check it
        // would ask for a rebuild every frame.
        if (font->FindGlyphNoFallback(static_cast<ImWchar>(cp)) == nullptr && state.nameGlyphs.insert(cp).second)
            state.fontRebuildRequested = true;
    });
}

bool RebuildFontsIfRequested()
{
    ThemeState& state = State();
    if (!state.fontRebuildRequested)
        return false;
    state.fontRebuildRequested = false;
    AddFonts(state.contentScale);
    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
    // GetTexDataAsRGBA32 builds the atlas when it is not yet built; the pixels are not used here.
    ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    return true;
}

void BuildTheme()
{
    // 1 selects light; any other value gives dark.
    const bool light = GlobalAppSettings.uiTheme == 1;
    ThemeTable& palette = ThemePalette();
    // The palette is reset from its table on every call, so the derived entries below are computed
    // afresh and never compound.
    palette = light ? LightThemeTable() : DarkThemeTable();
    const auto& accentSetting = GlobalAppSettings.accentColor;
    // The accent's alpha is always 1, whatever the setting holds.
    const ImVec4 accent(accentSetting[0], accentSetting[1], accentSetting[2], 1.0f);
    palette[ThemeColor_Accent] = ToRgba(accent);
    palette[ThemeColor_AccentSecondary] = ToRgba(ComputeAccentSecondary(accent));
    auto P = [](ThemeColor role) { return PaletteColor(role); };
    // Only the light theme derives its hover, active and grab colours from the accent; the dark
    // theme keeps its table's values.
    if (light) {
        palette[ThemeColor_SurfaceHovered] = ToRgba(LerpColor(P(ThemeColor_Surface), accent, 0.1f));
        palette[ThemeColor_SurfaceActive] = ToRgba(LerpColor(P(ThemeColor_Surface), accent, 0.2f));
        palette[ThemeColor_Grab] = ToRgba(accent);
        palette[ThemeColor_GrabActive] = ToRgba(LerpColor(accent, P(ThemeColor_Text), 0.18f));
    }
    palette[ThemeColor_KeyWhitePressed] = ToRgba(LerpColor(P(ThemeColor_KeyWhite), accent, 0.4f));
    palette[ThemeColor_KeyBlackPressed] = ToRgba(LerpColor(P(ThemeColor_KeyBlack), accent, 0.6f));

    ImGuiStyle& style = ImGui::GetStyle();
    // Dear ImGui's preset fills every slot first, so slots no row names keep the preset's colour.
    if (light)
        ImGui::StyleColorsLight(&style);
    else
        ImGui::StyleColorsDark(&style);
    for (const StyleColorEntry& entry : ThemeStyleColors(light))
        if (entry.slot >= 0)
            style.Colors[entry.slot] = entry.color;

    style.WindowRounding = 6;
    style.WindowBorderSize = 1;
    style.ChildRounding = 5;
    style.ChildBorderSize = 1;
    style.PopupRounding = 6;
    style.PopupBorderSize = 1;
    style.FrameRounding = 4;
    style.FrameBorderSize = 0;
    style.ScrollbarRounding = 5;
    style.GrabRounding = 4;
    style.TabRounding = 5;
    style.TabBorderSize = 0;
    // The font size in use: 16 x the applied scale product, taken as 1 while
    // SetupUi builds the base style (its sizes are scaled afterwards).
    float product = State().baseTaken ? UiScaleFactor() : 1.0f;
    // Example: a product of 1.5 gives a 24 px font and a vertical padding of (36 - 24) / 2 = 6. A
    // product of 2.25 or more gives 0.
    float fontSize = std::floor(16.0f * product + 0.5f);
    style.FramePadding.y = std::max((36.0f - fontSize) / 2.0f, 0.0f);

    // ApplyUiScale keeps the colours just set and rebuilds the sizes from the base style.
    ApplyUiScale(true);
}

void ApplyUiScale(bool force)
{
    ThemeState& state = State();
    float& setting = GlobalAppSettings.uiScale;
    // The setting is written back sanitised, even before the base exists: non-finite becomes 1,
    // and anything else is clamped to 0.5..2.
    setting = std::isfinite(setting) ? std::clamp(setting, 0.5f, 2.0f) : 1.0f;
    if (!state.baseTaken)
        return;
    if (!force && setting == state.appliedUiScale)
        return;
    ImGuiStyle& style = ImGui::GetStyle();
    ImVec4 colors[ImGuiCol_COUNT];
    // The colours are saved because assigning the base would bring back the colours captured at
    // setup and lose any theme change since.
    std::copy(std::begin(style.Colors), std::end(style.Colors), colors);
    style = state.base;
    std::copy(std::begin(colors), std::end(colors), style.Colors);
    // Scales the unscaled base by the product, for example 1.25 x 2 = 2.5, so repeated calls never
    // compound.
    style.ScaleAllSizes(setting * state.contentScale);
    // Fonts are baked at the content scale; the UI scale scales them.
    ImGui::GetIO().FontGlobalScale = setting;
    state.appliedUiScale = setting;
}
