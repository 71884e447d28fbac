// The default layout in a real window: at 1000x640, 1280x800 and 1920x1080,
// and after the program window grows from the first size to the last, the
// default windows fill their regions without covering each other. And the
// Open Routes dialog with a name too long for it. The screenshots are kept in
// <build>/screenshots/.
#include <imgui.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/english_texts.h"
#include "support/keep_libraries_loaded.h"
#include "support/temp_home.h"
#include "support/test_ports.h"

#include "engine/route_runtime_state.h"
#include "model/editor_state.h"
#include "model/port.h"
#include "model/preset_library.h"
#include "model/routes_document.h"
#include "ui/imgui_compat.h"
#include "ui/labels.h"
#include "ui/main_menu.h"
#include "ui/main_window.h"
#include "ui/main_window_state.h"
#include "ui/ui_probe.h"
#include "ui_harness/ui_window.h"

namespace {

// The windows a musician has open after building a first route.
const char* const kWindows[] = {"###routing", "###route_config_11", "###midi_ports", "###onscreen_keyboard"};

void OpenFirstRoute()
{
    MasterPortList = {MakeNamedTestPort(1, PortDirection_Source, "Virtual Raw MIDI 1-0"),
                      MakeNamedTestPort(2, PortDirection_Destination, "Midi Through Port-0")};
    Route route;
    route.uniqueId = 11;
    route.name = "Keys to Synth";
    route.inputs = {1};
    route.outputs = {2};
    GetRoutesDocument().routes = {route};
    GetEditorState() = EditorState{};
    GetRouteUiState(11).configurationVisible = true;
    MainWindow() = MainWindowState{};
    RouteRuntimeStates().clear();
    Midi::PublishRouteUiState();
}

struct Rect {
    ImVec2 min;
    ImVec2 max;
};

std::vector<Rect> WindowRects()
{
    std::vector<Rect> rects;
    for (const char* name : kWindows) {
        Rect r;
        EXPECT_TRUE(FindWindowRect(name, r.min, r.max)) << name;
        rects.push_back(r);
    }
    return rects;
}

// No two windows overlap (so no title bar is covered), and each lies inside
// the work area above the status bar.
void ExpectTiled(const std::vector<Rect>& rects, ImVec2 size, const std::string& when)
{
    ImVec2 workMin;
    ImVec2 workMax;
    CurrentWorkRect(workMin, workMax);
    const float bottom = size.y - ImGui::GetFrameHeight();
    for (size_t i = 0; i < rects.size(); ++i) {
        EXPECT_GE(rects[i].min.x, 0.0f) << kWindows[i] << " " << when;
        EXPECT_GE(rects[i].min.y, workMin.y - 0.5f) << kWindows[i] << " " << when;
        EXPECT_LE(rects[i].max.x, size.x + 0.5f) << kWindows[i] << " " << when;
        EXPECT_LE(rects[i].max.y, bottom + 0.5f) << kWindows[i] << " " << when;
        for (size_t j = 0; j < i; ++j) {
            const bool apart = rects[i].min.x >= rects[j].max.x - 0.5f || rects[j].min.x >= rects[i].max.x - 0.5f ||
                               rects[i].min.y >= rects[j].max.y - 0.5f || rects[j].min.y >= rects[i].max.y - 0.5f;
            EXPECT_TRUE(apart) << kWindows[i] << " overlaps " << kWindows[j] << " " << when;
        }
    }
}

TEST(LayoutScreenshots, DefaultWindowsFillTheirRegionsAtEverySizeAndFollowAResize)
{
    const ImVec2 sizes[] = {ImVec2(1000, 640), ImVec2(1280, 800), ImVec2(1920, 1080)};
    std::vector<Rect> fresh;
    for (const ImVec2& size : sizes) {
        RealWindow window;
        if (!window.Open(int(size.x), int(size.y)))
            GTEST_SKIP() << window.skipReason;
        KeepLoadedLibrariesLoaded();
        const EnglishTexts english;
        OpenFirstRoute();
        for (int i = 0; i < 4; ++i) // fonts, textures and tiles settle
            window.Frame(DrawUi);
        const std::string name = "Layout_" + std::to_string(int(size.x)) + "x" + std::to_string(int(size.y));
        const ScreenshotInfo shot = window.Screenshot(name, DrawUi);
        EXPECT_TRUE(shot.written) << shot.path;
        EXPECT_GT(shot.distinctColours, 20);
        fresh = WindowRects();
        ExpectTiled(fresh, size, name);
    }

    // One run that starts small and is maximised: the same layout as a fresh
    // start at the large size.
    RealWindow window;
    if (!window.Open(1920, 1080))
        GTEST_SKIP() << window.skipReason;
    const EnglishTexts english;
    OpenFirstRoute();
    window.Resize(1000, 640);
    for (int i = 0; i < 4; ++i)
        window.Frame(DrawUi);
    ASSERT_EQ(ImGui::GetIO().DisplaySize.x, 1000.0f);
    window.Resize(1920, 1080);
    for (int i = 0; i < 4; ++i)
        window.Frame(DrawUi);
    const ScreenshotInfo shot = window.Screenshot("Layout_1000x640_resized_to_1920x1080", DrawUi);
    EXPECT_TRUE(shot.written) << shot.path;
    const std::vector<Rect> resized = WindowRects();
    ExpectTiled(resized, ImVec2(1920, 1080), "after the resize");
    for (size_t i = 0; i < resized.size(); ++i) {
        EXPECT_NEAR(resized[i].min.x, fresh[i].min.x, 1.0f) << kWindows[i];
        EXPECT_NEAR(resized[i].min.y, fresh[i].min.y, 1.0f) << kWindows[i];
        EXPECT_NEAR(resized[i].max.x, fresh[i].max.x, 1.0f) << kWindows[i];
        EXPECT_NEAR(resized[i].max.y, fresh[i].max.y, 1.0f) << kWindows[i];
    }
}

class OpenRoutesScreenshot : public TempHome {};

TEST_F(OpenRoutesScreenshot, ALongNameEndsInAnEllipsis)
{
    const std::string longName = "Sunday service with the brass section, the choir and the organ, second half";
    const std::filesystem::path presets = DataDir() / "presets";
    std::filesystem::create_directories(presets);
    for (const std::string& name : {longName, std::string("Rehearsal")})
        WriteFile(presets / (name + ".routes.json"),
                  R"({"metadata":{"group":"Church","icon":"moon","color":[0.4,0.7,1]},"routes":[]})");
    RealWindow window;
    if (!window.Open(1280, 800))
        GTEST_SKIP() << window.skipReason;
    KeepLoadedLibrariesLoaded();
    const EnglishTexts english;
    OpenFirstRoute();
    GetPresetLibrary() = PresetLibrary{};
    Probe().enabled = true;
    ASSERT_TRUE(RunMainMenuItem(0, 2)); // File > Open Routes
    for (int i = 0; i < 4; ++i)
        window.Frame(DrawUi);
    Probe().items.clear();
    const ScreenshotInfo shot = window.Screenshot("OpenRoutes_LongNameCut", DrawUi);
    EXPECT_TRUE(shot.written) << shot.path;
    std::string shown;
    for (const ProbeItem& item : Probe().items)
        if (item.id.rfind("##preset_row_text_", 0) == 0 && item.label != "Rehearsal")
            shown = item.label;
    const std::string ellipsis = kEllipsis;
    ASSERT_GT(shown.size(), ellipsis.size());
    EXPECT_EQ(shown.substr(shown.size() - ellipsis.size()), ellipsis) << shown;
    Probe().enabled = false;
    MainWindow() = MainWindowState{};
}

} // namespace
