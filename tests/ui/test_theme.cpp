// Theme, fonts and UI scale: SetupUi's scale, sizes and fonts, ApplyUiScale,
// the palette of both themes and the derived colours.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <ostream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "core/localisation.h"
#include "core/log.h"
#include "core/resources.h"
#include "core/settings.h"
#include "model/activity_color.h"
#include "model/editor_state.h"
#include "model/modifier.h"
#include "model/preset_library.h"
#include "support/saved_process_state.h"
#include "ui/editors/modifier_panels.h"
#include "ui/icons.h"
#include "ui/theme.h"
#include "ui/tools/log_window.h"
#include "ui/tools/settings_pickers.h"
#include "ui_harness/ui_harness.h"

// These sit at global scope beside ImVec2, where argument lookup finds them, so EXPECT_EQ can
// compare style vectors exactly and print them on failure.
bool operator==(const ImVec2& a, const ImVec2& b)
{
    return a.x == b.x && a.y == b.y;
}
std::ostream& operator<<(std::ostream& out, const ImVec2& v)
{
    return out << "(" << v.x << ", " << v.y << ")";
}

namespace {

// Checks all four channels within 1e-5, which allows float rounding in derived colours, and tags
// each failure with `what`.
void ExpectColor(const ImVec4& actual, const ImVec4& expected, const std::string& what)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-5f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-5f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-5f) << what;
    EXPECT_NEAR(actual.w, expected.w, 1e-5f) << what;
}

// Reads a palette entry's four components, in RGBA order, into an ImVec4.
ImVec4 V(const ThemeRgba& c)
{
    return ImVec4(c[0], c[1], c[2], c[3]);
}

// Every size field of the style, for exact comparisons.
std::vector<float> Sizes(const ImGuiStyle& s)
{
    // The fields come in a fixed order, so two vectors are equal only when every field matches
    // exactly.
    return {s.Alpha, s.DisabledAlpha, s.WindowPadding.x, s.WindowPadding.y, s.WindowRounding, s.WindowBorderSize,
            s.WindowMinSize.x, s.WindowMinSize.y, s.ChildRounding, s.ChildBorderSize, s.PopupRounding,
            s.PopupBorderSize, s.FramePadding.x, s.FramePadding.y, s.FrameRounding, s.FrameBorderSize,
            s.ItemSpacing.x, s.ItemSpacing.y, s.ItemInnerSpacing.x, s.ItemInnerSpacing.y, s.CellPadding.x,
            s.CellPadding.y, s.TouchExtraPadding.x, s.IndentSpacing, s.ColumnsMinSpacing, s.ScrollbarSize,
            s.ScrollbarRounding, s.GrabMinSize, s.GrabRounding, s.LogSliderDeadzone, s.TabRounding,
            s.TabBorderSize, s.TabMinWidthForCloseButton, s.DisplayWindowPadding.x, s.DisplaySafeAreaPadding.x,
            s.MouseCursorScale};
}

class Theme : public ::testing::Test {
protected:
    // Each test starts from default settings, so a theme, scale or language left by another test
    // does not shift the expected values.
    void SetUp() override { GlobalAppSettings = AppSettings{}; }
    SavedProcessState found; // the settings and the language each test changes
};

TEST(ContentScale, UnusableValuesGiveOneAndLargeOnesFour)
{
    const float inf = std::numeric_limits<float>::infinity();
    // Zero, negative, NaN and infinite scales fall back to 1. Large values are capped at 4 and
    // small ones raised to 0.5, while 1.5 passes unchanged.
    const std::pair<float, float> cases[] = {
        {0.0f, 1.0f}, {-1.0f, 1.0f}, {std::nanf(""), 1.0f}, {inf, 1.0f}, {-inf, 1.0f},
        {6.0f, 4.0f}, {0.3f, 0.5f},  {1.5f, 1.5f},
    };
    for (const auto& [given, used] : cases)
        EXPECT_EQ(SanitizeContentScale(given), used) << given;
}

