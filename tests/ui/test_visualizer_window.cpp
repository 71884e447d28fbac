// The visualizer window: what it shows for all routes, one route or none,
// the marker fade, the filters, the reset, and a real frame.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/localisation.h"
#include "engine/engine_time.h"
#include "model/editor_state.h"
#include "model/routes_document.h"
#include "model/velocity_statistics.h"
#include "support/english_texts.h"
#include "support/keep_libraries_loaded.h"
#include "ui/rules/recent_monitor_events.h"
#include "ui/tools/visualizer_window.h"
#include "ui/ui_probe.h"
#include "ui_harness/ui_harness.h"
#include "ui_harness/ui_window.h"

namespace {

// The engine clock is pinned to this time through FixedNow, so every event age below is exact: an
// event built with an age of 499 ms is 499 ms old when drawn.
constexpr uint64_t kNow = 100000;

uint64_t FixedNow()
{
    return kNow;
}

// The event's time is kNow minus ageMs in unsigned arithmetic, so an age above kNow wraps around
// instead of going negative.
NoteMonitorEvent Sent(uint64_t route, double before, double after, uint64_t ageMs)
{
    NoteMonitorEvent e;
    e.note = 60;
    e.noteBefore = 60;
    e.noteOn = true;
    e.outputSide = true;
    e.routeId = route;
    e.velocityBefore = before;
    e.velocity = after;
    e.timeMs = kNow - ageMs;
    return e;
}

// The real pump's rules on one event: counted, and kept as recent.
void Feed(const NoteMonitorEvent& e)
{
    CountNoteVelocities(SessionVelocityStatistics(), e.routeId, e.velocityBefore, e.velocity);
    KeepRecentMonitorEvents({e}, {}, {}, kNow);
}

std::string Shown(const char* probeId)
{
    const ProbeItem* item = FindProbeItem(probeId);
    // A missing item yields a placeholder label, so a failed EXPECT_EQ reports it rather than
    // dereferencing null.
    return item ? item->label : "(not drawn)";
}

class VisualizerWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved = CurrentTranslations();
        LoadLocale("en-US");
        Midi::SetEngineClockForTesting(&FixedNow);
        // The state is cleared before each test as well as after it, so nothing left by another
        // test is counted here.
        Clear();
        GetEditorState().visualizerVisible = true;
        // Route 11 receives the notes in these tests; route 12 stays without any, as the empty
        // case.
        for (uint64_t id : {11, 12}) {
            Route route{};
            route.uniqueId = id;
            route.name = "Route " + std::to_string(id);
            GetRoutesDocument().routes.push_back(route);
        }
    }
    void TearDown() override
    {
        Clear();
        Midi::SetEngineClockForTesting(nullptr);
        ReplaceTranslations(saved);
    }
    static void Clear()
    {
        GetEditorState() = EditorState{};
        GetRoutesDocument().routes.clear();
        ResetVelocityStatistics(SessionVelocityStatistics());
        ClearRecentMonitorEvents();
        KeyboardDisplayNotes().clear();
    }
    TranslationMap saved;
};

