/*
 * Tests for the internal clock's timer tick: the pulse period derived from the tempo, clamped to
 * 20..300 bpm, and the conversion of times to queue ticks. They also cover how each Tick sends the
 * pulses that fall within a 10 ms look-ahead and returns the wait until the next one. A route's
 * runtime state (clock position, last pulse time, quarter start) must stay consistent through
 * tempo changes, stalls, clock source switches and disabling.
 */
#include <gtest/gtest.h>

#include "model/routes_document.h"
#include "timing_fixture.h"

using namespace timing_test;

TEST(InternalClock, PulsePeriodAndTempoClamp)
{
    // The period is 60000 / (bpm × 24) ms after clamping: 120 bpm gives 20.8333, 10 and 0 are read
    // as 20 (125 ms), and 400 is read as 300 (8.3333 ms).
    struct Case {
        uint16_t bpm;
        double periodMs;
    } cases[] = {{120, 20.8333}, {10, 125.0}, {20, 125.0}, {300, 8.3333}, {400, 8.3333}, {0, 125.0}};
    for (const Case& c : cases)
        EXPECT_NEAR(InternalClockPulsePeriodMs(c.bpm), c.periodMs, 1e-4) << c.bpm;
    // Queue timestamps run at 2 ticks per ms, which every expected timestamp below relies on.
    EXPECT_DOUBLE_EQ(Midi::QueueTicksPerMs(), 2.0);
}

TEST(InternalClock, TimeToQueueTick)
{
    // A tick is 1 plus the rounded distance from the queue start in half-milliseconds, never below
    // 1: 1010 ms is 10 ms after the start, 20 ticks, so 21; 900 ms lies before the start and gives
    // 1.
    Midi::SetQueueStartTime(1000.0);
    EXPECT_EQ(TimeToQueueTick(900.0), 1u);
    EXPECT_EQ(TimeToQueueTick(1000.0), 1u);
    EXPECT_EQ(TimeToQueueTick(1010.0), 21u);
    EXPECT_EQ(TimeToQueueTick(1000.25), 2u); // 0.5 tick rounds away from zero
    // The queue start time is shared state, so it goes back to zero for later tests.
    Midi::SetQueueStartTime(0.0);
}

class TimerTick : public TimingTest {};

TEST_F(TimerTick, FirstTickStartsTheGridAndReturnsTheWaitBeforeTheLookAhead)
{
    Route route = MakeRoute();
    Publish({route});
    // At 120 bpm pulses fall 20.8333 ms apart; the pulse at 1000 goes out at once, and the wait
    // runs until the next pulse minus the look-ahead, 1020.83 − 10 − 1000 ≈ 10.83 ms.
    const double wait = Tick(1000.0);
    EXPECT_NEAR(wait, 1020.8333 - 10.0 - 1000.0, 1e-3);
    RouteRuntimeState& state = Midi::GetRouteRuntimeState(route.uniqueId);
    // Each pulse adds 4 to the position, so a quarter of 24 pulses spans 96.
    EXPECT_EQ(state.clockPosition, 4u); // the pulse at 1000, none at 1020.83
    EXPECT_DOUBLE_EQ(state.lastPulseTime, 1000.0);
    EXPECT_DOUBLE_EQ(state.unitsPerMs, 2.0);
    EXPECT_EQ(state.quarterNoteMs, 500u);

    // The wait never drops below 1 ms.
    EXPECT_DOUBLE_EQ(Tick(1010.5), 1.0);
    // 1010.5 + 10 = 1020.5 is still short of the pulse at 1020.83, so no pulse went out and the
    // computed 0.33 ms wait was raised to 1.
    EXPECT_EQ(state.clockPosition, 4u);
}

TEST_F(TimerTick, TempoOutsideTheRangeIsUsedClamped)
{
    Route route = MakeRoute();
    Publish({route});
    SetInternalClockBpm(10);
    Tick(0.0);
    RouteRuntimeState& state = Midi::GetRouteRuntimeState(route.uniqueId);
    // Clamped to 20 bpm, a quarter lasts 60000 / 20 = 3000 ms.
    EXPECT_EQ(state.quarterNoteMs, 3000u);
    Tick(116.0); // 125 ms period: the second pulse is not due before 115
    EXPECT_EQ(state.clockPosition, 8u);
    EXPECT_EQ(GetRoutesDocument().internalClockBpm.load(), 10); // the stored value stays
}

TEST_F(TimerTick, TempoChangeRestartsTheGridAtTheTick)
{
    Route route = MakeRoute();
    Publish({route});
    Tick(1000.0);
    SetInternalClockBpm(60);
    // The tempo change is seen on this tick: a pulse goes out at 1003 itself rather than on the
    // old grid, and later pulses are spaced from there.
    Tick(1003.0);
    RouteRuntimeState& state = Midi::GetRouteRuntimeState(route.uniqueId);
    EXPECT_EQ(state.clockPosition, 8u);
    EXPECT_DOUBLE_EQ(state.lastPulseTime, 1003.0);
}