TEST_F(Theme, SetupUiGivesTheBaseSizesAndBakesFontsAtTheContentScale)
{
    UiHarness ui;
    const ImGuiStyle& style = ImGui::GetStyle();
    // At scale 1 the style holds the base sizes. The frame height is the font size plus twice the
    // vertical frame padding: 16 + 2 × 10 = 36.
    EXPECT_EQ(UiScaleFactor(), 1.0f);
    EXPECT_EQ(style.WindowPadding, ImVec2(10, 10));
    EXPECT_EQ(style.FramePadding, ImVec2(6, 10)) << "frames are 36 px tall at a 16 px font";
    EXPECT_EQ(style.ItemSpacing, ImVec2(8, 8));
    EXPECT_EQ(style.ItemInnerSpacing, ImVec2(6, 6));
    EXPECT_EQ(style.CellPadding, ImVec2(10, 10));
    EXPECT_EQ(style.WindowMinSize, ImVec2(32, 32));
    EXPECT_EQ(style.WindowTitleAlign, ImVec2(0, 0.5f));
    EXPECT_EQ(style.WindowMenuButtonPosition, ImGuiDir_Right);
    EXPECT_EQ(style.ColorButtonPosition, ImGuiDir_Right);
    EXPECT_EQ(style.ButtonTextAlign, ImVec2(0.5f, 0.5f));
    EXPECT_EQ(style.IndentSpacing, 21);
    EXPECT_EQ(style.ColumnsMinSpacing, 6);
    EXPECT_EQ(style.ScrollbarSize, 14);
    EXPECT_EQ(style.GrabMinSize, 10);
    EXPECT_EQ(style.DisabledAlpha, 0.6f);
    // Roundings and border widths are paired with their expected values and compared exactly.
    const std::pair<float, float> roundings[] = {
        {style.WindowRounding, 6}, {style.ChildRounding, 5},  {style.PopupRounding, 6}, {style.FrameRounding, 4},
        {style.ScrollbarRounding, 5}, {style.GrabRounding, 4}, {style.TabRounding, 5},  {style.FrameBorderSize, 0},
        {style.TabBorderSize, 0},     {style.WindowBorderSize, 1}, {style.ChildBorderSize, 1},
        {style.PopupBorderSize, 1},
    };
    for (const auto& [actual, expected] : roundings)
        EXPECT_EQ(actual, expected);
    EXPECT_EQ(ImGui::GetFontSize(), 16.0f);
    EXPECT_EQ(ImGui::GetFrameHeight(), 36.0f);
    ASSERT_NE(MonospaceFont(), nullptr);
    EXPECT_EQ(MonospaceFont()->FontSize, 16.0f);
    // The resource cache owns its bytes: given with FontDataOwnedByAtlas
    // false, Dear ImGui 1.86 takes a copy of its own, so a context going
    // away never frees the cache's bytes.
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    // Seven configs are expected in this order. Each config's data pointer must differ from the
    // cache's, so the atlas holds its own copy. Merge mode is on for entries 1 to 5 only, which
    // merges them into the first font, while entries 0 and 6 each start a font of their own.
    ASSERT_EQ(atlas->ConfigData.Size, 7) << "Inter, three CJK fonts, icons, music, monospace";
    const ResourceId order[] = {kResourceFontInter,  kResourceFontNotoJp,  kResourceFontNotoKr, kResourceFontNotoSc,
                                kResourceFontIcons,  kResourceFontBravura, kResourceFontMono};
    for (int i = 0; i < 7; ++i) {
        const ImFontConfig& config = atlas->ConfigData[i];
        EXPECT_STREQ(config.Name, ResourceFileName(order[i]));
        EXPECT_NE(config.FontData, static_cast<const void*>(LoadResource(order[i]).data())) << config.Name;
        EXPECT_EQ(config.MergeMode, i >= 1 && i <= 5) << config.Name;
    }
}

TEST_F(Theme, ContentScaleTwoDoublesSizesAndFonts)
{
    // Content scale 2 doubles every size: the baked font is 32, the frame padding is (12, 20) and
    // the frame height is 32 + 2 × 20 = 72.
    UiHarness ui({ImVec2(1280, 800), 2.0f});
    EXPECT_EQ(ContentScale(), 2.0f);
    EXPECT_EQ(UiScaleFactor(), 2.0f);
    EXPECT_EQ(BakedFontSize(), 32.0f);
    EXPECT_EQ(ImGui::GetFontSize(), 32.0f);
    EXPECT_EQ(ImGui::GetStyle().FramePadding, ImVec2(12, 20));
    EXPECT_EQ(ImGui::GetFrameHeight(), 72.0f);
    const ImFont* font = ImGui::GetIO().Fonts->Fonts[0];
    // This music glyph must advance at least 50 px, twice the 25 px minimum checked at scale 1.
    const ImFontGlyph* music = font->FindGlyphNoFallback(0xE520);
    ASSERT_NE(music, nullptr);
    EXPECT_GE(music->AdvanceX, 50.0f) << "the music glyphs' minimum advance scales too";
}

