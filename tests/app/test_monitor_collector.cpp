// The monitor collector empties the worker's rings while the UI thread does
// not run, keeps the order, and bounds what it holds.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/monitor_collector.h"

namespace {

// portKey carries the sequence number so that order can be checked; the note wraps into 0..127,
// e.g. n = 300 gives note 44.
NoteMonitorEvent Numbered(uint64_t n)
{
    NoteMonitorEvent e;
    e.note = static_cast<uint8_t>(n % 128);
    e.portKey = n;
    return e;
}

// Fills the note ring to the brim, then waits until the collector has
// emptied it (or a generous while has passed).
void PushRingful(uint64_t& next)
{
    // TryPush fails once the ring is full; next is left one past the last event pushed, which is
    // the running total.
    while (NoteMonitorQueue().TryPush(Numbered(next)))
        ++next;
    // The deadline turns a stalled collector into a failed assertion further on instead of a hung
    // test.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!NoteMonitorQueue().Empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

class MonitorCollector : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Leftovers from earlier tests are taken and the drop counter is zeroed before the
        // collector starts, so all counts begin at zero.
        MonitorBatches discard;
        TakeMonitorEvents(discard);
        MonitorDroppedCount.store(0);
        StartMonitorCollector();
    }
    void TearDown() override
    {
        // The collector stops before the last take, so nothing is added while the rings are being
        // emptied.
        StopMonitorCollector();
        MonitorBatches discard;
        TakeMonitorEvents(discard);
        MonitorDroppedCount.store(0);
    }
};

TEST_F(MonitorCollector, KeepsSeveralRingfulsInOrderWhileNobodyTakesThem)
{
    uint64_t next = 0;
    for (int round = 0; round < 3; ++round)
        PushRingful(next);
    // Guards that three ringfuls came to more than 12000 events, so what is taken spans several
    // ringfuls.
    ASSERT_GT(next, 3u * 4000u);
    EXPECT_TRUE(CollectedMonitorEventsWaiting());

    MonitorBatches batches;
    TakeMonitorEvents(batches);
    EXPECT_EQ(MonitorDroppedCount.load(), 0u);
    ASSERT_EQ(batches.notes.size(), next);
    for (uint64_t n = 0; n < next; ++n)
        ASSERT_EQ(batches.notes[n].portKey, n);
    EXPECT_FALSE(CollectedMonitorEventsWaiting());
}

TEST_F(MonitorCollector, CountsWhatIsBeyondItsBoundAsDropped)
{
    uint64_t next = 0;
    while (next < kMaxCollectedMonitorEvents + 100)
        PushRingful(next);

    MonitorBatches batches;
    TakeMonitorEvents(batches);
    ASSERT_EQ(batches.notes.size(), kMaxCollectedMonitorEvents);
    // The bound keeps the first events: the last one kept has sequence number
    // kMaxCollectedMonitorEvents - 1, and every later push counts as dropped.
    EXPECT_EQ(batches.notes.back().portKey, kMaxCollectedMonitorEvents - 1);
    EXPECT_EQ(MonitorDroppedCount.load(), next - kMaxCollectedMonitorEvents);
}

TEST_F(MonitorCollector, TakingAlsoEmptiesTheRingsWithoutTheCollector)
{
    // With the collector stopped, TakeMonitorEvents drains each of the three rings itself.
    StopMonitorCollector();
    AftertouchMonitorEvent pressure;
    pressure.valueIn = 12;
    ControlChangeMonitorEvent controller;
    controller.controller = 1;
    ASSERT_TRUE(NoteMonitorQueue().TryPush(Numbered(5)));
    ASSERT_TRUE(AftertouchMonitorQueue().TryPush(pressure));
    ASSERT_TRUE(ControlChangeMonitorQueue().TryPush(controller));

    MonitorBatches batches;
    TakeMonitorEvents(batches);
    ASSERT_EQ(batches.notes.size(), 1u);
    EXPECT_EQ(batches.notes[0].portKey, 5u);
    ASSERT_EQ(batches.aftertouch.size(), 1u);
    EXPECT_EQ(batches.aftertouch[0].valueIn, 12);
    ASSERT_EQ(batches.controllers.size(), 1u);
    EXPECT_EQ(batches.controllers[0].controller, 1);
}

} // namespace
