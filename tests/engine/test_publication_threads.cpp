// Snapshot publication across threads: readers always get a whole value and
// never free one, and the UI thread can publish routes and ports while the
// input thread queues events and the worker routes them. Run under
// ThreadSanitizer by scripts/test-tsan.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "engine/clock.h"
#include "engine/midi_task_queue.h"
#include "engine/snapshot_slot.h"
#include "engine/timers.h"
#include "engine_fixture.h"

using namespace EngineTest;

namespace {

// Tests snapshot publication when several threads run at once. The first two tests drive a
// SnapshotSlot directly. In the first, the writer thread stores new values while reader threads
// load them and check each one is uniform. A Tracked destructor counts any value freed on a thread
// other than the one recorded in g_writer. The third test starts the backend worker and runs an
// input thread that enqueues note pairs, while the test thread republishes edited routes and
// ports. CountingCallback tallies each routed event in g_routed, and the loop uses that tally to
// decide when enough work has run.
std::atomic<std::thread::id> g_writer{};
std::atomic<int> g_freedElsewhere{0};

// The destructor compares the destroying thread with g_writer, so a value whose last reference is
// dropped on a reader thread shows up as a nonzero g_freedElsewhere.
struct Tracked {
    std::vector<int> values;
    ~Tracked()
    {
        if (std::this_thread::get_id() != g_writer.load())
            g_freedElsewhere.fetch_add(1);
    }
};

} // namespace

TEST(SnapshotSlot, ReadersSeeWholeValuesAndNeverFreeThem)
{
    // This must be set before any Tracked is built, because every destructor compares against it;
    // the counter is reset so an earlier run cannot leak in.
    g_writer.store(std::this_thread::get_id());
    g_freedElsewhere.store(0);
    {
        SnapshotSlot<Tracked> slot;
        std::atomic<bool> stop{false};
        std::atomic<int> torn{0};
        std::atomic<long> reads{0};
        std::vector<std::thread> readers;
        for (int r = 0; r < 3; ++r) {
            readers.emplace_back([&] {
                while (!stop.load()) {
                    auto value = slot.Load();
                    if (!value)
                        continue;
                    // Each stored vector holds 64 copies of one generation number, so an element
                    // that differs from the first means the reader saw parts of two stores.
                    for (int v : value->values)
                        if (v != value->values.front())
                            torn.fetch_add(1);
                    reads.fetch_add(1);
                }
            });
        }
        // Until the readers have read plenty, however the threads are scheduled.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // At least 3000 stores are made, and storing continues until the readers reach 1000 reads,
        // but stops after 10 seconds. For example, 3000 stores with only 400 reads keeps storing.
        for (int generation = 0;
             (generation < 3000 || reads.load() < 1000) && std::chrono::steady_clock::now() < limit; ++generation)
            slot.Store(std::make_shared<const Tracked>(Tracked{std::vector<int>(64, generation)}));
        stop.store(true);
        for (std::thread& reader : readers)
            reader.join();
        // The readers are joined first, so retired values collected here are released on the
        // writer thread; the enclosing scope then destroys the slot before the count is checked.
        slot.Collect();
        EXPECT_EQ(torn.load(), 0);
        EXPECT_GT(reads.load(), 0);
    }
    EXPECT_EQ(g_freedElsewhere.load(), 0) << "only the writer frees old values";
}

TEST(SnapshotSlot, TakeUnusedHandsBackOnlyValuesNoOneHolds)
{
    SnapshotSlot<int> slot;
    slot.Store(std::make_shared<const int>(1), false);
    // Storing 2 retires 1, which was never loaded, so 1 is the first value TakeUnused hands back.
    slot.Store(std::make_shared<const int>(2), false);
    auto held = slot.Load();
    slot.Store(std::make_shared<const int>(3), false); // 2 is retired but still held
    auto unused = slot.TakeUnused();
    ASSERT_NE(unused, nullptr);
    EXPECT_EQ(*unused, 1);
    // Value 2 is still referenced by held, so nothing is handed back until held is reset.
    EXPECT_EQ(slot.TakeUnused(), nullptr);
    held.reset();
    auto second = slot.TakeUnused();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(*second, 2);
    EXPECT_EQ(*slot.Load(), 3);
}

