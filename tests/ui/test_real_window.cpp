// A real window under a private X server (Xvfb; SDL's offscreen driver when
// there is none): a frame of the program's widgets is drawn with OpenGL and
// read back; the screenshot is kept in <build>/screenshots/<test>.png.
#include <imgui.h>

#include <chrono>
#include <filesystem>

#include <gtest/gtest.h>

#include "support/keep_libraries_loaded.h"

#include "core/log.h"
#include "ui/badges.h"
#include "ui/draw_primitives.h"
#include "ui/icons.h"
#include "ui/imgui_compat.h"
#include "ui/labels.h"
#include "ui/theme.h"
#include "ui/toasts.h"
#include "ui_harness/ui_window.h"

// Mesa keeps allocations for the life of its driver modules and SDL unloads
// them at SDL_Quit, so their leak reports cannot be told apart: suppressed by
// library, for this whole test program.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:swrast_dri.so\nleak:libEGL_mesa.so\nleak:libGLX_mesa.so\nleak:libglapi.so\nleak:libLLVM\n"
           "leak:libgallium\nleak:libEGL.so\nleak:libGL.so\nleak:libGLdispatch.so\nleak:libX11.so\n"
           "leak:libxcb\nleak:libdrm\nleak:libdbus-1.so\n";
}

namespace {

std::string TestName()
{
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::string(info->test_suite_name()) + "." + info->name();
}

TEST(RealWindow, AFrameOfWidgetsIsDrawnAndKept)
{
    RealWindow window;
    if (!window.Open(800, 400))
        GTEST_SKIP() << window.skipReason;
    KeepLoadedLibrariesLoaded();
    const int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count();
    ToastList = {{WARNING, "MIDI processing queue is full; MIDI events may be dropped.", now, 0, false}};
    auto draw = [now] {
        ImGui::SetNextWindowPos(ImVec2(20, 20));
        ImGui::SetNextWindowSize(ImVec2(400, 340));
        ImGui::Begin(MakeWindowTitle(IconInfo, "test.widgets", "widgets").c_str());
        WindowHelpIcon("test.help");
        SeparatorTitle("Grand piano \xE2\x86\x92 Out");
        DrawBadge("IN", "3", PaletteColor(ThemeColor_Info), nullptr);
        SameLineWithSpacing();
        DrawBadge("OUT", "12", PaletteColor(ThemeColor_Success), nullptr);
        Callout("test.callout", true, 0.0f);
        static bool on = true;
        ImGui::Checkbox("Enabled", &on);
        TextTruncated("A port name far too long to be shown whole here", nullptr, 200.0f);
        ImDrawList* draw = ImGui::GetWindowDrawList();
        ImVec2 at = ImGui::GetCursorScreenPos();
        DrawVelocityPlotBackground(draw, at, ImVec2(at.x + 120, at.y + 80));
        DrawGradientBar(draw, ImVec2(at.x + 140, at.y), ImVec2(at.x + 160, at.y + 80), PaletteColor(ThemeColor_Accent));
        DrawConnectorCurve(draw, true, ImGui::GetColorU32(PaletteColor(ThemeColor_Accent)), IM_COL32_WHITE,
                           ImVec2(at.x + 180, at.y), ImVec2(at.x + 300, at.y + 80), 1.0f);
        DrawIndicatorDot(draw, true, true, ImGui::GetColorU32(PaletteColor(ThemeColor_Success)), IM_COL32_BLACK,
                         ImVec2(at.x + 330, at.y + 40), 6.0f);
        ImGui::End();
        DrawToastsAt(now); // time stands still: a slow machine never ages the toast
    };
    window.Frame(draw); // fonts and textures settle on the first frames
    window.Frame(draw);
    ScreenshotInfo shot = window.Screenshot(TestName(), draw);
    KeepLoadedLibrariesLoaded();
    ASSERT_TRUE(shot.written) << shot.path;
    EXPECT_TRUE(std::filesystem::exists(shot.path));
    EXPECT_EQ(shot.width, 800);
    EXPECT_EQ(shot.height, 400);
    EXPECT_GT(shot.distinctColours, 8) << "the frame is blank (" << window.videoDriver << ")";
    EXPECT_EQ(shot.Pixel(5, 5), 0x000000u) << "outside the window: the cleared background";
    EXPECT_NE(shot.Pixel(200, 200), 0x000000u) << "inside the window: its background";
    EXPECT_NE(shot.Pixel(600, 60), 0x000000u) << "the toast in the top right corner";
    ToastList.clear();
}

} // namespace
