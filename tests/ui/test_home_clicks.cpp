// Clicks among the homes as a musician makes them, at 1024x900 with every
// window of the Windows menu and a route's editors open (the left home's
// windows are tabs): a window dragged out of its home stays in front of the
// tiles and the tab strips whatever is clicked, in every frame; a tab is
// taken at the first click while a text field has the keyboard (the routing
// filter, a Lua script), and its window shows in the frame that took the
// click.
#include <imgui.h>

#include <cstdio>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "model/editor_state.h"
#include "model/modifier.h"
#include "model/routes_document.h"
#include "ui/home_layout.h"
#include "ui/imgui_compat.h"
#include "ui/main_window.h"
#include "ui_harness/ui_harness.h"

#include "layout_scene.h"
#include "main_window_reset.h"

namespace {

// The laid-out windows of the scene and the tab strips.
const char* const kLaidOut[] = {"###midi_ports", "###routing",       "###onscreen_keyboard", "###global_scale",
                                "###visualizer", "###vst_plugins",   "###remote_control",    "###log",
                                "###settings",   "###route_config_11", "###modifier_editor_11", "##home_tabs_left",
                                "##home_tabs_right", "##home_tabs_bottom"};

class HomeClicks : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetMainWindowState();
        Route route;
        route.uniqueId = 11;
        route.name = "Strings";
        Modifier lua;
        lua.type = ModifierType::Lua;
        lua.luaScript = "return event";
        route.modifiers = {lua};
        ShowRoutesBetweenTwoPorts({route});
        // Every window but the modifier preview.
        for (const SceneWindow& w : kSceneWindows)
            SetSceneWindowShown(w, w.routeFlag != &RouteEditorUiState::modifierPreviewVisible);
        ui.draw = [] { DrawUi(); };
        ui.Step(8);
    }
    void TearDown() override { ResetMainWindowState(); }

    // The tab of a window in its home's strip: its probe id, or empty.
    static std::string TabOf(std::string_view windowId)
    {
        for (const HomeTabStrip& strip : CurrentHomeTabStrips())
            for (const HomeTab& tab : strip.tabs)
                if (std::string_view(tab.windowName).ends_with(windowId)) {
                    char probeId[40];
                    std::snprintf(probeId, sizeof probeId, "##home_tab_%08X", tab.windowId);
                    return probeId;
                }
        return {};
    }

    // A press and a release at `at`, each its own frame, with `check` after
    // each of them (the mouse was moved there a frame before).
    template <typename Check>
    void ClickChecking(ImVec2 at, Check check)
    {
        ImGuiIO& io = ImGui::GetIO();
        ui.MoveMouse(at);
        io.MouseDown[0] = true;
        ui.Step();
        check("the press");
        io.MouseDown[0] = false;
        ui.Step();
        check("the release");
    }

    // The window scrolled until the item's middle shows.
    void ScrollIntoView(const char* window, const char* item)
    {
        ImVec2 min;
        ImVec2 max;
        ASSERT_TRUE(FindWindowRect(window, min, max));
        for (int i = 0; i < 40; ++i) {
            const ProbeItem* found = FindProbeItem(item);
            ASSERT_NE(found, nullptr) << item;
            if ((found->min.y + found->max.y) / 2.0f < max.y - 8.0f)
                return;
            // Over the window's bottom, where its scrolling content is.
            ui.Wheel(ImVec2((min.x + max.x) / 2.0f, max.y - 12.0f), -3.0f);
        }
        FAIL() << item << " cannot be scrolled into view";
    }

    UiHarness ui{UiHarnessOptions{ImVec2(1024.0f, 900.0f)}};
};

// A point inside the window, away from the rectangle given.
ImVec2 PointInsideAwayFrom(const char* name, ImVec2 awayMin, ImVec2 awayMax)
{
    ImVec2 min;
    ImVec2 max;
    EXPECT_TRUE(FindWindowRect(name, min, max)) << name;
    for (float y = min.y + 40.0f; y < max.y - 4.0f; y += 8.0f)
        for (float x = min.x + 8.0f; x < max.x - 8.0f; x += 8.0f)
            if (x < awayMin.x || x > awayMax.x || y < awayMin.y || y > awayMax.y)
                return ImVec2(x, y);
    ADD_FAILURE() << name << " lies wholly under the dragged window";
    return min;
}

