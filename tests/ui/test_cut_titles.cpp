// A window title too long for its window is cut before the help icon with an
// ellipsis, and nothing of the cut text shows anywhere in the title bar: not
// under the help icon, not between it and the collapse arrow. Checked on the
// pixels of a real window, in English and Japanese; the screenshots are kept
// in <build>/screenshots/CutTitle_*.png.
#include <imgui.h>

#include <string>

#include <gtest/gtest.h>

#include "support/english_texts.h"

#include "ui/badges.h"
#include "ui/imgui_compat.h"
#include "ui/theme.h"
#include "ui/ui_probe.h"
#include "ui_harness/ui_window.h"

namespace {

TEST(CutTitle, NothingOfTheCutTextShowsInTheTitleBar)
{
    struct Case {
        const char* language;
        const char* name; // about 95 characters, as a route renamed at length
    };
    const Case cases[] = {
        {"en-US", "Strings layer for the left hand split with a soft curve and the cc and ec pedals of the "
                  "upper key"},
        {"ja-JP", "左手のストリングス・レイヤー、柔らかなベロシティ・カーブとサステイン・ペダルの設定、"
                  "上鍵盤のスプリットと音色の切り替え、ccとecのペダルの割り当て、"
                  "右手のピアノとパッドのレイヤーの全ての設定を含む長い名前のルート"},
    };
    // The Japanese name bakes CJK glyphs on a real window.
    CountLeaks(false);
    struct CountAgain {
        ~CountAgain() { CountLeaks(true); }
    } countAgain;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        const LanguageScope language(c.language);
        RealWindow window;
        if (!window.Open(640, 400))
            GTEST_SKIP() << window.skipReason;
        const std::string title = std::string("Route (") + c.name + ")###cut_title";
        const float width = 315.0f;
        bool open = true;
        const auto draw = [&] {
            NoteTextGlyphs(c.name);
            ImGui::SetNextWindowPos(ImVec2(20, 20));
            ImGui::SetNextWindowSize(ImVec2(width, 200));
            ImGui::Begin(title.c_str(), &open);
            WindowHelpIcon("window.route_configuration_help");
            ImGui::End();
        };
        for (int i = 0; i < 3; ++i)
            window.Frame(draw); // the fonts for the name are baked between frames
        Probe().enabled = true;
        Probe().items.clear();
        const ScreenshotInfo shot = window.Screenshot(std::string("CutTitle_") + c.language, draw);
        ASSERT_TRUE(shot.written);
        const ProbeItem* help = FindProbeItem("##help");
        const ProbeItem* shown = FindProbeItem("##window_title###cut_title");
        ASSERT_NE(help, nullptr);
        ASSERT_NE(shown, nullptr);
        EXPECT_NE(shown->label.find("\xE2\x80\xA6"), std::string::npos) << "cut with an ellipsis: " << shown->label;

        // The title bar right of the ellipsis, up to the collapse arrow (the
        // first of the two buttons at its right end), outside the help icon:
        // only the title bar's own colour.
        const ImGuiStyle& style = ImGui::GetStyle();
        const float font = ImGui::GetFontSize();
        const int top = int(help->min.y);
        const int bottom = int(help->max.y);
        const int arrow = int(20.0f + width - style.FramePadding.x - 2.0f * font);
        const unsigned background = shot.Pixel(int(help->min.x) - 2, (top + bottom) / 2);
        int stray = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = int(shown->max.x) + 1; x < arrow; ++x)
                if ((x < int(help->min.x) || x > int(help->max.x)) && shot.Pixel(x, y) != background)
                    ++stray;
        EXPECT_EQ(stray, 0) << "pixels of the cut text between the ellipsis and the collapse arrow, " << shot.path;
        Probe().enabled = false;
    }
}

} // namespace
