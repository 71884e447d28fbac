// Texts in every script on a real window: the Lua script editor and its
// result line, the log window, the plug-ins notice and the welcome text,
// kept as screenshots; and wrapped lines of the real fonts.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <functional>
#include <string>

#include "core/localisation.h"
#include "core/log.h"
#include "core/settings.h"
#include "model/editor_state.h"
#include "model/modifier.h"
#include "model/vst_instance_registry.h"
#include "support/temp_home.h"
#include "ui/editors/modifier_panels.h"
#include "ui/text_wrap.h"
#include "ui/theme.h"
#include "ui/tools/log_window.h"
#include "ui/tools/vst_plugins_window.h"
#include "ui/tools/welcome_window.h"
#include "ui_harness/ui_harness.h"
#include "ui_harness/ui_window.h"

namespace {

// Runs in a temporary home and turns leak counting off while a real window and its fonts are open.
// It copies the settings and clears the editor state, plug-in registry and log history, so each
// screenshot starts from the same globals. TearDown also resets the Lua test state, the
// translations and the welcome request before leak counting is turned back on.
class TextsOnScreen : public TempHome {
protected:
    void SetUp() override
    {
        TempHome::SetUp();
        CountLeaks(false);
        saved = GlobalAppSettings;
        GetEditorState() = EditorState{};
        GetVstInstanceRegistry() = VstInstanceRegistry{};
        LogHistory = {};
    }
    void TearDown() override
    {
        WelcomeRequested() = false;
        LogHistory = {};
        GetLuaTestState() = LuaTestState{};
        GlobalAppSettings = saved;
        ReplaceTranslations({});
        CountLeaks(true);
        TempHome::TearDown();
    }
    // The language as the settings window switches it: texts, then fonts
    // baked between frames.
    static void UseLanguage(RealWindow& window, const char* code)
    {
        GlobalAppSettings.language = code;
        // A locale that fails to load ends the test at once. The empty frame after
        // RequestFontRebuild gives the bake a frame boundary before anything is drawn.
        ASSERT_TRUE(LoadLocale(code));
        RequestFontRebuild();
        window.Frame([] {});
    }
    static void Shot(RealWindow& window, const std::string& name, const std::function<void()>& draw)
    {
        window.Frame(draw); // characters seen for the first time are baked after this one
        // The screenshot draws again after that bake. Requiring more than eight distinct colours
        // rejects a blank or single-colour capture.
        const ScreenshotInfo shot = window.Screenshot(name, draw);
        EXPECT_TRUE(shot.written) << name;
        EXPECT_GT(shot.distinctColours, 8) << name;
    }
    // The settings as they were before the test, put back in TearDown.
    AppSettings saved;
};

// The script opens with three comment lines in other scripts. The function returns the note and
// channel unchanged and raises the velocity by 4, capped at 127 by math.min, so a test run of it
// is expected to succeed.
const char* const kCommentedScript = "-- \xE3\x83\x99\xE3\x83\xAD\xE3\x82\xB7\xE3\x83\x86\xE3\x82\xA3\xE3\x82\x92"
                                     "\xE5\xB0\x91\xE3\x81\x97\xE4\xB8\x8A\xE3\x81\x92\xE3\x82\x8B\n" // ベロシティを少し上げる
                                     "-- \xEB\xB2\xA8\xEB\xA1\x9C\xEC\x8B\x9C\xED\x8B\xB0\xEB\xA5\xBC "
                                     "\xEC\x98\xAC\xEB\xA6\xB0\xEB\x8B\xA4\n" // 벨로시티를 올린다
                                     "-- \xD0\xA7\xD1\x83\xD1\x82\xD1\x8C \xD0\xB3\xD1\x80\xD0\xBE\xD0\xBC\xD1\x87\xD0\xB5"
                                     "\n" // Чуть громче
                                     "function onNoteOn(note, velocity, channel, input_index)\n"
                                     "  return note, math.min(velocity + 4, 127), channel\n"
                                     "end\n";

} // namespace

TEST_F(TextsOnScreen, ScriptEditorAndResultLineInFiveScripts)
{
    RealWindow window;
    // When no real window can be opened, the test is skipped with the window's own reason instead
    // of failing.
    if (!window.Open(900, 420))
        GTEST_SKIP() << window.skipReason;
    Modifier modifier;
    modifier.type = ModifierType::Lua;
    modifier.luaScript = kCommentedScript;
    LuaTestClock() = [] { return int64_t{1} << 60; }; // the script has long rested
    const auto draw = [&] {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(900, 420));
        ImGui::Begin("Lua###lua", nullptr, ImGuiWindowFlags_NoDecoration);
        DrawLuaScriptPanel(modifier);
        ImGui::End();
    };
    // Each language is loaded and its fonts are baked before the shot. The Lua test state is reset
    // with a pending run aimed at this modifier, so every screenshot draws a new result line, and
    // resultOk is reported with the run's message.
    for (const char* code : {"ja-JP", "ko-KR", "zh-CN", "en-US", "de-DE"}) {
        UseLanguage(window, code);
        LuaTestState& state = GetLuaTestState();
        state = LuaTestState{};
        state.hasTarget = true;
        state.targetModifierId = modifier.uniqueId;
        state.pending = true;
        Shot(window, std::string("TextsOnScreen_LuaScript_") + code, draw);
        EXPECT_TRUE(state.resultOk) << state.message;
    }
    // The Lua test clock is put back to steady_clock's tick count so that later tests use real
    // time.
    LuaTestClock() = [] { return static_cast<int64_t>(std::chrono::steady_clock::now().time_since_epoch().count()); };
}