TEST_F(TimerTick, StallSendsOneQuarterOfPulsesThenReanchors)
{
    Route route = MakeRoute();
    Publish({route});
    Tick(1000.0);
    RouteRuntimeState& state = Midi::GetRouteRuntimeState(route.uniqueId);
    // A 10 s stall (a suspended machine): 480 pulses are behind.
    EXPECT_DOUBLE_EQ(Tick(11000.0), 1.0);
    // Only 24 of the 480 missed pulses (one quarter, 96 position units) go out, still timed on the
    // old grid: 1000 + 24 × 20.8333 ≈ 1500.
    EXPECT_EQ(state.clockPosition, 4u + 24 * 4);
    EXPECT_NEAR(state.lastPulseTime, 1000.0 + 24 * 20.8333, 1e-2); // on the old grid
    // The next tick goes on from now instead of replaying the missed pulses.
    Tick(11001.0);
    // The new grid is anchored at the stalled tick's time, 11000; its next pulse, 11020.83, is
    // sent by the tick at 11030.
    EXPECT_EQ(state.clockPosition, 4u + 25 * 4);
    EXPECT_DOUBLE_EQ(state.lastPulseTime, 11000.0);
    Tick(11030.0);
    EXPECT_EQ(state.clockPosition, 4u + 26 * 4);
    EXPECT_NEAR(state.lastPulseTime, 11020.8333, 1e-3);
}

TEST_F(TimerTick, LateWorkerKeepsThePulsesEvenlySpaced)
{
    Route route = MakeRoute();
    route.processors.push_back(MakeArpeggiator(kIn, 3)); // "1/8": every 12 pulses
    Publish({route});
    Tick(0.0);
    ASSERT_TRUE(Hold(route, 60));
    // Wake only every 7 ms; note-ons must still sit exactly on the grid.
    for (double t = 7.0; t < 2000.0; t += 7.0)
        Tick(t);
    // Note-ons carry their grid timestamps, not the 7 ms wake times.
    std::vector<Sent> ons = NotesOn(true);
    ASSERT_GE(ons.size(), 6u);
    for (size_t i = 1; i < ons.size(); ++i)
        EXPECT_EQ(ons[i].timestamp - ons[i - 1].timestamp, 500u); // 250 ms, 2 ticks per ms
}

TEST_F(TimerTick, QuarterStartFollowsEvery24Pulses)
{
    Route route = MakeRoute();
    Publish({route});
    RunClock(0.0, 505.0);
    RouteRuntimeState& state = Midi::GetRouteRuntimeState(route.uniqueId);
    // The 24th pulse (index 23, at 23 × 20.8333 ms) brings the position to 96, a quarter boundary,
    // and its time is stored as whole milliseconds.
    EXPECT_EQ(state.quarterStartMs, 479u); // pulse 23 at 479.17, truncated
}

TEST_F(TimerTick, SwitchingToTheInternalClockReleasesPlayingNotesAtOnce)
{
    Route route = MakeRoute();
    route.clockInputPortId = kExt;
    route.processors.push_back(MakeArpeggiator());
    // The state is prepared as if the external clock had been running, before the route is
    // published.
    RouteRuntimeState& state = Midi::GetRouteRuntimeState(route.uniqueId);
    state.lastClockSource = kExt;
    state.clockPosition = 40;
    ASSERT_TRUE(Hold(route, 64));
    Publish({route});
    // Pulses from the external clock without timestamps play the note.
    for (int i = 0; i < 6; ++i) {
        state.clockPosition += 4;
        // Each call steps the arpeggiator by one external pulse, writing to Record with timestamp
        // 0.
        Midi::StepProcessorsOnClock(route, state, {0, 0, &Record});
    }
    ASSERT_EQ(NotesOn(true).size(), 1u);
    ASSERT_TRUE(state.processorInstances.front().playing);

    route.clockInputPortId = kNoPort;
    Publish({route});
    // The first tick after the switch sees the source change from kExt to kNoPort and releases the
    // held note with timestamp 0.
    Tick(5000.0);
    std::vector<Sent> offs = NotesOn(false);
    ASSERT_EQ(offs.size(), 1u);
    EXPECT_EQ(offs[0].Note(), 64);
    EXPECT_EQ(offs[0].timestamp, 0u);
    EXPECT_EQ(state.lastClockSource, kNoPort);
    EXPECT_EQ(state.clockPosition, 4u); // reset, then the first internal pulse
    EXPECT_FALSE(state.processorInstances.front().playing);
}

TEST_F(TimerTick, DisablingStopsAndReleasesEnablingResumes)
{
    Route route = MakeRoute();
    route.processors.push_back(MakeArpeggiator());
    Publish({route});
    Tick(0.0);
    ASSERT_TRUE(Hold(route, 60));
    RunClock(1.0, 200.0);
    ASSERT_FALSE(NotesOn(true).empty());
    RouteRuntimeState& state = Midi::GetRouteRuntimeState(route.uniqueId);
    // Kept to show that a disabled route's clock does not advance.
    const uint64_t position = state.clockPosition;

    route.enabled = false;
    Publish({route});
    // The tick after disabling stops the route, drops its processor instances and sends a note-off
    // for every note-on so far.
    Tick(200.0);
    EXPECT_TRUE(state.stopped);
    EXPECT_TRUE(state.processorInstances.empty());
    EXPECT_EQ(NotesOn(false).size(), NotesOn(true).size());
    RunClock(201.0, 400.0);
    EXPECT_EQ(state.clockPosition, position);

    route.enabled = true;
    Publish({route});
    // Re-enabling clears the stop, and the position moves on past its frozen value.
    Tick(420.0);
    EXPECT_FALSE(state.stopped);
    EXPECT_GT(state.clockPosition, position);
}
