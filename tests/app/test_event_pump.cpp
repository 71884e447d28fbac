/*
 * Checks how monitor events become the window's lists. FeedNoteMonitorEvents and FeedMonitorEvents
 * take a batch of events and the current time in ms. From these they update the keyboard display
 * notes, the recent-event lists, the velocity histograms and the calibration capture. All of that
 * is process-wide state, which the EventPump fixture clears around each test. ProcessUiEvents
 * drains the note, aftertouch and controller queues into the same lists and applies a pending
 * remote Program Change, and ReportMonitorDrops turns the shared drop counter into a single log
 * WARNING.
 */
#include <chrono>

#include <gtest/gtest.h>

#include "app/event_pump.h"
#include "core/log.h"
#include "engine/remote_control.h"
#include "model/routes_document.h"
#include "model/routes_file.h"
#include "support/temp_home.h"
#include "ui/main_window.h"
#include "ui/main_window_state.h"
#include "ui_harness/ui_harness.h"

namespace {


// Builds an output-side note event for `route`. A negative `before`, the default -1, copies
// `velocity`, so the unmodified and modified histograms see the same value unless a test asks
// otherwise.
NoteMonitorEvent Out(uint8_t note, bool on, double velocity, uint64_t route, uint64_t timeMs = 1000,
                     double before = -1)
{
    NoteMonitorEvent e;
    e.note = note;
    e.noteOn = on;
    e.velocity = velocity;
    // -0.0 is not less than zero, so an explicit -0.0 is kept as the before-velocity rather than
    // replaced by `velocity`.
    e.velocityBefore = before < 0 ? velocity : before;
    e.outputSide = true;
    e.routeId = route;
    e.timeMs = timeMs;
    return e;
}

// Builds an input-side note-on keyed by port instead of route, always stamped at 1000 ms; routeId
// keeps its default.
NoteMonitorEvent In(uint8_t note, double velocity, uint64_t port)
{
    NoteMonitorEvent e;
    e.note = note;
    e.noteOn = true;
    e.velocity = velocity;
    e.outputSide = false;
    e.portKey = port;
    e.timeMs = 1000;
    return e;
}

// Reset runs in both SetUp and TearDown, so no test sees or leaves behind the shared lists,
// histograms, calibration state, drop counter or log records.
class EventPump : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    static void Reset()
    {
        ClearRecentMonitorEvents();
        KeyboardDisplayNotes().clear();
        ResetVelocityStatistics(SessionVelocityStatistics());
        ResetCalibration(CalibrationAssistant());
        MonitorDroppedCount.store(0);
        // Empties the shared log queue, so the drop-report test sees only the record it causes.
        while (LogQueue().TryPop()) {
        }
    }
};

TEST_F(EventPump, NoteOnAndOffInOneFrameShowReleased)
{
    // The event times (1000) differ from the batch time (5000). The release time is expected to
    // come from the batch, and the velocity of the note-on is kept after release.
    FeedNoteMonitorEvents({Out(60, true, 90, 7), Out(60, false, 0, 7)}, 5000);
    ASSERT_EQ(KeyboardDisplayNotes().size(), 1u);
    const KeyboardDisplayNote& n = KeyboardDisplayNotes()[0];
    EXPECT_FALSE(n.held);
    EXPECT_EQ(n.releaseTimeMs, 5000u);
    EXPECT_EQ(n.velocity, 90);

    // Visible for half a second, then gone.
    FeedNoteMonitorEvents({}, 5499);
    // 5499 is 499 ms after the release and still shown; at 5500 the 500 ms have passed and the
    // entry is removed.
    EXPECT_EQ(KeyboardDisplayNotes().size(), 1u);
    FeedNoteMonitorEvents({}, 5500);
    EXPECT_TRUE(KeyboardDisplayNotes().empty());
}