TEST_F(TextsOnScreen, LogWindowShowsAPortNamedInJapanese)
{
    GlobalAppSettings.language = "ja-JP";
    ASSERT_TRUE(LoadLocale("ja-JP"));
    RealWindow window;
    if (!window.Open(900, 360))
        GTEST_SKIP() << window.skipReason;
    // ステージピアノ 鍵盤, as the port list and the send failures log it.
    const std::string port = "\xE3\x82\xB9\xE3\x83\x86\xE3\x83\xBC\xE3\x82\xB8\xE3\x83\x94\xE3\x82\xA2\xE3\x83\x8E "
                             "\xE9\x8D\xB5\xE7\x9B\xA4";
    // The same port appears in an INFO and a WARNING entry. The info filter is switched on so that
    // both lines are drawn.
    AppendLogHistory(LogHistory, {INFO, "MIDI port " + port + " is available again.", 1'700'000'000'000'000'000});
    AppendLogHistory(LogHistory, {WARNING, port + " takes MIDI again.", 1'700'000'001'000'000'000});
    GetEditorState().logVisible = true;
    GetEditorState().showInfoLogs = true;
    Shot(window, "TextsOnScreen_LogWindow_ja-JP", [] { DrawLogWindow(); });
}

TEST_F(TextsOnScreen, PluginsNoticeAndWelcomeTextInJapaneseAtTwoWidths)
{
    GlobalAppSettings.language = "ja-JP";
    ASSERT_TRUE(LoadLocale("ja-JP"));
    // Each width opens its own window. At each width the plug-ins window is shot with the welcome
    // request off, then hidden, and the welcome text is shot with the request on.
    for (int width : {1000, 560}) {
        RealWindow window;
        // GTEST_SKIP returns from the whole test, so if the narrower window cannot open, its shots
        // are skipped as well.
        if (!window.Open(width, 480))
            GTEST_SKIP() << window.skipReason;
        GetEditorState().vstVisible = true;
        WelcomeRequested() = false;
        Shot(window, "TextsOnScreen_PluginsNotice_ja-JP_" + std::to_string(width), [] { DrawVstPluginsWindow(); });
        GetEditorState().vstVisible = false;
        WelcomeRequested() = true;
        Shot(window, "TextsOnScreen_Welcome_ja-JP_" + std::to_string(width), [] { DrawWelcomeWindow(); });
    }
}

// With the shipped fonts, every wrapped text of the Asian languages keeps
// its Latin words and numbers whole at any width they fit in, and every
// line fits.
TEST_F(TextsOnScreen, WrappedLinesOfEveryAsianTextKeepLatinWordsWhole)
{
    // A fresh harness for each language bakes that locale's fonts. Every translation without its
    // own line feeds is wrapped at three widths, and each line of the result is checked.
    for (const char* code : {"ja-JP", "ko-KR", "zh-CN"}) {
        GlobalAppSettings.language = code;
        ASSERT_TRUE(LoadLocale(code));
        UiHarness ui;
        const ImFont* font = ImGui::GetIO().Fonts->Fonts[0];
        const float size = font->FontSize;
        for (const auto& [key, text] : CurrentTranslations()) {
            if (text.find('\n') != std::string::npos)
                continue; // its own line feeds are not wrapping
            for (float width : {120.0f, 200.0f, 330.0f}) {
                const std::string wrapped = WrapTextForFont(font, size, text, width);
                size_t start = 0;
                // The lines are walked by '\n'. Looping while start <= size also measures a last
                // line that has no feed. For example, "ab\ncd" gives the ranges [0,2) and [3,5),
                // then start becomes 6 and the loop ends.
                while (start <= wrapped.size()) {
                    size_t end = wrapped.find('\n', start);
                    if (end == std::string::npos)
                        end = wrapped.size();
                    const char* line = wrapped.data() + start;
                    const float lineWidth = font->CalcTextSizeA(size, FLT_MAX, 0.0f, line, wrapped.data() + end).x;
                    // Lines of at most four bytes are exempt, which is room for one UTF-8
                    // character of up to four bytes.
                    if (end - start > 4 && lineWidth > width) {
                        // Only a single character wider than the line may overrun.
                        ADD_FAILURE() << code << " " << key << " at " << width << ": "
                                      << std::string(line, wrapped.data() + end);
                    }
                    // The break counts as inside a word when the bytes on both sides of the '\n'
                    // are ASCII letters or digits. The bounds keep end - 1 and end + 1 inside the
                    // string, and end < size leaves out the last line.
                    const bool brokenInWord = end < wrapped.size() && end > 0 && end + 1 < wrapped.size() &&
                                              std::isalnum(static_cast<unsigned char>(wrapped[end - 1])) &&
                                              std::isalnum(static_cast<unsigned char>(wrapped[end + 1]));
                    if (brokenInWord) {
                        // A break at a space drops the space: split only when
                        // the two halves stand together in the text.
                        size_t wordStart = end;
                        while (wordStart > 0 && std::isalnum(static_cast<unsigned char>(wrapped[wordStart - 1])))
                            --wordStart;
                        size_t wordEnd = end + 1;
                        while (wordEnd < wrapped.size() && std::isalnum(static_cast<unsigned char>(wrapped[wordEnd])))
                            ++wordEnd;
                        const std::string joined = wrapped.substr(wordStart, end - wordStart) +
                                                   wrapped.substr(end + 1, wordEnd - end - 1);
                        // A split only passes when the first half fills its line from the start,
                        // meaning the word alone was too wide. "MI\nDI" following other text on
                        // the same line fails because wordStart != start.
                        if (text.find(joined) != std::string::npos) {
                            EXPECT_EQ(wordStart, start) << code << " " << key << " at " << width << " splits a word: "
                                                    << std::string(line, wrapped.data() + end);
                        }
                    }
                    start = end + 1;
                }
            }
        }
    }
}