TEST_F(VisualizerWindowTest, ShowsAllRoutesOneRouteOrNone)
{
    // Ten old notes plus three recent ones make 13 notes. Only the ages 100 and 499 ms are under
    // 500 ms, so two markers show. The modified velocities 15, 25, …, 105 and 70 fall into 11
    // bins.
    for (int v = 10; v <= 100; v += 10)
        Feed(Sent(11, v, v + 5, 2000)); // counted, too old for a marker
    Feed(Sent(11, 64, 70, 100));
    Feed(Sent(11, 64, 70, 499));
    Feed(Sent(11, 64, 70, 500));
    UiHarness ui;
    ui.draw = [] { DrawVisualizerWindow(); };
    ui.Step(2);
    EXPECT_EQ(Shown("##visualizer_samples"), "Notes: 13");
    EXPECT_EQ(Shown("##visualizer_events"), "13");
    EXPECT_EQ(Shown("##visualizer_markers"), "2") << "the notes of the last 499 ms, modified only by default";
    EXPECT_EQ(Shown("##visualizer_modified_plot"), "11") << "bars of bins with notes";

    GetEditorState().visualizerRouteUniqueId = 12; // a route without notes
    ui.Step();
    EXPECT_EQ(Shown("##visualizer_samples"), "Notes: 0");
    EXPECT_EQ(Shown("##visualizer_average_modified"), "Average: 0.0");
    EXPECT_EQ(Shown("##visualizer_events"), "0");
    EXPECT_EQ(Shown("##visualizer_markers"), "0");
    EXPECT_EQ(Shown("##visualizer_unmodified_plot"), "0");

    GetEditorState().visualizerRouteUniqueId = kStatisticsNoRoute;
    ui.Step();
    EXPECT_EQ(Shown("##visualizer_samples"), "Notes: 0");
    EXPECT_EQ(Shown("##visualizer_events"), "0");
    EXPECT_EQ(GetEditorState().visualizerRouteUniqueId, kStatisticsNoRoute);

    GetEditorState().visualizerRouteUniqueId = 11;
    ui.Step();
    EXPECT_EQ(Shown("##visualizer_samples"), "Notes: 13");

    // Deleting the chosen route shows all routes again.
    GetEditorState().visualizerRouteUniqueId = 12;
    // Removing route 12 while it is chosen makes the window fall back to kStatisticsAllRoutes on
    // the next frame.
    GetRoutesDocument().routes.pop_back();
    ui.Step();
    EXPECT_EQ(GetEditorState().visualizerRouteUniqueId, kStatisticsAllRoutes);
}

TEST_F(VisualizerWindowTest, TrimmedMeansOfTenNotes)
{
    // The unmodified velocities 10 to 100 average 55.0, and every modified velocity is 100, so the
    // modified average is 100.0.
    for (int v = 10; v <= 100; v += 10)
        Feed(Sent(11, v, 100, 2000));
    UiHarness ui;
    ui.draw = [] { DrawVisualizerWindow(); };
    ui.Step(2);
    EXPECT_EQ(Shown("##visualizer_average_unmodified"), "Average: 55.0");
    EXPECT_EQ(Shown("##visualizer_average_modified"), "Average: 100.0");
}

TEST_F(VisualizerWindowTest, FiltersHideMarkersOnlyAndResetEmptiesEverything)
{
    Feed(Sent(11, 30, 90, 100));
    AftertouchMonitorEvent pressure;
    pressure.timeMs = kNow;
    ControlChangeMonitorEvent controller;
    controller.timeMs = kNow;
    KeepRecentMonitorEvents({}, {pressure}, {controller}, kNow);
    UiHarness ui;
    ui.draw = [] { DrawVisualizerWindow(); };
    GetEditorState().showUnmodifiedEvents = true;
    ui.Step(2);
    EXPECT_EQ(Shown("##visualizer_markers"), "2");
    // With both filters off the markers go, yet the one note is still counted as a sample and an
    // event: the filters act on markers only.
    GetEditorState().showUnmodifiedEvents = false;
    GetEditorState().showModifiedEvents = false;
    ui.Step();
    EXPECT_EQ(Shown("##visualizer_markers"), "0");
    EXPECT_EQ(Shown("##visualizer_samples"), "Notes: 1");
    EXPECT_EQ(Shown("##visualizer_events"), "1");

    // The reset button is found by its translated label, which relies on the en-US locale loaded
    // in SetUp.
    ASSERT_TRUE(ui.ClickItem(std::string(Tr("keyboard.reset_label")) + "/face"));
    ui.Step();
    EXPECT_EQ(Shown("##visualizer_samples"), "Notes: 0");
    EXPECT_EQ(Shown("##visualizer_unmodified_plot"), "0");
    // Reset empties the recent events of all three kinds and the session's velocity statistics,
    // not only what is drawn.
    EXPECT_TRUE(RecentNoteEvents().empty());
    EXPECT_TRUE(RecentAftertouchEvents().empty());
    EXPECT_TRUE(RecentControlChangeEvents().empty());
    EXPECT_TRUE(SessionVelocityStatistics().routes.empty());
}

TEST_F(VisualizerWindowTest, ClosedWindowDrawsNothing)
{
    GetEditorState().visualizerVisible = false;
    UiHarness ui;
    ui.draw = [] { DrawVisualizerWindow(); };
    ui.Step();
    EXPECT_FALSE(UiHarness::WindowExists("###visualizer"));
    EXPECT_EQ(FindProbeItem("##visualizer_samples"), nullptr);
}