TEST_F(EventPump, OneEntryPerNoteAndRoute)
{
    // Entries are keyed by note and route: the two route-1 strikes of note 64 share one entry
    // holding the later velocity 50, route 2 gets a second entry, and the order follows first
    // appearance.
    FeedNoteMonitorEvents({Out(64, true, 40, 1), Out(64, true, 100, 2), Out(64, true, 50, 1)}, 1000);
    ASSERT_EQ(KeyboardDisplayNotes().size(), 2u);
    EXPECT_EQ(KeyboardDisplayNotes()[0].velocity, 50) << "a repeated note-on updates its entry";
    EXPECT_EQ(KeyboardDisplayNotes()[1].velocity, 100);

    // A note-off releases only its own route's entry, and a re-struck note keeps
    // its old release time while held again.
    FeedNoteMonitorEvents({Out(64, false, 0, 2)}, 1200);
    EXPECT_FALSE(KeyboardDisplayNotes()[1].held);
    FeedNoteMonitorEvents({Out(64, true, 70, 2)}, 1300);
    EXPECT_TRUE(KeyboardDisplayNotes()[1].held);
    // The re-strike leaves releaseTimeMs at 1200 from the earlier note-off while held is true
    // again.
    EXPECT_EQ(KeyboardDisplayNotes()[1].releaseTimeMs, 1200u);
    EXPECT_EQ(KeyboardDisplayNotes()[1].velocity, 70);
}

TEST_F(EventPump, InputNoteOnsCountOnlyForTheCapturingCalibration)
{
    // Two note-ons on port 42 (velocities 80 and 81.7), one on port 43 and one output note-on, fed
    // three times under different assistant states.
    std::vector<NoteMonitorEvent> batch = {In(60, 80, 42), In(61, 81.7, 42), In(62, 90, 43), Out(63, true, 70, 1)};
    FeedNoteMonitorEvents(batch, 1000);
    // With the assistant inactive nothing is captured, while the output note still reaches the
    // display, the recent list and the modified histogram.
    EXPECT_EQ(CalibrationAssistant().capture.count, 0u) << "assistant closed";
    EXPECT_EQ(KeyboardDisplayNotes().size(), 1u) << "input notes never reach the keyboard display";
    EXPECT_EQ(RecentNoteEvents().size(), 1u);
    EXPECT_EQ(SessionVelocityStatistics().allRoutes.modified.count, 1u);

    // The assistant listens on port 42 but is still in its introduction, so input notes are
    // ignored.
    CalibrationAssistant().active = true;
    CalibrationAssistant().stage = CalibrationStage::Introduction;
    CalibrationAssistant().inputPortId = 42;
    FeedNoteMonitorEvents(batch, 1000);
    EXPECT_EQ(CalibrationAssistant().capture.count, 0u) << "not capturing yet";

    CalibrationAssistant().stage = CalibrationStage::Capturing;
    FeedNoteMonitorEvents(batch, 1000);
    // Only the two port-42 notes count. 81.7 lands in bin 81, not 82, so capture velocities are
    // truncated.
    EXPECT_EQ(CalibrationAssistant().capture.count, 2u);
    EXPECT_EQ(CalibrationAssistant().capture.bins[80], 1.0f);
    EXPECT_EQ(CalibrationAssistant().capture.bins[81], 1.0f);
}

TEST_F(EventPump, HistogramsCountOutputNoteOnsGloballyAndPerRoute)
{
    // Three output note-ons and one note-off. The note-off is not counted, giving counts of 3.
    // Modified velocities 100, 200 and 10.9 land in bins 100, 127 and 10, and the
    // before-velocities 64 and 20 fill the unmodified histogram.
    FeedNoteMonitorEvents({Out(60, true, 100, 5, 1000, 64), Out(61, true, 200, 5, 1000, -0.0),
                           Out(62, true, 10.9, 6, 1000, 20), Out(60, false, 0, 5)},
                          1000);
    const RouteVelocityHistograms& global = SessionVelocityStatistics().allRoutes;
    EXPECT_EQ(global.unmodified.count, 3u);
    EXPECT_EQ(global.modified.count, 3u);
    EXPECT_EQ(global.unmodified.bins[64], 1.0f);
    EXPECT_EQ(global.modified.bins[100], 1.0f);
    EXPECT_EQ(global.modified.bins[127], 1.0f) << "clamped";
    EXPECT_EQ(global.modified.bins[10], 1.0f) << "truncated";
    EXPECT_EQ(global.unmodified.bins[20], 1.0f);
    // Per-route histograms exist only for routes that had note-ons: route 5 with two, route 6 with
    // one.
    ASSERT_EQ(SessionVelocityStatistics().routes.size(), 2u);
    EXPECT_EQ(SessionVelocityStatistics().routes[5].modified.count, 2u);
    EXPECT_EQ(SessionVelocityStatistics().routes[6].unmodified.bins[20], 1.0f);
}

