/*
 * Shared helpers and a fixture for the engine tests. RecordingCallback appends each sent message
 * to a static list guarded by a mutex and raises a counter; tests take the list with TakeSent.
 * FakeClock returns a millisecond value the test sets by hand. Builders make ports, routes and UMP
 * word pairs, and Publish stores the port and route snapshots the engine reads. EngineFixture
 * clears that shared state and installs the fake clock before each test; afterwards it removes the
 * clock and publishes empty snapshots.
 */
#pragma once
// Shared set-up of the engine tests: ports and routes published as the UI
// thread would, a recording output callback standing in for ALSA, and an
// engine clock the test moves by hand.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/engine_time.h"
#include "engine/midi_message.h"
#include "engine/monitor_events.h"
#include "engine/ports_snapshot.h"
#include "engine/route_runtime_state.h"
#include "model/port.h"
#include "model/route.h"
#include "support/monitor_queues.h"

namespace EngineTest {

// One recorded output call, with its fields copied from the callback's arguments; Word0 returns
// the first UMP word of words01.
struct Sent {
    uint64_t portKey;
    uint64_t routeId;
    uint64_t sourcePortKey;
    uint64_t outputPortKey;
    uint64_t words01;
    uint64_t words23;
    uint64_t wordCount;
    uint64_t timestamp;

    uint32_t Word0() const { return UmpWord0(words01); }
};

// The statics live inside inline functions, so every test file that includes this header shares
// one mutex, one list and one counter.
inline std::mutex& SentMutex()
{
    static std::mutex mutex;
    return mutex;
}
inline std::vector<Sent>& SentMessages()
{
    static std::vector<Sent> sent;
    return sent;
}
inline std::atomic<uint64_t>& SentCount()
{
    static std::atomic<uint64_t> count{0};
    return count;
}

// The route state argument is ignored. The lock keeps an append from overlapping with TakeSent if
// the callback runs on another thread.
inline void RecordingCallback(const Port& port, const Route& route, RouteRuntimeState&, uint64_t sourcePortKey,
                              uint64_t outputPortKey, uint64_t words01, uint64_t words23, uint64_t wordCount,
                              uint64_t timestamp)
{
    std::lock_guard lock(SentMutex());
    SentMessages().push_back(
        Sent{port.uniqueId, route.uniqueId, sourcePortKey, outputPortKey, words01, words23, wordCount, timestamp});
    SentCount().fetch_add(1);
}

// The swap hands back everything recorded so far and leaves the shared list empty. SentCount is
// not reset here.
inline std::vector<Sent> TakeSent()
{
    std::lock_guard lock(SentMutex());
    std::vector<Sent> out;
    out.swap(SentMessages());
    return out;
}

// Starts at 1000 ms; SetUp puts it back to 1000 for each test.
inline std::atomic<uint64_t>& FakeNowMs()
{
    static std::atomic<uint64_t> now{1000};
    return now;
}
inline uint64_t FakeClock()
{
    return FakeNowMs().load();
}

inline Port InputPort(uint64_t key, uint64_t hash, uint8_t group = kAnyPortGroup)
{
    Port port;
    port.uniqueId = key;
    port.endpointIdHash = hash;
    port.direction = PortDirection_Source;
    port.group = group;
    port.available = true;
    port.enabled = true;
    return port;
}

// The hash is derived from the key so each output port gets its own; for example, key 2 gives
// 15838.
inline Port OutputPort(uint64_t key, uint8_t group = kAnyPortGroup)
{
    Port port;
    port.uniqueId = key;
    port.endpointIdHash = key * 7919;
    port.direction = PortDirection_Destination;
    port.group = group;
    port.available = true;
    port.enabled = true;
    return port;
}

inline Route MakeRoute(uint64_t id, std::vector<uint64_t> inputs, std::vector<uint64_t> outputs)
{
    Route route{Route::NoId{}};
    route.uniqueId = id;
    route.inputs = std::move(inputs);
    route.outputs = std::move(outputs);
    return route;
}

inline void Publish(std::vector<Port> ports, std::vector<Route> routes)
{
    StorePortsSnapshot(MakePortsSnapshot(std::move(ports)));
    StoreRoutesSnapshot(std::make_shared<const std::vector<Route>>(std::move(routes)));
}

inline std::vector<NoteMonitorEvent> TakeNoteEvents()
{
    std::vector<NoteMonitorEvent> events;
    while (auto event = NoteMonitorQueue().TryPop())
        events.push_back(*event);
    return events;
}

// Packs a MIDI 2 channel-voice first word: 4 in the top nibble, then group, status, channel and
// data1 in bits 8 to 15. For example, status 9, channel 0 and data1 60 in group 0 give 0x40903C00.
inline uint64_t Midi2Words(uint8_t status, uint8_t channel, uint8_t data1, uint32_t word1, uint8_t group = 0)
{
    uint32_t word0 = (4u << 28) | (uint32_t{group} << 24) | (uint32_t{status} << 20) | (uint32_t{channel} << 16) |
                     (uint32_t{data1} << 8);
    return UmpWords01(word0, word1);
}

// Builds the MIDI 1 message, moves its first word into the given group, and leaves the second word
// pair 0.
inline uint64_t Midi1Words(uint8_t status, uint8_t channel, uint8_t data1, uint8_t data2, uint8_t group = 0)
{
    return UmpWords01(UmpWithGroup(UmpWord0(MakeMidi1Message(status, channel, data1, data2).words01), group), 0);
}

// Fresh engine state for every test, the routes' shown state published empty
// as at a new session; the worker is not running.
struct EngineFixture : ::testing::Test {
    // Runtime states are cleared before the route state is published, so the published state is
    // empty. TakeSent discards any messages left from an earlier test.
    void SetUp() override
    {
        RouteRuntimeStates().clear();
        Midi::PublishRouteUiState();
        TakeSent();
        SentCount().store(0);
        EmptyMonitorQueues();
        FakeNowMs().store(1000);
        Midi::SetEngineClockForTesting(&FakeClock);
    }
    void TearDown() override
    {
        Midi::SetEngineClockForTesting(nullptr);
        Publish({}, {});
        RouteRuntimeStates().clear();
        Midi::PublishRouteUiState();
    }
};

} // namespace EngineTest
