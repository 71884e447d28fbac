// What each tool and editor window tells the layout it needs: its toolbar or
// picker and its first rows or plot, measured as drawn, so the minimum grows
// with a larger scale. The figures are kept in <build>/window_minimums.txt.
#include <imgui.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/curve_modifier.h"
#include "support/english_texts.h"
#include "support/keep_libraries_loaded.h"
#include "support/temp_home.h"

#include "model/editor_state.h"
#include "ui/home_layout.h"
#include "ui/main_window.h"
#include "ui/rules/home_layout.h"
#include "ui_harness/ui_window.h"

#include "layout_scene.h"

namespace {

const char* const kWindows[] = {"###vst_plugins",      "###remote_control",    "###visualizer",
                                "###global_scale",     "###route_config_11",   "###modifier_editor_11",
                                "###modifier_preview_11"};

// The height each window asks for when it is the only one open.
std::vector<float> MeasuredHeights(RealWindow& window)
{
    std::vector<float> heights;
    for (const char* id : kWindows) {
        for (const char* other : kWindows)
            SetSceneWindowShown(SceneWindowWithId(other), false);
        SetSceneWindowShown(SceneWindowWithId(id), true);
        for (int i = 0; i < 6; ++i)
            window.Frame(DrawUi);
        heights.push_back(MeasuredHomeMinimum(id).height);
    }
    for (const char* id : kWindows)
        SetSceneWindowShown(SceneWindowWithId(id), false);
    return heights;
}

class WindowMinimums : public TempHome {};

TEST_F(WindowMinimums, GrowWithTheScale)
{
    struct Case {
        const char* language;
        float scale;
    };
    // The languages for the figures; the scale makes every line taller.
    const Case cases[] = {{"en-US", 1.0f}, {"de-DE", 1.0f}, {"ja-JP", 1.0f}, {"en-US", 1.5f}};
    std::vector<std::vector<float>> heights;
    for (const Case& c : cases) {
        const LanguageScope texts(c.language);
        RealWindow window;
        if (!window.Open(1280, 800, c.scale))
            GTEST_SKIP() << window.skipReason;
        KeepLoadedLibrariesLoaded();
        Route route;
        route.uniqueId = 11;
        route.name = "Strings";
        route.modifiers = {CurveModifier(CurveType::Power, 0.4)};
        ShowRoutesBetweenTwoPorts({route});
        GetEditorState().routingVisible = false;
        GetEditorState().portsVisible = false;
        GetEditorState().keyboardVisible = false;
        heights.push_back(MeasuredHeights(window));
    }

    std::ofstream figures(std::filesystem::path(ScreenshotDirectory()).parent_path() / "window_minimums.txt");
    figures << "window                  table";
    for (const Case& c : cases)
        figures << "  " << c.language << "@" << c.scale;
    figures << "\n";
    for (size_t i = 0; i < std::size(kWindows); ++i) {
        const std::string name = kWindows[i];
        figures << name << std::string(24 - std::min<size_t>(name.size(), 23), ' ')
                << WindowMinimumSize(name.substr(3)).height;
        for (const std::vector<float>& h : heights)
            figures << "  " << h[i];
        figures << "\n";
        EXPECT_GT(heights[0][i], 0.0f) << name << " tells its need";
        EXPECT_GT(heights[3][i], heights[0][i]) << name << " grows with the scale";
    }
}

} // namespace