TEST_F(EventPump, RecentNoteEventsKeepAboutFiveSeconds)
{
    // At 5999 the note from 1000 is 4999 ms old and kept; the note-off is never added.
    FeedNoteMonitorEvents({Out(60, true, 80, 1, 1000), Out(61, true, 80, 1, 3000), Out(62, true, 80, 1, 9000),
                           Out(63, false, 0, 1, 3000)},
                          5999);
    ASSERT_EQ(RecentNoteEvents().size(), 3u) << "note-offs are not recent events";
    FeedNoteMonitorEvents({}, 6000);
    // At 6000 the 1000 ms note reaches 5000 ms of age and is dropped; the one stamped 9000 lies in
    // the future and stays.
    ASSERT_EQ(RecentNoteEvents().size(), 2u);
    EXPECT_EQ(RecentNoteEvents()[0].note, 61);
    EXPECT_EQ(RecentNoteEvents()[1].note, 62) << "an event stamped later than now stays";
}

TEST_F(EventPump, RecentAftertouchAndControllerEventsKeepAboutFiveSeconds)
{
    AftertouchMonitorEvent oldPressure, newPressure;
    oldPressure.timeMs = 1000;
    newPressure.timeMs = 2000;
    ControlChangeMonitorEvent oldController, newController;
    oldController.timeMs = 1000;
    newController.timeMs = 2000;
    // Aftertouch and controller events follow the same 5000 ms window as notes: the 1000 ms events
    // go at 6000, the 2000 ms ones stay.
    FeedMonitorEvents({}, {oldPressure, newPressure}, {oldController, newController}, 5999);
    EXPECT_EQ(RecentAftertouchEvents().size(), 2u);
    EXPECT_EQ(RecentControlChangeEvents().size(), 2u);
    FeedMonitorEvents({}, {}, {}, 6000);
    ASSERT_EQ(RecentAftertouchEvents().size(), 1u);
    EXPECT_EQ(RecentAftertouchEvents()[0].timeMs, 2000u);
    ASSERT_EQ(RecentControlChangeEvents().size(), 1u);
    ClearRecentMonitorEvents();
    EXPECT_TRUE(RecentAftertouchEvents().empty());
    EXPECT_TRUE(RecentControlChangeEvents().empty());
}

TEST_F(EventPump, DropsAreReportedOncePerCall)
{
    ReportMonitorDrops();
    EXPECT_FALSE(LogQueue().TryPop().has_value());
    // 4097 drops are reported in one WARNING carrying the count; the third call finds nothing left
    // to report.
    MonitorDroppedCount.store(4097);
    ReportMonitorDrops();
    std::optional<LogRecord> record = LogQueue().TryPop();
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->level, WARNING);
    EXPECT_EQ(record->message, "Dropped 4097 events because the lock-free UI event queue is full.");
    ReportMonitorDrops();
    EXPECT_FALSE(LogQueue().TryPop().has_value());
}

// Uses TempHome because the remote-control test writes a routes file; TearDown empties the lists
// ProcessUiEvents fills before TempHome's own teardown runs.
class EventPumpCall : public TempHome {
protected:
    void TearDown() override
    {
        ClearRecentMonitorEvents();
        KeyboardDisplayNotes().clear();
        ResetVelocityStatistics(SessionVelocityStatistics());
        TempHome::TearDown();
    }
};

