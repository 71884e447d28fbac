// The MIDI worker must neither allocate nor free in steady state. A counting
// operator new/delete watches the real worker thread while notes pass a
// point curve under the sustain pedal, an arpeggiator runs at 1/128 and the
// UI thread publishes the routes 100 times (and reads the per-route UI state
// the worker publishes).
#include <gtest/gtest.h>

// ThreadSanitizer's runtime defines operator new itself; the other builds count.
#if defined(__SANITIZE_THREAD__)
#define TARNWICK_COUNTING_NEW 0
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TARNWICK_COUNTING_NEW 0
#endif
#endif
#ifndef TARNWICK_COUNTING_NEW
#define TARNWICK_COUNTING_NEW 1
#endif

#if TARNWICK_COUNTING_NEW
// The replaced allocators pair malloc with free on purpose.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <thread>

#include "engine/clock.h"
#include "engine/engine_time.h"
#include "engine/midi_task_queue.h"
#include "engine/timers.h"
#include "engine_fixture.h"

namespace {

std::atomic<std::thread::id> g_worker{};
std::atomic<bool> g_counting{false};
std::atomic<uint64_t> g_workerAllocations{0};
std::atomic<uint64_t> g_workerFrees{0};
std::atomic<uint64_t> g_sentOn{0};

bool OnCountedThread()
{
    return g_counting.load(std::memory_order_relaxed) && std::this_thread::get_id() == g_worker.load();
}

// Stands in for the ALSA callback, activity bookkeeping included.
void CountingCallback(const Port&, const Route&, RouteRuntimeState& state, uint64_t sourcePortKey,
                      uint64_t outputPortKey, uint64_t words01, uint64_t, uint64_t, uint64_t)
{
    g_worker.store(std::this_thread::get_id());
    const uint64_t now = Midi::EngineNowMs();
    state.lastActivityMs = now;
    state.inputActivity[sourcePortKey] = now;
    state.outputActivity[outputPortKey] = now;
    if (UmpStatus(UmpWord0(words01)) == MidiStatus_NoteOn)
        g_sentOn.fetch_add(1);
}

} // namespace

void* operator new(std::size_t size)
{
    if (OnCountedThread())
        g_workerAllocations.fetch_add(1);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    if (OnCountedThread())
        g_workerAllocations.fetch_add(1);
    return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept
{
    if (p && OnCountedThread())
        g_workerFrees.fetch_add(1);
    std::free(p);
}
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { operator delete(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { operator delete(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { operator delete(p); }

using namespace EngineTest;

namespace {

constexpr uint64_t kCurveIn = 11, kCurveHash = 0x11;
constexpr uint64_t kArpIn = 12, kArpHash = 0x12;
constexpr uint64_t kOutA = 21, kOutB = 22;

struct WorkerAllocations : EngineFixture {
    void SetUp() override
    {
        EngineFixture::SetUp();
        Midi::SetEngineClockForTesting(nullptr); // the real worker runs on real time
        Midi::SetEngineOutputCallback(&CountingCallback);
        Midi::SetQueueStartTime(Midi::SteadyNowMs());
        ResetInternalClock();
        SetInternalClockBpm(300);
    }
    void TearDown() override
    {
        g_counting.store(false);
        Midi::StopBackendWorker();
        Midi::SetEngineOutputCallback(nullptr);
        ResetInternalClock();
        SetInternalClockBpm(120);
        EngineFixture::TearDown();
    }
};

std::vector<Route> Routes()
{
    Route curved = MakeRoute(1, {kCurveIn}, {kOutA, kOutB});
    Modifier curve;
    curve.type = ModifierType::VelocityCurve;
    curve.curveType = CurveType::Custom;
    curve.calibrationInterpolation = CurveInterpolation::Pchip;
    curve.curvePoints = {{127, 127}, {1, 1}, {40, 70}, {90, 100}, {64, 90}};
    curved.modifiers = {curve};

    Route arpeggiated = MakeRoute(2, {kArpIn}, {kOutA});
    Processor arp;
    arp.sourcePortId = kArpIn;
    arp.settings.stepRateIndex = 7; // "1/128"
    arp.settings.stepGateLength = {50, 80, 50, 80};
    arp.settings.swingPercent = 30;
    arpeggiated.processors = {arp};
    return {curved, arpeggiated};
}

void Play(uint64_t hash, uint8_t note, bool on)
{
    MidiMessage m = MakeMidi1Message(on ? MidiStatus_NoteOn : MidiStatus_NoteOff, 0, note, on ? 64 + note % 60 : 0);
    Midi::EnqueueMidiEvent(hash, m.words01, 0, 1, true, &CountingCallback);
}

void Pedal(uint64_t hash, bool down)
{
    MidiMessage m = MakeMidi1Message(MidiStatus_ControlChange, 0, 64, down ? 127 : 0);
    Midi::EnqueueMidiEvent(hash, m.words01, 0, 1, true, &CountingCallback);
}

// The UI thread's part for a while: routes publications, notes under the
// sustain pedal, an unplugged keyboard, reading the UI state the worker
// publishes.
void Drive(const std::vector<Route>& routes, int publications)
{
    for (int i = 0; i < publications; ++i) {
        StoreRoutesSnapshot(std::make_shared<const std::vector<Route>>(routes));
        Pedal(kCurveHash, true);
        for (uint8_t note = 40; note < 50; ++note) {
            Play(kCurveHash, note, true);
            Play(kCurveHash, note, false);
        }
        Pedal(kCurveHash, false);
        // The keyboard unplugged with a key and the pedal down, back at once.
        Pedal(kCurveHash, true);
        Play(kCurveHash, 70, true);
        Midi::EnqueueEndpointGone(kCurveHash);
        RouteUiSnapshotPtr ui = LoadRouteUiSnapshot();
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
        ui.reset();
        Drain(NoteMonitorQueue());
        Drain(ControlChangeMonitorQueue());
    }
}

} // namespace

TEST_F(WorkerAllocations, SteadyStateAllocatesNothing)
{
    const std::vector<Route> routes = Routes();
    StorePortsSnapshot(MakePortsSnapshot(std::vector<Port>{
        InputPort(kCurveIn, kCurveHash), InputPort(kArpIn, kArpHash), OutputPort(kOutA), OutputPort(kOutB)}));
    StoreRoutesSnapshot(std::make_shared<const std::vector<Route>>(routes));
    Midi::StartBackendWorker();
    for (uint8_t note : {60, 64, 67})
        Play(kArpHash, note, true);

    Drive(routes, 60); // warm-up: states, lists and the UI maps reach their size
    const uint64_t sentBefore = g_sentOn.load();
    g_workerAllocations.store(0);
    g_workerFrees.store(0);
    g_counting.store(true);
    Drive(routes, 100);
    g_counting.store(false);

    EXPECT_GT(g_sentOn.load() - sentBefore, 1000u) << "notes flowed while counting";
    EXPECT_EQ(g_workerAllocations.load(), 0u);
    EXPECT_EQ(g_workerFrees.load(), 0u);
    ASSERT_NE(LoadRouteUiSnapshot(), nullptr);
    EXPECT_EQ(LoadRouteUiSnapshot()->size(), 2u);
}

#endif // TARNWICK_COUNTING_NEW