TEST_F(HomeClicks, AWindowDraggedOutStaysInFrontWhateverIsClicked)
{
    const char* const dragged = "###midi_ports";
    // A program window so small that every window is a tab of one home,
    // as large as the program window.
    ImGui::GetIO().DisplaySize = ImVec2(800.0f, 760.0f);
    ui.Step(4);
    // Shown first where its home made it a tab.
    for (const HomeTabStrip& strip : CurrentHomeTabStrips())
        for (const HomeTab& tab : strip.tabs)
            if (std::string_view(tab.windowName).ends_with(dragged))
                ChooseHomeTab(tab.windowId);
    ui.Step(2);
    ImVec2 min;
    ImVec2 max;
    ASSERT_TRUE(FindWindowRect(dragged, min, max));
    const ImVec2 homeSize(max.x - min.x, max.y - min.y);
    // By its title bar, near its right end, over Routing.
    const ImVec2 to(420.0f, 260.0f);
    ui.Drag(ImVec2(max.x - 200.0f, min.y + 8.0f), to, 6);
    ui.Step(3);
    ASSERT_TRUE(WindowPlacedByHand(dragged));
    // As large as the program window, it could not move there: it leaves
    // smaller than its home, still held by its title bar, so the windows it
    // left show beside it.
    ASSERT_TRUE(FindWindowRect(dragged, min, max));
    EXPECT_LT(max.x - min.x, 0.7f * homeSize.x);
    EXPECT_LT(max.y - min.y, 0.7f * homeSize.y);
    EXPECT_TRUE(to.x > min.x && to.x < max.x && to.y > min.y && to.y < min.y + ImGui::GetFrameHeight() + 8.0f)
        << "the pointer at " << to.x << "," << to.y << " is off the title bar of " << min.x << "," << min.y << " "
        << max.x << "," << max.y;

    const auto inFront = [&](const std::string& what) {
        return [&, what](const char* when) {
            const int order = WindowDisplayOrder(dragged);
            for (const char* other : kLaidOut)
                if (std::string_view(other) != dragged && WindowShown(other)) {
                    EXPECT_GT(order, WindowDisplayOrder(other))
                        << other << " in front after " << when << " on " << what;
                }
        };
    };
    ClickChecking(PointInsideAwayFrom("###routing", min, max), inFront("Routing"));
    ClickChecking(PointInsideAwayFrom("###onscreen_keyboard", min, max), inFront("the keyboard"));
    ImVec2 tab;
    ASSERT_TRUE(ui.ItemCentre(TabOf("###log"), tab));
    ClickChecking(tab, inFront("a tab"));
    ClickChecking(PointInsideAwayFrom("###log", min, max), inFront("the chosen tab's window"));
}

TEST_F(HomeClicks, ATabIsTakenAtTheFirstClickWhateverHasTheKeyboard)
{
    struct Field {
        const char* window; // the tab that holds the text field
        const char* field;
    };
    for (const Field f : {Field{"###routing", "##routes_filter"}, Field{"###modifier_editor_11", "##lua_script"}}) {
        for (const char* other : {"###log", "###settings", "###route_config_11"}) {
            SCOPED_TRACE(std::string(f.field) + " active, then a click on the tab of " + other);
            ImVec2 at;
            ASSERT_TRUE(ui.ItemCentre(TabOf(f.window), at));
            ui.Click(at);
            ui.Step(2);
            ASSERT_TRUE(WindowShown(f.window));
            ScrollIntoView(f.window, f.field);
            ASSERT_TRUE(ui.ClickItem(f.field));
            ui.Step();
            ASSERT_TRUE(ImGui::IsAnyItemActive()) << "the text field has the keyboard";
            ASSERT_TRUE(ui.ItemCentre(TabOf(other), at));
            ClickChecking(at, [&](const char* when) {
                EXPECT_TRUE(WindowShown(other)) << "after " << when;
                EXPECT_FALSE(WindowShown(f.window)) << "after " << when;
            });
        }
    }
}

} // namespace
