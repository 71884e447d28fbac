// The routing window in headless frames: title and route marks, rows and
// their counts, filters, duplicate/remove/move, inline rename, warnings and
// the activity lamp.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "model/preset_name.h"
#include "model/route_list.h"
#include "route_window_fixture.h"
#include "ui/editors/routing_window.h"
#include "ui/icons.h"
#include "ui/imgui_compat.h"
#include "ui/main_window_state.h"
#include "ui_harness/ui_harness.h"

namespace {

// Draws only the routing window, given the document's current hash, in every frame; the fixture's
// wide, tall viewport keeps every control on screen.
class RoutingWindowTest : public RouteWindowTest {
protected:
    void SetUp() override
    {
        RouteWindowTest::SetUp();
        // The title and route marks tests show that a "*" appears once this hash differs from the
        // saved one.
        ui.draw = [] { DrawRoutingWindow(HashRoutesDocument()); };
    }
    std::vector<Route>& Routes() { return GetRoutesDocument().routes; }
    void Click(const std::string& id, size_t n = 0)
    {
        // Clicks the centre of the n-th item with that id's "/face" part, then steps one frame so
        // the click's effect is applied before the checks.
        ui.Click(ProbeCentre(id + "/face", n));
        ui.Step();
    }
    // Tall and wide: without a locale the headers are long keys.
    UiHarness ui{UiHarnessOptions{ImVec2(1920, 1400)}};
};

// As narrow as the routing window's minimum width.
class NarrowRoutingWindowTest : public RouteWindowTest {
protected:
    void SetUp() override
    {
        RouteWindowTest::SetUp();
        ui.draw = [] { DrawRoutingWindow(HashRoutesDocument()); };
    }
    UiHarness ui{UiHarnessOptions{ImVec2(300, 700)}};
};

bool EndsWith(const std::string& text, const std::string& end)
{
    // An empty end always matches, and text shorter than end never does.
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

} // namespace

TEST_F(RoutingWindowTest, TitleAndRouteMarksFollowTheSavedHashes)
{
    Routes().push_back(MakeTestRoute(1, "Keys"));
    // Marking the routes saved now means the window starts without any "*".
    GetRoutesDocument().savedHash = MarkRoutesSaved();
    ui.Step(2);
    const ProbeItem* window = FindProbeItem("###routing");
    ASSERT_NE(window, nullptr);
    // The "###routing" part keeps the window's id fixed, so the title text can gain a "*" without
    // the window becoming a new one.
    EXPECT_TRUE(EndsWith(window->label, "window.routing###routing")) << window->label;
    EXPECT_EQ(ProbeLabels("##route_display_name"), (std::vector<std::string>{"Keys"}));

    Click("routing.add_route_label##add_route");
    ASSERT_EQ(Routes().size(), 2u);
    EXPECT_EQ(Routes()[1].name, "routing.new_route_name");
    EXPECT_TRUE(Routes()[1].enabled);
    ui.Step();
    EXPECT_TRUE(EndsWith(FindProbeItem("###routing")->label, "window.routing*###routing"));
    // Only the new route lacks a saved hash, so only its name and the title get the mark.
    EXPECT_EQ(ProbeLabels("##route_display_name"), (std::vector<std::string>{"Keys", "routing.new_route_name*"}))
        << "a route without a saved hash is marked";
}

TEST_F(RoutingWindowTest, CountsWarningsAndTheIdleLamp)
{
    // Gone is made unlike the other two ports and is one of route A's outputs; the warning below
    // is about it.
    MasterPortList = {MakeNamedTestPort(10, PortDirection_Source, "In"),
                      MakeNamedTestPort(20, PortDirection_Destination, "Out"),
                      MakeNamedTestPort(30, PortDirection_Destination, "Gone", false)};
    Route a = MakeTestRoute(1, "A");
    a.inputs = {10};
    a.outputs = {20, 30};
    a.modifiers.resize(2);
    a.modifiers[1].active = false;
    // Three modifiers on input 10 give A's second input badge "3"; its first badge counts one
    // source.
    a.inputModifiers[10].resize(3);
    a.processors.resize(1);
    Route b = MakeTestRoute(2, "B");
    b.inputs = {10};
    b.outputs = {20};
    Routes() = {a, b};
    // Only route 2 gets an engine entry, and publishing copies the runtime state to where the
    // window reads it.
    RouteRuntimeStates()[2].lastActivityMs = 5;
    Midi::PublishRouteUiState();
    ui.Step(2);
    auto badges = [](const char* glyph) { return ProbeLabels(std::string("##badge:") + glyph); };
    using Texts = std::vector<std::string>;
    // Per row: the sources' badge, then the modules' badge of that glyph.
    EXPECT_EQ(badges(IconInput), (Texts{"1", "3", "1", "0"}));
    EXPECT_EQ(badges(IconOutput), (Texts{"2", "0", "1", "0"}));
    // A has two modifiers but one is inactive, so its badge reads 1.
    EXPECT_EQ(badges(IconSliders), (Texts{"1", "0"})) << "only active modifiers";
    EXPECT_EQ(badges(IconProcessors), (Texts{"1", "0"}));
    EXPECT_EQ(badges(IconWarning), (Texts{"routing.unavailable_ports"}))
        << "only the route with an unavailable output warns";
    EXPECT_EQ(ProbeLabels("##activity_indicator/state"), (std::vector<std::string>{"idle", "seen"}))
        << "a route without an engine entry is idle";
}

TEST_F(RoutingWindowTest, DuplicateRemoveAndMoveAcrossAHiddenNeighbour)
{
    Route bass = MakeTestRoute(1, "Bass");
    bass.modifiers.resize(1);
    bass.processors.resize(1);
    Routes() = {bass, MakeTestRoute(2, "Lead"), MakeTestRoute(3, "Pad")};
    ui.Step(2);
    Click("##duplicate_route", 0);
    ASSERT_EQ(Routes().size(), 4u);
    const Route& copy = Routes()[1];
    EXPECT_EQ(copy.name, "routing.duplicate_name") << "no locale: the key";
    // The copy gets fresh route and modifier ids but keeps its processors' ids.
    EXPECT_NE(copy.uniqueId, 1u);
    EXPECT_NE(copy.modifiers[0].uniqueId, bass.modifiers[0].uniqueId);
    EXPECT_EQ(copy.processors[0].uniqueId, bass.processors[0].uniqueId);
    EXPECT_EQ(Routes()[2].name, "Lead");

    // Row 1 is the copy, so removing it brings Lead back to index 1.
    Click("##remove_route", 1);
    ASSERT_EQ(Routes().size(), 3u);
    EXPECT_EQ(Routes()[1].name, "Lead");

    // The first row's move-up button does nothing; the last row's move-down neither.
    Click("##move_route_up", 0);
    Click("##move_route_down", 2);
    EXPECT_EQ(Routes()[0].name, "Bass");
    EXPECT_EQ(Routes()[2].name, "Pad");

    // Hidden by the filter, Lead still takes part in the move.
    Routes()[1].enabled = false;
    GetEditorState().showEnabledRoutesOnly = true;
    ui.Step();
    // Lead is hidden, and both shown names carry "*" because the routes were never marked saved.
    EXPECT_EQ(ProbeLabels("##route_display_name"), (std::vector<std::string>{"Bass*", "Pad*"}));
    // Pad is shown in row 1 but sits at index 2, so moving it up swaps it with the hidden Lead,
    // not with Bass.
    Click("##move_route_up", 1);
    EXPECT_EQ(Routes()[0].name, "Bass");
    EXPECT_EQ(Routes()[1].name, "Pad");
    EXPECT_EQ(Routes()[2].name, "Lead");
}

TEST_F(RoutingWindowTest, FilterTextAndEnableSwitch)
{
    Routes() = {MakeTestRoute(1, "xaby"), MakeTestRoute(2, "Drums")};
    ui.Step(2);
    ui.Click(ProbeCentre("##routes_filter"));
    // "AB" finds "xaby", so the filter ignores case, and Drums is hidden.
    ui.TypeText("AB");
    ui.Step(2);
    EXPECT_EQ(ProbeLabels("##route_display_name"), (std::vector<std::string>{"xaby*"}));
    // With only xaby shown, the one enable switch is route 1's, and Drums stays enabled.
    ui.Click(ProbeCentre("##enabled"));
    ui.Step();
    EXPECT_FALSE(Routes()[0].enabled);
    EXPECT_TRUE(Routes()[1].enabled);
    Click("##edit_route");
    EXPECT_TRUE(GetRouteUiState(1).configurationVisible);
}

TEST_F(RoutingWindowTest, InlineRenameCommitsOrCancels)
{
    Routes() = {MakeTestRoute(1, "Keys"), MakeTestRoute(2, "Drums")};
    ui.Step(2);
    auto startRename = [&](size_t row) {
        ui.DoubleClick(ProbeCentre("##route_display_name", row));
        ui.Step(2);
        ASSERT_NE(FindProbeItem("##route_name"), nullptr);
    };
    struct Case {
        const char* what;
        std::function<void()> finish;
        const char* expected;
    };
    const Case cases[] = {
        {"Enter commits", [&] { ui.PressNamedKey(ImGuiKey_Enter); }, "Keys Lower"},
        {"Escape cancels", [&] { ui.PressNamedKey(ImGuiKey_Escape); }, "Keys"},
        {"a click elsewhere commits", [&] { ui.Click(ImVec2(1270, 790)); }, "Keys Lower"},
        {"Tab commits", [&] { ui.PressNamedKey(ImGuiKey_Tab); }, "Keys Lower"},
    };
    for (const Case& c : cases) {
        Routes()[0].name = "Keys";
        ui.Step(30); // past the double-click time of the last case's clicks
        startRename(0);
        // Ctrl+A selects the whole name, so typing replaces it instead of adding to it.
        ui.PressNamedKey(ImGuiKey_A, UiMods{.ctrl = true});
        ui.TypeText("Keys Lower");
        ui.Step();
        c.finish();
        ui.Step(2);
        EXPECT_EQ(Routes()[0].name, c.expected) << c.what;
        // After every outcome the id goes back to ~0, the value this test expects when no rename
        // is open.
        EXPECT_EQ(RoutingWindow().renamingRouteId, ~uint64_t{0}) << c.what;
        EXPECT_EQ(Routes()[1].name, "Drums");
    }
}

TEST_F(RoutingWindowTest, InitializeEmptiesTheListAndShowsTheCallout)
{
    ui.Step(2);
    // Initializing an empty list leaves it empty.
    Click("routing.initialize_label##initialize_routes");
    EXPECT_TRUE(Routes().empty());
    Routes() = {MakeTestRoute(1, "A"), MakeTestRoute(2, "B")};
    ui.Step();
    Click("routing.initialize_label##initialize_routes");
    EXPECT_TRUE(Routes().empty());
    ui.Step();
    EXPECT_TRUE(ProbeItems("##route_display_name").empty());
    // With no routes, the rows give way to a callout.
    EXPECT_NE(FindProbeItem("##callout:routing.no_routes_available"), nullptr);
}


TEST_F(RoutingWindowTest, SaveButtonSavesTheRoutesUnderTheDefaultName)
{
    Routes() = {MakeTestRoute(1, "Keys")};
    // With an empty name buffer, the save popup proposes the default name.
    MainWindow().routesPresetNameBuffer[0] = '\0';
    ui.Step(2);
    Click("routing.save_preset_label##save_routes_preset");
    ui.Step();
    ASSERT_NE(FindProbeItem("##preset_name"), nullptr);
    EXPECT_EQ(FindProbeItem("##preset_name")->label, Tr("routing.default_preset_name"));
    ui.Click(ProbeCentre("##preset_save_button"));
    ui.Step();
    const std::filesystem::path saved =
        PresetsFolder() / (std::string(Tr("routing.default_preset_name")) + ".routes.json");
    EXPECT_TRUE(std::filesystem::exists(saved));
    EXPECT_EQ(FindProbeItem("##preset_name"), nullptr) << "the popup closes after saving";
    std::filesystem::remove(saved); // the data folder is shared by this process's tests
}

TEST_F(NarrowRoutingWindowTest, EachRowKeepsItsSwitchAndEditButtonAndCutsTheName)
{
    const std::string longName = "Strings Layer Left Hand Split1";
    GetRoutesDocument().routes = {MakeTestRoute(1, longName), MakeTestRoute(2, "Bass")};
    GetRoutesDocument().savedHash = MarkRoutesSaved();
    ui.Step(3);
    ImVec2 min, max;
    ASSERT_TRUE(FindWindowRect("###routing", min, max));
    // The window's width stays within the 300-pixel viewport.
    EXPECT_LE(max.x - min.x, 300.0f);
    for (const char* control : {"##enabled", "##edit_route/face"}) {
        int rows = 0;
        for (const ProbeItem& item : Probe().items)
            if (item.id == control) {
                ++rows;
                // Each switch and edit button ends inside the window's right edge, so the name is
                // what gets cut.
                EXPECT_LE(item.max.x, max.x) << control << " inside the window";
            }
        EXPECT_EQ(rows, 2) << control << " on every row";
    }
    EXPECT_EQ(ProbeLabels("##route_display_name"), (std::vector<std::string>{longName, "Bass"}));
    // The long name is drawn cut, whole in its tooltip.
    ui.MoveMouse(ProbeCentre("##route_display_name", 0));
    ui.Step(2);
    const auto first = std::find_if(Probe().items.begin(), Probe().items.end(),
                                    [](const ProbeItem& item) { return item.id == "##route_display_name"; });
    ASSERT_NE(first, Probe().items.end());
    // The tooltip begins with the full name and a line break, so more text may follow on the lines
    // below.
    EXPECT_EQ(first->tooltip.rfind(longName + "\n", 0), 0u) << first->tooltip;
}
