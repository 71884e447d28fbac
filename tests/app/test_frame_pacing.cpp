// When the shown window draws: after input until Dear ImGui has settled, for
// changes of what it shows and for frames the widgets ask for, never faster
// than ~60 a second nor more than a third of the time for frames no input
// asked for; otherwise the loop waits, at most a pump interval at a time.
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "app/frame_pacing.h"
#include "app/shown_changes.h"
#include "core/log.h"
#include "engine/monitor_events.h"
#include "engine/remote_control.h"
#include "engine/route_runtime_state.h"
#include "model/routes_document.h"
#include "support/temp_home.h"
#include "ui/frame_requests.h"

namespace {

constexpr uint64_t kNever = std::numeric_limits<uint64_t>::max();

// Draws at `now` when a frame is due, taking `cost` ms, with `requested` as
// what the widgets asked for; returns whether it drew.
bool Pass(FramePacing& pacing, uint64_t now, uint64_t cost = 5, uint64_t requested = kNoFrameWanted)
{
    if (NextFrameDueMs(pacing, now) > now)
        return false;
    NoteFrameDrawn(pacing, now, now + cost, requested);
    return true;
}

TEST(FramePacing, InputIsFollowedFrameAfterFrameUntilTheGuiSettles)
{
    FramePacing pacing;
    // The first frames after start: at least three, and for a quarter second.
    uint64_t t = 1000;
    int drawn = 0;
    for (; Pass(pacing, t); t += 16)
        ++drawn;
    EXPECT_GE(drawn, kSettleFrames);
    EXPECT_GE(t, 1000 + kSettleMs);
    EXPECT_EQ(NextFrameDueMs(pacing, t), kNever) << "then nothing is wanted";
    EXPECT_EQ(IdleWaitMs(pacing, t), kPumpIntervalMs) << "the loop waits a pump interval";

    // A click long after: three frames at least even when they are slow.
    t += 60'000;
    NoteInput(pacing, t);
    for (int frame = 0; frame < kSettleFrames; ++frame, t += 400)
        EXPECT_TRUE(Pass(pacing, t, 400)) << frame;
    EXPECT_FALSE(Pass(pacing, t));
}

TEST(FramePacing, UnaskedFramesAreLimitedToSixtyASecondAndAThirdOfTheTime)
{
    struct Case {
        const char* what;
        uint64_t cost;         // ms the last frame took
        uint64_t requested;    // what its widgets asked for (ms after its start; kNoFrameWanted = none)
        bool shownChange;      // another thread changed what the window shows
        uint64_t dueAfterStart; // when the next frame is due, ms after the last frame's start
        bool activityChange = false; // an indicator the engine moves changed
    };
    const Case cases[] = {
        {"nothing asked for", 5, kNoFrameWanted, false, kNever},
        {"a shown change after a quick frame", 5, kNoFrameWanted, true, kUnaskedFrameMs},
        {"a shown change after a slow frame", 100, kNoFrameWanted, true, 300},
        {"an animation after a quick frame", 5, 0, false, kUnaskedFrameMs},
        {"an animation after a slow frame", 40, 0, false, 120},
        {"a timer further ahead", 5, 700, false, 700},
        {"a timer and a shown change", 5, 700, true, kUnaskedFrameMs},
        {"activity after a quick frame: ~30 a second", 5, kNoFrameWanted, false, kActivityFrameMs, true},
        {"activity after a slow frame", 100, kNoFrameWanted, false, 300, true},
        {"activity and a sooner timer", 5, 20, false, 20, true},
        {"activity and a shown change", 5, kNoFrameWanted, true, kUnaskedFrameMs, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FramePacing pacing;
        pacing.settleFrames = 0;
        pacing.settleUntilMs = 1;
        const uint64_t start = 10'000;
        NoteFrameDrawn(pacing, start, start + c.cost,
                       c.requested == kNoFrameWanted ? kNoFrameWanted : start + c.requested);
        if (c.shownChange)
            NoteShownChange(pacing);
        if (c.activityChange)
            NoteActivityChange(pacing);
        const uint64_t due = NextFrameDueMs(pacing, start + c.cost);
        EXPECT_EQ(due, c.dueAfterStart == kNever ? kNever : start + c.dueAfterStart);
        EXPECT_LE(IdleWaitMs(pacing, start + c.cost), kPumpIntervalMs);
        if (due != kNever) {
            EXPECT_FALSE(Pass(pacing, due - 1));
            EXPECT_TRUE(Pass(pacing, due));
            EXPECT_EQ(NextFrameDueMs(pacing, due + 5), kNever) << "a drawn frame answers the request";
        }
    }
}

TEST(FrameRequests, TheEarliestRequestWinsAndIsTakenOnce)
{
    TakeRequestedFrameMs();
    EXPECT_EQ(TakeRequestedFrameMs(), kNoFrameWanted);
    RequestFrameAt(5000);
    RequestFrameAt(3000);
    RequestFrameAt(4000);
    EXPECT_EQ(TakeRequestedFrameMs(), 3000u);
    EXPECT_EQ(TakeRequestedFrameMs(), kNoFrameWanted);

    RequestFramesDuringFlash(1000, 500, 1499);
    EXPECT_EQ(TakeRequestedFrameMs(), 1499 + kActivityFrameMs) << "a flash fading: at the activity rate";
    RequestFramesDuringFlash(1000, 500, 1500);
    RequestFramesDuringFlash(0, 500, 100);
    EXPECT_EQ(TakeRequestedFrameMs(), kNoFrameWanted) << "over, or never started";

    RequestFrameForPendingUndo(2000);
    RequestFrameForPendingUndo(0);
    EXPECT_EQ(TakeRequestedFrameMs(), 3001u) << "when the edit has lasted long enough to be recorded";
}

// What other threads leave for the window wakes it, and is only looked at:
// the pump still finds it there.
class ShownChanges : public TempHome {};

TEST_F(ShownChanges, WaitingEventsAndChangedValuesAreSeenWithoutTakingThem)
{
    while (LogQueue().TryPop()) {
    }
    ASSERT_EQ(UiEventsWaiting(), NoUiEventsWaiting);

    struct Source {
        const char* what;
        void (*leave)();
        void (*take)();
        WaitingUiEvents kind;
    };
    const Source sources[] = {
        {"a monitor event", [] { NoteMonitorQueue().TryPush(NoteMonitorEvent{}); },
         [] { ASSERT_TRUE(NoteMonitorQueue().TryPop()); }, ActivityWaiting},
        {"a controller event", [] { ControlChangeMonitorQueue().TryPush(ControlChangeMonitorEvent{}); },
         [] { ASSERT_TRUE(ControlChangeMonitorQueue().TryPop()); }, ActivityWaiting},
        {"a log record", [] { LogDebug("from another thread"); }, [] { ASSERT_TRUE(LogQueue().TryPop()); },
         UiEventsToShowNow},
        {"a remote Program Change", [] { PendingRemoteProgram.store(5); }, [] { PendingRemoteProgram.store(-1); },
         UiEventsToShowNow},
        {"drops to report", [] { MonitorDroppedCount.store(3); }, [] { MonitorDroppedCount.store(0); },
         UiEventsToShowNow},
    };
    for (const Source& source : sources) {
        SCOPED_TRACE(source.what);
        source.leave();
        EXPECT_EQ(UiEventsWaiting(), source.kind);
        EXPECT_EQ(UiEventsWaiting(), source.kind) << "still there for the pump";
        source.take();
        EXPECT_EQ(UiEventsWaiting(), NoUiEventsWaiting);
    }

    std::atomic<uint16_t>& bpm = GetRoutesDocument().internalClockBpm;
    const uint16_t saved = bpm.load();
    const uint64_t before = ShownStateSignature();
    EXPECT_EQ(ShownStateSignature(), before) << "nothing changed";
    bpm.store(saved == 140 ? 141 : 140); // a tempo caught from a clock
    EXPECT_NE(ShownStateSignature(), before);
    bpm.store(saved);
    EXPECT_EQ(ShownStateSignature(), before);
}

// A beat ticking and notes flowing cost frames only for the routes whose
// indicators the last frame drew, and only for the indicators drawn: one +12
// route with the internal clock running kept the shown window busy though
// nothing on screen showed its beat.
TEST_F(ShownChanges, RouteIndicatorsCountOnlyWhenTheirRouteShowsThem)
{
    RouteRuntimeStates().clear();
    auto set = [](uint64_t route, uint64_t activityMs, uint64_t beatMs, uint64_t portMs) {
        RouteRuntimeState& state = RouteRuntimeStates()[route];
        state.lastActivityMs = activityMs;
        state.quarterStartMs = beatMs;
        state.outputActivity[7] = portMs;
        Midi::PublishRouteUiState();
    };
    set(1, 0, 0, 0);
    set(2, 0, 0, 0);
    const uint64_t shownBefore = ShownStateSignature();
    struct Case {
        const char* what;
        std::vector<ShownRouteIndicators> shown;
        uint64_t activityMs, beatMs, portMs; // route 1's, after the change
        bool seen;
    };
    const Case cases[] = {
        {"no route on screen", {}, 900, 500, 900, false},
        {"the lamp of route 1, its beat moving", {{1, RouteIndicatorActivity}}, 0, 500, 0, false},
        {"the lamp of route 1, a message through it", {{1, RouteIndicatorActivity}}, 900, 0, 0, true},
        {"the lamp of route 2 only", {{2, RouteIndicatorActivity}}, 900, 500, 900, false},
        {"the beat of route 1", {{1, RouteIndicatorBeat}}, 0, 500, 0, true},
        {"the ports of route 1", {{1, RouteIndicatorPorts}}, 0, 0, 900, true},
        {"every indicator of route 1, nothing moving", {{1, 7}}, 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        set(1, 0, 0, 0);
        const uint64_t before = ShownRouteIndicatorsSignature(c.shown);
        set(1, c.activityMs, c.beatMs, c.portMs);
        EXPECT_EQ(ShownRouteIndicatorsSignature(c.shown) != before, c.seen) << c.what;
    }
    EXPECT_EQ(ShownStateSignature(), shownBefore) << "the rest of the window does not follow the routes";
    RouteRuntimeStates().clear();
    Midi::PublishRouteUiState();
}

} // namespace