TEST(VisualizerGeometry, MarkersFadeOutWithinHalfASecond)
{
    // An alpha exists from 0 up to 499 ms and none from 500 ms, the same split that decided the
    // marker count in the first test.
    EXPECT_EQ(VisualizerMarkerAlpha(0), 1.0f);
    EXPECT_NEAR(*VisualizerMarkerAlpha(250), 0.5f, 1e-6);
    ASSERT_TRUE(VisualizerMarkerAlpha(499).has_value());
    EXPECT_GT(*VisualizerMarkerAlpha(499), 0.0f);
    EXPECT_LT(*VisualizerMarkerAlpha(499), 0.001f) << "almost transparent";
    EXPECT_FALSE(VisualizerMarkerAlpha(500).has_value());
}

TEST(VisualizerGeometry, BarsShareTheWidthAndScale)
{
    // One note in a plot scaled to at least 127: 1/127 of the plot height.
    HistogramBar bar = VisualizerHistogramBar(0, 1.0f, 127.0f, 100.0f, 1280.0f, 500.0f, 80.0f);
    // With 128 bins across 1280 px each bin is 10 px wide; bin 0 spans 100 to 110 and keeps a 1 px
    // gap on each side, hence 101 to 109.
    EXPECT_NEAR(bar.max.y - bar.min.y, 80.0f / 127.0f, 1e-4);
    EXPECT_FLOAT_EQ(bar.min.x, 101.0f) << "a bin 10 px wide keeps a 1 px gap";
    EXPECT_FLOAT_EQ(bar.max.x, 109.0f);
    // Here each bin is 1 px wide: bin 127 spans 127 to 128 and keeps its middle 0.6 px. A count
    // equal to the scale fills the whole 80 px up to y 0.
    bar = VisualizerHistogramBar(127, 300.0f, 300.0f, 0.0f, 128.0f, 80.0f, 80.0f);
    EXPECT_FLOAT_EQ(bar.min.y, 0.0f);
    EXPECT_FLOAT_EQ(bar.min.x, 127.2f) << "a bin 1 px wide keeps a fifth of it";
    EXPECT_FLOAT_EQ(bar.max.x, 127.8f);
}

TEST(VisualizerWindowReal, ARealFrameShowsThePlots)
{
    EnglishTexts english;
    RealWindow window;
    // Without a real window, for example on a machine with no display, the test is skipped rather
    // than failed.
    if (!window.Open(1100, 800))
        GTEST_SKIP() << window.skipReason;
    KeepLoadedLibrariesLoaded();
    Midi::SetEngineClockForTesting(&FixedNow);
    GetEditorState().visualizerVisible = true;
    for (int i = 0; i < 200; ++i) {
        // The before velocities spread over 20 to 109 through (i*37) % 90, the after ones are
        // capped at 127, and the ages run 0 to 597 ms, so only some notes still show a marker.
        const double before = 20 + (i * 37) % 90;
        Feed(Sent(5, before, std::min(127.0, 10 + before * 1.2), static_cast<uint64_t>(i * 3)));
    }
    bool placed = false;
    auto draw = [&] {
        // ImGui moves a window by name only once it exists, so the window is placed only after the
        // first frame has created it.
        if (placed) {
            ImGui::SetWindowPos("###visualizer", ImVec2(0, 0));
            ImGui::SetWindowSize("###visualizer", ImVec2(1100, 800));
        }
        DrawVisualizerWindow();
        placed = true;
    };
    window.Frame(draw);
    window.Frame(draw);
    const ScreenshotInfo shot = window.Screenshot("VisualizerWindowReal.ARealFrameShowsThePlots", draw);
    KeepLoadedLibrariesLoaded();
    // The state is reset before the assertions, because a failing ASSERT_TRUE returns from the
    // test and would skip any cleanup placed after it.
    Midi::SetEngineClockForTesting(nullptr);
    GetEditorState() = EditorState{};
    ResetVelocityStatistics(SessionVelocityStatistics());
    ClearRecentMonitorEvents();
    ASSERT_TRUE(shot.written) << shot.path;
    // More than 20 distinct colours in the screenshot is taken as evidence that the plots were
    // drawn, not just an empty window.
    EXPECT_GT(shot.distinctColours, 20);
}

} // namespace
