// What each tool and editor window tells the layout it needs: its toolbar or
// picker and its first rows or plot, measured as drawn, so the minimum grows
// with a larger scale; and as narrow as it says it can be, every control it
// has in full view. The figures are kept in <build>/window_minimums.txt.
#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/curve_modifier.h"
#include "support/english_texts.h"
#include "support/keep_libraries_loaded.h"
#include "support/temp_home.h"

#include "core/app_info.h"
#include "engine/remote_control.h"
#include "model/editor_state.h"
#include "model/preset_library.h"
#include "model/preset_name.h"
#include "model/vst_instance_registry.h"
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

// Frames of the whole UI with the plug-ins the test gave, not those of the
// (empty) instances folder.
void DrawUiWithTheTestsPlugins()
{
    GetVstInstanceRegistry().lastPollMs = static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
    DrawUi();
}

// The windows whose controls sit beside a text that can be cut: each drawn
// alone, as narrow as the layout makes it, shows every control it
// draws (its switches, buttons, knobs and pickers) whole and in view, without
// scrolling sideways; only the texts beside them are cut.
TEST_F(WindowMinimums, AsNarrowAsTheyCanBeEveryControlIsInFullView)
{
    struct Case {
        const char* window;
        const char* control; // one control each row of its list has
        int least;           // how many of it show at least
    };
    const Case cases[] = {
        {"###midi_ports", "##checkbox_ 1", 1}, {"###routing", "##edit_route", 2},
        {"###vst_plugins", "##edit_vst_route", 2}, {"###remote_control", "##remove_mapping", 2},
        {"###settings", "##hide_on_startup", 1},
    };
    std::ofstream figures(std::filesystem::path(ScreenshotDirectory()).parent_path() / "window_narrowest.txt");
    for (const char* language : {"en-US", "de-DE", "ja-JP"}) {
        const LanguageScope texts(language);
        RealWindow window;
        if (!window.Open(1280, 800))
            GTEST_SKIP() << window.skipReason;
        KeepLoadedLibrariesLoaded();
        Probe().enabled = true;
        SetUpSixRoutes();
        GetEditorState().routingVisible = false;
        GetEditorState().portsVisible = false;
        GetEditorState().keyboardVisible = false;
        std::filesystem::create_directories(PresetsFolder());
        std::ofstream(PresetsFolder() / "Verse With A Long Name.routes.json") << R"({"routes": []})";
        GetRemoteControlConfig().mappings = {{1, "Verse With A Long Name"}, {2, "Verse With A Long Name"}};
        VstInstance plugin;
        plugin.instanceId = "a";
        plugin.version = kAppVersion;
        plugin.name = "Router On The Strings Bus";
        plugin.hostName = "Live";
        VstInstance older = plugin;
        older.instanceId = "b";
        older.version = "0.1";
        GetVstInstanceRegistry().instances = {plugin, older};
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(language) + " " + c.window);
            SetSceneWindowShown(SceneWindowWithId(c.window), true);
            window.Resize(1280, 800);
            for (int i = 0; i < 6; ++i)
                window.Frame(DrawUiWithTheTestsPlugins);
            // As narrow as the layout makes it: what it measured, at least its usual minimum.
            const int narrowest = static_cast<int>(std::ceil(
                std::max(MeasuredHomeMinimum(c.window).width, WindowMinimumSize(std::string(c.window).substr(3)).width)));
            window.Resize(narrowest, 800);
            for (int i = 0; i < 6; ++i)
                window.Frame(DrawUiWithTheTestsPlugins);
            Probe().items.clear();
            window.Frame(DrawUiWithTheTestsPlugins);
            ImVec2 min, max;
            ASSERT_TRUE(FindWindowRect(c.window, min, max));
            EXPECT_LE(WindowReachableRight(c.window), max.x + 0.5f) << "no sideways scrolling";
            // The window's items come after its title, before the tab strips.
            bool inWindow = false;
            int controls = 0, rows = 0;
            for (const ProbeItem& item : Probe().items) {
                if (item.id.rfind("##window_title", 0) == 0 || item.id.rfind("##home_tab", 0) == 0 ||
                    item.id == "##TarnwickStatusBar")
                    inWindow = item.id == std::string("##window_title") + c.window;
                if (!inWindow || item.imguiId == 0 || item.max.y < min.y || item.min.y > max.y)
                    continue;
                ++controls;
                rows += item.id == c.control;
                EXPECT_GE(item.min.x, std::max(item.clipMin.x, min.x) - 0.5f) << item.id << " cut on the left";
                EXPECT_LE(item.max.x, std::min(item.clipMax.x, max.x) + 0.5f) << item.id << " cut on the right";
            }
            EXPECT_GE(rows, c.least) << c.control;
            figures << language << " " << c.window << " " << narrowest << " px, " << controls << " controls\n";
            SetSceneWindowShown(SceneWindowWithId(c.window), false);
        }
    }
}

} // namespace