TEST_F(EventPumpCall, DrainsEveryMonitorQueueIntoTheLists)
{
    // Stamps the events with the current steady-clock time in ms, so the five-second windows
    // tested above still hold them when the pump runs.
    uint64_t now = static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                             std::chrono::steady_clock::now().time_since_epoch())
                                             .count());
    ASSERT_TRUE(NoteMonitorQueue().TryPush(Out(60, true, 99, 3, now)));
    ASSERT_TRUE(NoteMonitorQueue().TryPush(Out(62, true, 50, 3, now)));
    AftertouchMonitorEvent pressure;
    pressure.valueIn = 33;
    pressure.timeMs = now;
    ControlChangeMonitorEvent controller;
    controller.controller = 74;
    controller.timeMs = now;
    ASSERT_TRUE(AftertouchMonitorQueue().TryPush(pressure));
    ASSERT_TRUE(ControlChangeMonitorQueue().TryPush(controller));
    // One call empties all three queues, as the following pops show.
    ProcessUiEvents();
    EXPECT_FALSE(NoteMonitorQueue().TryPop().has_value());
    EXPECT_FALSE(AftertouchMonitorQueue().TryPop().has_value());
    EXPECT_FALSE(ControlChangeMonitorQueue().TryPop().has_value());
    ASSERT_EQ(RecentNoteEvents().size(), 2u);
    EXPECT_EQ(RecentNoteEvents()[1].note, 62);
    ASSERT_EQ(KeyboardDisplayNotes().size(), 2u);
    // The note-on at velocity 99 on route 3 reaches that route's modified histogram.
    EXPECT_EQ(SessionVelocityStatistics().routes[3].modified.bins[99], 1.0f);
    ASSERT_EQ(RecentAftertouchEvents().size(), 1u);
    EXPECT_EQ(RecentAftertouchEvents()[0].valueIn, 33);
    ASSERT_EQ(RecentControlChangeEvents().size(), 1u);
    EXPECT_EQ(RecentControlChangeEvents()[0].controller, 74);
}

} // namespace

// A Program Change on the remote-control port switches the routes preset.
TEST_F(EventPumpCall, RemoteProgramLoadsTheFirstMappedPreset)
{
    // Saves a "Stage" preset with group "Live", then empties the live document and names the
    // current preset "Rehearsal". Program 7 maps to an empty name, "Stage" and "Other"; program 9
    // maps only to "Gone", which has no file.
    RoutesDocument& document = GetRoutesDocument();
    Route route;
    route.name = "Stage";
    document.routes = {route};
    document.metadata.group = "Live";
    ASSERT_TRUE(SaveRoutesFile("Stage"));
    document.routes.clear();
    document.metadata = {};
    CopyToNameBuffer(MainWindow().routesPresetNameBuffer, "Rehearsal");
    GetRemoteControlConfig().mappings = {{7, ""}, {7, "Stage"}, {7, "Other"}, {9, "Gone"}};

    PendingRemoteProgram.store(9); // its file is missing: the name stays with the routes playing
    ApplyPendingRemoteProgram();
    EXPECT_STREQ(MainWindow().routesPresetNameBuffer, "Rehearsal");

    PendingRemoteProgram.store(3); // no mapping: nothing happens
    ApplyPendingRemoteProgram();
    EXPECT_TRUE(document.routes.empty());
    // The pending program is consumed (back to -1) even when no mapping matches.
    EXPECT_EQ(PendingRemoteProgram.load(), -1);

    PendingRemoteProgram.store(7);
    // The pump applies the pending program as well: the empty mapping for 7 is passed over and
    // "Stage" loads.
    ProcessUiEvents();
    ASSERT_EQ(document.routes.size(), 1u);
    EXPECT_EQ(document.routes[0].name, "Stage");
    EXPECT_EQ(PendingRemoteProgram.load(), -1);
    // A Save now writes to the preset that is playing, not to the one before.
    EXPECT_STREQ(MainWindow().routesPresetNameBuffer, "Stage");
    // The group comes back from the saved file along with the routes.
    EXPECT_EQ(document.metadata.group, "Live");

    // Loaded exactly once: neither the next pump nor a drawn frame loads it again.
    document.routes[0].name = "Edited";
    ProcessUiEvents();
    {
        // Two drawn frames of the full UI must not reload the preset; the renamed route proves it.
        UiHarness ui;
        ui.draw = [] { DrawUi(); };
        ui.Step(2);
    }
    ASSERT_EQ(document.routes.size(), 1u);
    EXPECT_EQ(document.routes[0].name, "Edited");

    // Restores shared state for later tests: an empty document counted as saved, a default
    // remote-control config and an empty preset name.
    document.routes.clear();
    document.metadata = {};
    document.savedHash = MarkRoutesSaved();
    GetRemoteControlConfig() = RemoteControlConfig{};
    MainWindow().routesPresetNameBuffer[0] = '\0';
}