namespace {

std::atomic<uint64_t> g_routed{0};

void CountingCallback(const Port&, const Route&, RouteRuntimeState& state, uint64_t source, uint64_t output,
                      uint64_t, uint64_t, uint64_t, uint64_t)
{
    // The source and output ids are used as indexes, so each routed event marks both sides as
    // active.
    state.inputActivity[source] = 1;
    state.outputActivity[output] = 1;
    g_routed.fetch_add(1);
}

struct PublicationThreads : EngineFixture {
    void SetUp() override
    {
        EngineFixture::SetUp();
        Midi::SetEngineClockForTesting(nullptr);
        Midi::SetEngineOutputCallback(&CountingCallback);
        Midi::SetQueueStartTime(Midi::SteadyNowMs());
    }
    void TearDown() override
    {
        // The worker is stopped before the callback is cleared, the reverse of the order SetUp
        // installed them.
        Midi::StopBackendWorker();
        Midi::SetEngineOutputCallback(nullptr);
        EngineFixture::TearDown();
    }
};

} // namespace

TEST_F(PublicationThreads, UiPublishesWhileTheInputThreadAndTheWorkerRun)
{
    constexpr uint64_t kIn = 1, kInHash = 0x77, kOutA = 2, kOutB = 3;
    std::vector<Port> ports{InputPort(kIn, kInHash), OutputPort(kOutA), OutputPort(kOutB)};
    Route route = MakeRoute(5, {kIn}, {kOutA, kOutB});
    Processor arp;
    arp.sourcePortId = kIn;
    arp.settings.keyMask.min = 70;
    arp.settings.keyMask.max = 80;
    route.processors = {arp};
    Publish(ports, {route});
    g_routed.store(0);
    Midi::StartBackendWorker();

    std::atomic<bool> stop{false};
    std::thread input([&] {
        // Note numbers cycle from 0 to 95, so only some of them fall inside the arpeggiator's 70
        // to 80 key mask.
        for (uint8_t note = 0; !stop.load(); note = static_cast<uint8_t>((note + 1) % 96)) {
            (void)LoadPortsSnapshot(); // the input thread's source lookup
            MidiMessage on = MakeMidi1Message(MidiStatus_NoteOn, 0, note, 90);
            MidiMessage off = MakeMidi1Message(MidiStatus_NoteOff, 0, note, 0);
            Midi::EnqueueMidiEvent(kInHash, on.words01, 0, 1, true, &CountingCallback);
            Midi::EnqueueMidiEvent(kInHash, off.words01, 0, 1, true, &CountingCallback);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    // For 400 ms, and on until plenty was routed however the threads are scheduled.
    const auto start = std::chrono::steady_clock::now();
    const auto busy = [&] {
        const auto now = std::chrono::steady_clock::now();
        return now < start + std::chrono::milliseconds(400) ||
               (g_routed.load() <= 100u && now < start + std::chrono::seconds(10));
    };
    for (int i = 0; busy(); ++i) {
        Route edited = route;
        // Every fifth round disables the route, odd rounds send to both outputs, and every seventh
        // round marks the input port unavailable. This way the worker sees routes and ports come
        // and go.
        edited.enabled = i % 5 != 0;
        edited.outputs = i % 2 ? std::vector<uint64_t>{kOutA, kOutB} : std::vector<uint64_t>{kOutB};
        std::vector<Port> changed = ports;
        changed[0].available = i % 7 != 0;
        Publish(changed, {edited});
        if (auto ui = LoadRouteUiSnapshot()) {
            // Only one route is published each time, so the UI snapshot can hold at most one
            // entry.
            EXPECT_LE(ui->size(), 1u);
        }
        Drain(NoteMonitorQueue());
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    stop.store(true);
    input.join();
    Midi::StopBackendWorker();
    EXPECT_GT(g_routed.load(), 100u);
}