// The names and glyphs of ui/icons.h, read from the header itself so that a
// glyph added there is checked with no second list to keep.
struct NamedIcon {
    // The identifier of one icon constant, with the code point that its bytes decode to.
    std::string name;
    unsigned codePoint;
};
std::vector<NamedIcon> IconsOfTheHeader()
{
    std::ifstream in(std::string(TARNWICK_SOURCE_DIR) + "/ui/icons.h");
    // Matches only constants whose string is made entirely of upper-case \xHH escapes. Group 1 is
    // the name and group 2 the escapes; lines in any other form are skipped.
    const std::regex declaration(R"re(^inline constexpr const char\* (\w+) = "((\\x[0-9A-F]{2})+)";)re");
    std::vector<NamedIcon> icons;
    std::smatch m;
    for (std::string line; std::getline(in, line);) {
        if (!std::regex_search(line, m, declaration))
            continue;
        const std::string escapes = m[2].str(); // \xEF\x81\x9A...
        std::string utf8;
        // Each escape is four characters long, backslash, x and two hex digits, so i steps by 4
        // and the digits at i + 2 become one byte.
        for (size_t i = 0; i < escapes.size(); i += 4)
            utf8 += static_cast<char>(std::stoi(escapes.substr(i + 2, 2), nullptr, 16));
        unsigned cp = 0;
        // Only the first character is decoded. Requiring its length to equal the whole string
        // fails any constant that holds more than one character.
        const int length = ImTextCharFromUtf8(&cp, utf8.c_str(), utf8.c_str() + utf8.size());
        EXPECT_EQ(length, static_cast<int>(utf8.size())) << m[1] << " is one glyph";
        icons.push_back({m[1], cp});
    }
    return icons;
}

TEST_F(Theme, EveryIconAndMusicGlyphComesFromItsFont)
{
    UiHarness ui;
    const ImFont* font = ImGui::GetIO().Fonts->Fonts[0];
    // These code points are checked against the music font's minimum advance instead of the icon
    // checks.
    const std::set<unsigned> musicGlyphs = {0xE520, 0xE522, 0xE52A, 0xE52B, 0xE52C, 0xE52D, 0xE52F, 0xE530};
    // Every icon the windows use, each glyph under one name.
    const std::vector<NamedIcon> named = IconsOfTheHeader();
    // A file that cannot be opened yields an empty list, so a count under 90 shows the header was
    // not read or its declarations changed form.
    ASSERT_GE(named.size(), 90u) << "ui/icons.h was not read";
    std::map<unsigned, std::string> nameOf;
    for (const NamedIcon& icon : named) {
        // emplace returns false when the code point already has a name, and `other` then points at
        // that earlier name for the message.
        const auto [other, first] = nameOf.emplace(icon.codePoint, icon.name);
        EXPECT_TRUE(first) << icon.name << " and " << other->second << " name the same glyph";
    }
    // The icons a user can pick for a preset are among them.
    for (const char* glyph : PresetIconGlyphs) {
        unsigned cp = 0;
        ImTextCharFromUtf8(&cp, glyph, nullptr);
        EXPECT_TRUE(nameOf.contains(cp)) << std::hex << cp;
    }
    // The music code points are left out of the icon set. Each remaining icon must have a visible
    // glyph with a whole-pixel advance.
    std::set<unsigned> icons;
    for (const auto& [cp, name] : nameOf)
        if (!musicGlyphs.contains(cp))
            icons.insert(cp);
    for (unsigned cp : icons) {
        const ImFontGlyph* glyph = font->FindGlyphNoFallback(static_cast<ImWchar>(cp));
        ASSERT_NE(glyph, nullptr) << std::hex << cp;
        EXPECT_TRUE(glyph->Visible) << std::hex << cp;
        EXPECT_EQ(glyph->AdvanceX, std::floor(glyph->AdvanceX)) << std::hex << cp << " advances whole pixels";
    }
    // The music glyphs come from the music font (its 25 px minimum advance).
    for (unsigned cp : musicGlyphs) {
        const ImFontGlyph* glyph = font->FindGlyphNoFallback(static_cast<ImWchar>(cp));
        ASSERT_NE(glyph, nullptr) << std::hex << cp;
        EXPECT_GE(glyph->AdvanceX, 25.0f) << std::hex << cp;
    }
    // A few characters outside the icon and CJK sets must also be in the main font.
    for (unsigned cp : {0x2192u, 0x00E9u, 0x0416u, 0x03A9u, 0x20ACu, 0x25B6u, 0x3002u})
        EXPECT_NE(font->FindGlyphNoFallback(static_cast<ImWchar>(cp)), nullptr) << std::hex << cp;
}

std::vector<unsigned> Utf8CodePoints(std::string_view text)
{
    std::vector<unsigned> points;
    const char* end = text.data() + text.size();
    for (const char* p = text.data(); p < end;) {
        unsigned cp = 0;
        // Advancing by at least one byte keeps the loop moving even when a decode reports zero
        // length.
        p += std::max(ImTextCharFromUtf8(&cp, p, end), 1);
        points.push_back(cp);
    }
    return points;
}

