// A real window under a private X server (Xvfb; SDL's offscreen driver when
// there is none): a frame of the program's widgets is drawn with OpenGL and
// read back; the screenshot is kept in <build>/screenshots/<test>.png.
#include <dlfcn.h>
#include <imgui.h>
#include <link.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "ui_harness/ui_window.h"

// Mesa keeps allocations for the life of its driver modules and SDL unloads
// them at SDL_Quit, so their leak reports cannot be told apart: suppressed by
// library, for this whole test program.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:swrast_dri.so\nleak:libEGL_mesa.so\nleak:libGLX_mesa.so\nleak:libglapi.so\nleak:libLLVM\n"
           "leak:libgallium\nleak:libEGL.so\nleak:libGL.so\nleak:libGLdispatch.so\nleak:libX11.so\n"
           "leak:libxcb\nleak:libdrm\n";
}

namespace {

// Libraries loaded so far stay loaded, so leak reports can name them.
void KeepLoadedLibrariesLoaded()
{
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            if (info->dlpi_name && *info->dlpi_name)
                dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
}

std::string TestName()
{
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::string(info->test_suite_name()) + "." + info->name();
}

TEST(RealWindow, AFrameOfWidgetsIsDrawnAndKept)
{
    RealWindow window;
    if (!window.Open(640, 400))
        GTEST_SKIP() << window.skipReason;
    KeepLoadedLibrariesLoaded();
    auto draw = [] {
        ImGui::SetNextWindowPos(ImVec2(20, 20));
        ImGui::SetNextWindowSize(ImVec2(400, 300));
        ImGui::Begin("Widgets###widgets");
        ImGui::TextUnformatted("Grand piano");
        static bool on = true;
        ImGui::Checkbox("Enabled", &on);
        ImGui::Button("Play");
        ImGui::End();
    };
    window.Frame(draw); // fonts and textures settle on the first frames
    window.Frame(draw);
    ScreenshotInfo shot = window.Screenshot(TestName(), draw);
    KeepLoadedLibrariesLoaded();
    ASSERT_TRUE(shot.written) << shot.path;
    EXPECT_TRUE(std::filesystem::exists(shot.path));
    EXPECT_EQ(shot.width, 640);
    EXPECT_EQ(shot.height, 400);
    EXPECT_GT(shot.distinctColours, 8) << "the frame is blank (" << window.videoDriver << ")";
    EXPECT_EQ(shot.Pixel(5, 5), 0x000000u) << "outside the window: the cleared background";
    EXPECT_NE(shot.Pixel(200, 200), 0x000000u) << "inside the window: its background";
}

} // namespace