TEST_F(Theme, CjkTextOfEachAsianLanguageIsInTheAtlas)
{
    struct Case {
        const char* code;
        const char* text;
    } cases[] = {
        {"ja-JP", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE9\x9F\xB3"},      // 日本語の音
        {"ko-KR", "\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4\xEC\x9D\x8C"},                  // 한국어음
        {"zh-CN", "\xE7\xAE\x80\xE4\xBD\x93\xE4\xB8\xAD\xE6\x96\x87\xE9\x9F\xB3"},      // 简体中文音
    };
    // Each case bakes fonts for its own language in a fresh harness after LoadLocale, then
    // requires every character of the sample text.
    for (const Case& c : cases) {
        GlobalAppSettings.language = c.code;
        ASSERT_TRUE(LoadLocale(c.code));
        UiHarness ui;
        const ImFont* font = ImGui::GetIO().Fonts->Fonts[0];
        for (unsigned cp : Utf8CodePoints(c.text))
            EXPECT_NE(font->FindGlyphNoFallback(static_cast<ImWchar>(cp)), nullptr) << c.code << " " << std::hex << cp;
    }
    // Every language's own name can be drawn in every language, a Han
    // character the active language's font lacks included ("简" in Japanese).
    for (const char* code : {"en-US", "ja-JP", "ko-KR", "zh-CN"}) {
        // Every language's label from the table, translated with Tr, must be drawable in each of
        // these four interface languages.
        GlobalAppSettings.language = code;
        ASSERT_TRUE(LoadLocale(code));
        UiHarness ui;
        const ImFont* font = ImGui::GetIO().Fonts->Fonts[0];
        for (const LanguageEntry& entry : LanguageTable)
            for (unsigned cp : Utf8CodePoints(Tr(entry.labelKey)))
                EXPECT_NE(font->FindGlyphNoFallback(static_cast<ImWchar>(cp)), nullptr)
                    << code << " " << entry.code << " " << std::hex << cp;
    }
    // In another language the glyphs of the loaded texts still come in:
    // language names in their own script, for example.
    GlobalAppSettings.language = "en-US";
    LoadLocale("en-US");
    // A text added after English is loaded still has its glyphs baked by the next harness. A code
    // point that no text uses must stay absent, so only characters in use are baked.
    CurrentTranslations()["test.native_name"] = "\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4"; // 한국어
    UiHarness ui;
    const ImFont* font = ImGui::GetIO().Fonts->Fonts[0];
    for (ImWchar cp : {ImWchar(0xD55C), ImWchar(0xAD6D), ImWchar(0xC5B4)})
        EXPECT_NE(font->FindGlyphNoFallback(cp), nullptr) << std::hex << cp;
    EXPECT_EQ(font->FindGlyphNoFallback(0xD560), nullptr) << "only what the texts use";
}

// Han characters of the loaded texts that the default font cannot draw.
std::set<ImWchar> HanMissingFromFont()
{
    // Scans every loaded translation for code points in U+4E00..U+9FFF that the main font lacks.
    const ImFont* font = ImGui::GetIO().Fonts->Fonts[0];
    std::set<ImWchar> missing;
    for (const auto& [key, text] : CurrentTranslations()) {
        (void)key;
        for (unsigned cp : Utf8CodePoints(text))
            if (cp >= 0x4E00 && cp <= 0x9FFF && !font->FindGlyphNoFallback(static_cast<ImWchar>(cp)))
                missing.insert(static_cast<ImWchar>(cp));
    }
    return missing;
}

TEST_F(Theme, ChoosingJapaneseBakesItsGlyphsBetweenFrames)
{
    GlobalAppSettings.language = "en-US";
    ASSERT_TRUE(LoadLocale("en-US"));
    std::set<ImWchar> missingAfterChange;
    {
        UiHarness ui;
        EXPECT_FALSE(FontRebuildRequested());
        EXPECT_FALSE(RebuildFontsIfRequested()) << "nothing asked, nothing baked";

        // The index starts at the table's size, one past the end, and is replaced when ja-JP is
        // found.
        size_t japanese = std::size(LanguageTable);
        for (size_t i = 0; i < std::size(LanguageTable); ++i)
            if (std::string(LanguageTable[i].code) == "ja-JP")
                japanese = i;
        // Choosing the language only requests a rebuild. The missing set is taken before the bake,
        // and afterwards more than ten of those characters must be present. A second call bakes
        // nothing because the request has been cleared.
        ASSERT_TRUE(ChooseLanguage(GlobalAppSettings, japanese));
        EXPECT_TRUE(FontRebuildRequested());
        const std::set<ImWchar> missingBefore = HanMissingFromFont();

        EXPECT_TRUE(RebuildFontsIfRequested());
        EXPECT_FALSE(FontRebuildRequested()) << "the request is cleared by the bake";
        EXPECT_TRUE(ImGui::GetIO().Fonts->IsBuilt());
        EXPECT_NE(MonospaceFont(), nullptr);
        missingAfterChange = HanMissingFromFont();
        EXPECT_GT(missingBefore.size(), missingAfterChange.size() + 10) << "the English bake lacked them";
        EXPECT_FALSE(RebuildFontsIfRequested()) << "baked once per request";
        ui.Step();
    }
    // The same glyphs as a start in Japanese (where only characters the
    // Japanese font does not have, e.g. simplified Chinese, stay missing).
    UiHarness restarted;
    EXPECT_EQ(HanMissingFromFont(), missingAfterChange);
}

// A name in a script the interface language does not use is drawn with its
// own glyphs once its characters have been seen: they are baked between
// frames from whichever shipped font has them.
TEST_F(Theme, NamesInAnyShippedScriptGetTheirGlyphs)
{
    struct Case {
        const char* language;
        std::string name;
    } cases[] = {
        {"en-US", "\xE6\x9D\xB1\xE4\xBA\xAC Piano"},                      // 東京 Piano
        {"ja-JP", "\xED\x95\x9C\xEA\xB5\xAD Bass"},                       // 한국 Bass
        {"de-DE", "\xE9\x92\xA2\xE7\x90\xB4 Fl\xC3\xBCgel"},             // 钢琴 Flügel
        {"zh-CN", "\xE1\xBB\x86 Vi\xE1\xBB\x87t"},                        // Ệ Việt (Inter's own)
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        GlobalAppSettings.language = c.language;
        ASSERT_TRUE(LoadLocale(c.language));
        UiHarness ui;
        const auto missing = [&] {
            std::vector<unsigned> lacking;
            for (unsigned cp : Utf8CodePoints(c.name))
                if (!ImGui::GetIO().Fonts->Fonts[0]->FindGlyphNoFallback(static_cast<ImWchar>(cp)))
                    lacking.push_back(cp);
            return lacking;
        };
        // The language's own bake lacks them, unless an earlier test of this
        // program has shown the name already.
        const bool shownBefore = missing().empty();
        // The name's characters are noted during the frame. The bake runs between frames, and the
        // next frame must find every glyph.
        ui.draw = [&] {
            NoteTextGlyphs(c.name);
            ImGui::TextUnformatted(c.name.c_str());
        };
        ui.Step();
        EXPECT_EQ(RebuildFontsIfRequested(), !shownBefore);
        ui.Step();
        EXPECT_EQ(missing(), std::vector<unsigned>{});
        EXPECT_FALSE(FontRebuildRequested()) << "seen once, baked once";
    }
    // A character no shipped font has (Thai) is asked for once, not every frame.
    UiHarness ui;
    // After a single bake for this character, two more frames that note it again must raise no new
    // request, and its glyph stays absent.
    ui.draw = [] { NoteTextGlyphs("\xE0\xB8\x81"); };
    ui.Step();
    RebuildFontsIfRequested();
    ui.Step(2);
    EXPECT_FALSE(FontRebuildRequested());
    EXPECT_EQ(ImGui::GetIO().Fonts->Fonts[0]->FindGlyphNoFallback(0x0E01), nullptr);
}

// Every text of every language, and whatever the monospace font draws (a
// script with comments in any script, its result line, log lines naming
// ports), has a glyph for each character in the font it is drawn with: a
// missing range fails here, not as "?" on a musician's screen.
TEST_F(Theme, EveryCharacterOfEveryLanguageHasAGlyphInTheFontDrawingIt)
{
    // Typed into the script editor and logged with a port's name.
    const std::string script = "-- \xE3\x83\x99\xE3\x83\xAD\xE3\x82\xB7\xE3\x83\x86\xE3\x82\xA3\xE9\x9F\xB3\n" // ベロシティ音
                               "-- \xEB\xB2\xA8\xEB\xA1\x9C\xEC\x8B\x9C\xED\x8B\xB0\n"                         // 벨로시티
                               "-- \xE5\x8A\x9B\xE5\xBA\xA6\xE8\xB0\x83\xE9\xAB\x98\n"                         // 力度调高
                               "-- \xD0\xA7\xD1\x83\xD1\x82\xD1\x8C \xD0\xB3\xD1\x80\xD0\xBE\xD0\xBC\xD1\x87\xD0\xB5\n" // Чуть громче
                               "-- T\xC4\x83ng l\xE1\xBB\xB1\x63 nh\xE1\xBA\xA5n\n"                             // Tăng lực nhấn
                               "-- \xCE\x9B\xCE\xAF\xCE\xB3\xCE\xBF \xE2\x86\x92 \xE2\x80\xA6\n";                // Λίγο → …
    // The port name is logged as a WARNING line, and the monospace font must draw it along with
    // the script.
    const std::string port = "\xE3\x82\xB9\xE3\x83\x86\xE3\x83\xBC\xE3\x82\xB8\xE9\x8D\xB5\xE7\x9B\xA4"; // ステージ鍵盤
    Modifier modifier;
    modifier.type = ModifierType::Lua;
    modifier.luaScript = script;
    LogHistory = {};
    AppendLogHistory(LogHistory, {WARNING, port + " takes MIDI again.", 1}); // shown by default
    GetEditorState().logVisible = true;
    // For each language the panel and the log are drawn once so that their characters are noted.
    // Fonts are rebuilt between frames, and a second frame is drawn before the checks.
    for (const LanguageEntry& language : LanguageTable) {
        SCOPED_TRACE(language.code);
        GlobalAppSettings.language = language.code;
        ASSERT_TRUE(LoadLocale(language.code));
        UiHarness ui;
        ui.draw = [&] {
            DrawLuaScriptPanel(modifier);
            DrawLogWindow();
        };
        ui.Step();
        RebuildFontsIfRequested(); // between frames, as the main loop does
        ui.Step();
        const ImFont* main = ImGui::GetIO().Fonts->Fonts[0];
        const ImFont* mono = MonospaceFont();
        ASSERT_NE(mono, nullptr);
        // Lists each code point from 0x20 upward that the font lacks as " U+XXXX", so an empty
        // result means every character is present; line feeds and other control codes are skipped.
        const auto lacking = [](const ImFont* font, const std::string& text) {
            std::string missing;
            for (unsigned cp : Utf8CodePoints(text))
                if (cp >= 0x20 && !font->FindGlyphNoFallback(static_cast<ImWchar>(cp)))
                    missing += fmt::format(" U+{:04X}", cp);
            return missing;
        };
        for (const auto& [key, text] : CurrentTranslations()) {
            EXPECT_EQ(lacking(main, text), "") << key;
            EXPECT_EQ(lacking(mono, text), "") << key << " in the monospace font";
        }
        for (const std::string& text : {script, LogHistory.entries.front().message})
            EXPECT_EQ(lacking(mono, text), "") << text;
        // Drawn from the same pixels as the default font's: nothing baked twice.
        const ImFontGlyph* own = main->FindGlyphNoFallback(0x97F3); // 音
        const ImFontGlyph* shared = mono->FindGlyphNoFallback(0x97F3);
        ASSERT_NE(own, nullptr);
        EXPECT_NE(shared, nullptr);
        // The pointer is checked before use because a failed EXPECT_NE does not stop the test.
        if (shared) {
            EXPECT_EQ(std::make_pair(own->U0, own->V0), std::make_pair(shared->U0, shared->V0));
        }
        EXPECT_NE(mono->FindGlyphNoFallback('a')->AdvanceX, main->FindGlyphNoFallback('a')->AdvanceX)
            << "Latin letters stay the monospace font's own";
    }
    // Clears the log and editor state this test filled, which the fixture itself leaves alone.
    LogHistory = {};
    GetEditorState() = EditorState{};
}

TEST_F(Theme, UiScaleIsClampedWrittenBackAndNeverAccumulates)
{
    UiHarness ui;
    const std::vector<float> base = Sizes(ImGui::GetStyle());
    // Scales above 2 clamp to 2, scales below 0.5 are raised to 0.5, and NaN or infinity fall back
    // to 1. The clamped value is written back to the settings and also becomes the scale factor
    // and FontGlobalScale.
    const std::pair<float, float> clamps[] = {
        {3.0f, 2.0f}, {0.1f, 0.5f}, {std::nanf(""), 1.0f}, {std::numeric_limits<float>::infinity(), 1.0f},
        {1.25f, 1.25f},
    };
    for (const auto& [given, applied] : clamps) {
        GlobalAppSettings.uiScale = given;
        ApplyUiScale(false);
        EXPECT_EQ(GlobalAppSettings.uiScale, applied) << given;
        EXPECT_EQ(UiScaleFactor(), applied) << given;
        EXPECT_EQ(ImGui::GetIO().FontGlobalScale, applied) << given;
    }
    GlobalAppSettings.uiScale = 2.0f;
    ApplyUiScale(false);
    EXPECT_EQ(ImGui::GetStyle().FramePadding, ImVec2(12, 20));
    // Going 2.0, then 1.5, then 1.0 must land on exactly the base sizes. That only holds if each
    // apply scales from the base sizes rather than from the current, already scaled style.
    GlobalAppSettings.uiScale = 1.5f;
    ApplyUiScale(false);
    GlobalAppSettings.uiScale = 1.0f;
    ApplyUiScale(false);
    EXPECT_EQ(Sizes(ImGui::GetStyle()), base) << "1.5 then 1.0 gives exactly the base sizes";

    // A theme switch changes colours only.
    GlobalAppSettings.uiScale = 1.5f;
    ApplyUiScale(false);
    const std::vector<float> scaled = Sizes(ImGui::GetStyle());
    const ImVec4 darkWindow = ImGui::GetStyle().Colors[ImGuiCol_WindowBg];
    // Switching to theme 1, the one the palette test treats as light, with BuildTheme must keep
    // the 1.5 sizes and scale factor while the window colour changes.
    GlobalAppSettings.uiTheme = 1;
    BuildTheme();
    EXPECT_EQ(Sizes(ImGui::GetStyle()), scaled);
    EXPECT_EQ(UiScaleFactor(), 1.5f);
    EXPECT_NE(ImGui::GetStyle().Colors[ImGuiCol_WindowBg].x, darkWindow.x);
}

TEST_F(Theme, PaletteAndStyleColoursOfBothThemes)
{
    UiHarness ui;
    // These roles come from the accent in both themes, and the second set only in the light theme.
    // Every other role must equal its table entry within 1e-5.
    const std::set<int> derived = {ThemeColor_Accent, ThemeColor_AccentSecondary, ThemeColor_KeyWhitePressed,
                                   ThemeColor_KeyBlackPressed};
    const std::set<int> derivedLight = {ThemeColor_SurfaceActive, ThemeColor_SurfaceHovered, ThemeColor_Grab,
                                        ThemeColor_GrabActive};
    GlobalAppSettings.accentColor = {0.2f, 0.6f, 0.4f};
    const ImVec4 accent(0.2f, 0.6f, 0.4f, 1.0f);
    for (uint8_t theme : {uint8_t{0}, uint8_t{1}}) {
        const bool light = theme == 1;
        GlobalAppSettings.uiTheme = theme;
        BuildTheme();
        const ThemeTable& table = light ? LightThemeTable() : DarkThemeTable();
        for (int role = 0; role < ThemeColor_Count; ++role)
            if (!derived.count(role) && !(light && derivedLight.count(role)))
                ExpectColor(V(ThemePalette()[role]), V(table[role]), "role " + std::to_string(role));
        ExpectColor(PaletteColor(ThemeColor_Accent), accent, "accent");
        // A pressed key moves from its key colour toward the accent by 0.4 for white keys and 0.6
        // for black keys. A white key of (1, 1, 1) would give 1 + (0.2 − 1) × 0.4 = 0.68 for red,
        // 0.84 for green and 0.76 for blue.
        ExpectColor(PaletteColor(ThemeColor_KeyWhitePressed), LerpColor(V(table[ThemeColor_KeyWhite]), accent, 0.4f),
                    "white key pressed");
        ExpectColor(PaletteColor(ThemeColor_KeyBlackPressed), LerpColor(V(table[ThemeColor_KeyBlack]), accent, 0.6f),
                    "black key pressed");
        const ImVec4 surface = V(table[ThemeColor_Surface]);
        if (light) {
            ExpectColor(PaletteColor(ThemeColor_SurfaceHovered), LerpColor(surface, accent, 0.1f), "hovered");
            ExpectColor(PaletteColor(ThemeColor_SurfaceActive), LerpColor(surface, accent, 0.2f), "active");
            ExpectColor(PaletteColor(ThemeColor_Grab), accent, "grab");
            ExpectColor(PaletteColor(ThemeColor_GrabActive), LerpColor(accent, V(table[ThemeColor_Text]), 0.18f),
                        "grab active");
        }
        const ImVec4* colors = ImGui::GetStyle().Colors;
        int unapplied = 0;
        // Entries with a negative slot are not applied to the style and are only counted. Every
        // other entry must match the style colour in its slot.
        for (const StyleColorEntry& entry : ThemeStyleColors(light)) {
            if (entry.slot < 0)
                ++unapplied;
            else
                ExpectColor(colors[entry.slot], entry.color, entry.name);
        }
        EXPECT_EQ(unapplied, 5) << "CheckboxSelectedBg, two overlines and two docking colours have no slot";
        // Spot checks of the table itself.
        if (light) {
            ExpectColor(colors[ImGuiCol_FrameBgHovered], LerpColor(surface, accent, 0.12f), "light FrameBgHovered");
            ExpectColor(colors[ImGuiCol_TextSelectedBg], ImVec4(accent.x, accent.y, accent.z, 0.25f), "selection");
            ExpectColor(colors[ImGuiCol_TabActive], surface, "TabSelected");
        } else {
            ExpectColor(colors[ImGuiCol_Text], ImVec4(1, 1, 1, 1), "dark Text");
            ExpectColor(colors[ImGuiCol_ScrollbarGrabActive], ImVec4(89 / 255.0f, 89 / 255.0f, 89 / 255.0f, 1),
                        "grab active");
            ExpectColor(colors[ImGuiCol_TabUnfocusedActive], ImVec4(0.165f, 0.172f, 0.192f, 1), "dimmed selected");
            ExpectColor(colors[ImGuiCol_NavHighlight], accent, "nav cursor");
        }
    }
}

float Luma(const ImVec4& c)
{
    // sRGB channels are linearised, dividing by 12.92 up to 0.04045 and using the 2.4 power curve
    // above it, then weighted 0.2126, 0.7152 and 0.0722 for relative luminance.
    auto lin = [](float x) { return x <= 0.04045f ? x / 12.92f : std::pow((x + 0.055f) / 1.055f, 2.4f); };
    return 0.2126f * lin(c.x) + 0.7152f * lin(c.y) + 0.0722f * lin(c.z);
}

TEST(DerivedColours, AccentSecondaryTurnsTheHueAtTheAccentsBrightness)
{
    const ImVec4 grey(0.5f, 0.5f, 0.5f, 0.8f);
    // A grey has no hue to turn, so it comes back unchanged with its alpha.
    ExpectColor(ComputeAccentSecondary(grey), ImVec4(0.5f, 0.5f, 0.5f, 0.8f), "a grey stays that grey");
    const ImVec4 accent(0.7568628f, 0.3333333f, 1.0f, 1.0f);
    const ImVec4 second = ComputeAccentSecondary(accent);
    EXPECT_NEAR(Luma(second), Luma(accent), 1e-3f);
    float h1, s1, v1, h2, s2, v2;
    ImGui::ColorConvertRGBtoHSV(accent.x, accent.y, accent.z, h1, s1, v1);
    ImGui::ColorConvertRGBtoHSV(second.x, second.y, second.z, h2, s2, v2);
    // Adding 1 before fmod wraps the hue difference into [0, 1). It must be 1/12, a turn of 30
    // degrees, while the luminance stays within 1e-3 of the accent's.
    EXPECT_NEAR(std::fmod(h2 - h1 + 1.0f, 1.0f), 1.0f / 12.0f, 1e-3f);
}

TEST(DerivedColours, LerpFlashLevelsAndTheActivityWheel)
{
    ThemePalette() = DarkThemeTable();
    // Each channel, alpha included, moves a quarter of the way: 0 → 0.25, 0.2 + 0.2 × 0.25 = 0.25,
    // 1 → 0.75 and alpha 1 → 0.75.
    ExpectColor(LerpColor(ImVec4(0, 0.2f, 1, 1), ImVec4(1, 0.4f, 0, 0), 0.25f), ImVec4(0.25f, 0.25f, 0.75f, 0.75f),
                "lerp");
    const ImVec4 success = PaletteColor(ThemeColor_Success);
    const ImVec4 error = PaletteColor(ThemeColor_Error);
    // Read from the cases, the arguments are start, duration and now. At 1500, a flash that
    // started at 1000 and lasts 1000 is halfway between success and error. Before the start the
    // colour is success; with zero duration or after the end it is error.
    ExpectColor(FlashColorAt(2000, 1000, 1000), success, "a start in the future");
    ExpectColor(FlashColorAt(1000, 0, 1500), error, "a duration of 0");
    ExpectColor(FlashColorAt(1000, 1000, 1500), LerpColor(success, error, 0.5f), "half way");
    ExpectColor(FlashColorAt(1000, 1000, 9000), error, "past the end");

    // Levels 0 to 3 map to success, warning, error and muted text. Values outside that range, such
    // as 7 and −1, use plain text.
    const std::pair<int, ThemeColor> levels[] = {{0, ThemeColor_Success}, {1, ThemeColor_Warning},
                                                 {2, ThemeColor_Error},   {3, ThemeColor_TextMuted},
                                                 {7, ThemeColor_Text},    {-1, ThemeColor_Text}};
    for (const auto& [level, role] : levels)
        ExpectColor(GetLogLevelColor(level), PaletteColor(role), "level " + std::to_string(level));

    // Consecutive colours are five wheel entries apart; twelve visit all.
    const auto& wheel = ActivityColorWheel();
    ExpectColor(ImVec4(wheel[0][0], wheel[0][1], wheel[0][2], wheel[0][3]), ImVec4(0.98f, 0.55f, 0.63f, 1), "first");
    ExpectColor(ImVec4(wheel[11][0], wheel[11][1], wheel[11][2], wheel[11][3]), ImVec4(0.95f, 0.63f, 0.64f, 1),
                "last");
    auto indexOf = [&](const std::array<float, 4>& c) {
        for (int i = 0; i < 12; ++i)
            if (wheel[i] == c)
                return i;
        return -1;
    };
    // Only the steps between colours are checked, not the starting index. Adding 12 before % keeps
    // a wrap past zero at 5, and since 5 and 12 share no factor, twelve steps reach every entry.
    int previous = indexOf(NextActivityColor());
    std::set<int> seen = {previous};
    for (int i = 0; i < 11; ++i) {
        int index = indexOf(NextActivityColor());
        ASSERT_GE(index, 0);
        EXPECT_EQ((index - previous + 12) % 12, 5);
        seen.insert(index);
        previous = index;
    }
    EXPECT_EQ(seen.size(), 12u);
}

} // namespace
