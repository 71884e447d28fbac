/*
 * Sends are recorded into a static list that outlives each test, stamped with a shared static tick
 * counter. Tick() moves that counter to the queue tick of `now` before running the timers, so
 * anything a timer sends with timestamp 0 is recorded at the tick it left on. Hold() hands notes
 * straight to CaptureProcessorNote with Record as its send callback, so arpeggiator output lands
 * in the same list. SetUp resets the runtime states, clock, queue start, BPM, callback, list, tick
 * and both snapshots, and TearDown undoes them, so tests do not see each other's state.
 */
#pragma once
// Shared set-up for the clock, processor and hanging-note tests: a recording
// output callback, a ports snapshot with one input and two outputs, and the
// engine's timing globals reset around each test.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/clock.h"
#include "engine/midi_message.h"
#include "engine/ports_snapshot.h"
#include "engine/processor_instances.h"
#include "engine/route_runtime_state.h"
#include "engine/timers.h"
#include "model/port.h"

namespace timing_test {

inline constexpr uint64_t kIn = 0x1001;
inline constexpr uint64_t kOut1 = 0x2001;
inline constexpr uint64_t kOut2 = 0x2002;
inline constexpr uint64_t kOut3 = 0x2003;
inline constexpr uint64_t kExt = 0x3001;      // an external clock source
inline constexpr uint64_t kInHash = 0xA1;     // endpoint id hashes
inline constexpr uint64_t kExtHash = 0xA2;

struct Sent {
    uint64_t outputPortKey;
    uint32_t word0;
    uint32_t word1;
    uint64_t timestamp;
    // DeliveryTick() falls back to this tick only when timestamp is 0, meaning the message was
    // sent immediately.
    uint64_t sentAtTick; // the queue tick "now" was when it was sent (for timestamp 0)

    uint8_t Status() const { return UmpStatus(word0); }
    uint8_t Note() const { return UmpData1(word0); }
    bool IsNote() const
    {
        const uint8_t type = UmpType(word0);
        // UMP types 2 and 4 are the MIDI 1.0 and MIDI 2.0 channel voice messages, and status
        // nibbles 8 and 9 are note-off and note-on. Any other packet, such as a clock or
        // controller, is not a note.
        return (type == 2 || type == 4) && (Status() == 8 || Status() == 9);
    }
    bool IsNoteOn() const
    {
        if (!IsNote() || Status() != 9)
            return false;
        // MIDI 2.0 carries a 16-bit velocity in word 1, while MIDI 1.0 carries it in data byte 2.
        // In both cases a note-on with velocity 0 counts as off here.
        return UmpType(word0) == 4 ? UmpVelocity16(word1) > 0 : UmpData2(word0) > 0;
    }
    uint64_t DeliveryTick() const { return timestamp != 0 ? timestamp : sentAtTick; }
};

inline std::vector<Sent>& Recorded()
{
    // Function-local static shared by Record() and the assertions. SetUp clears it, because it
    // keeps its contents from one test to the next.
    static std::vector<Sent> sent;
    return sent;
}

inline uint64_t& CurrentTick()
{
    // Starts at 1 and SetUp sets it back to 1. A send made outside Tick() is stamped with whatever
    // tick was set last.
    static uint64_t tick = 1;
    return tick;
}

inline void Record(const Port&, const Route&, RouteRuntimeState&, uint64_t, uint64_t outputPortKey, uint64_t words01,
                   uint64_t, uint64_t, uint64_t timestamp)
{
    // The source key, the route and the runtime state are ignored. Only the destination, the two
    // packet words, the timestamp and the current tick are kept.
    Recorded().push_back({outputPortKey, UmpWord0(words01), UmpWord1(words01), timestamp, CurrentTick()});
}

// NotesOn(false) returns note-offs and also note-ons with velocity 0, in the order they were sent.
inline std::vector<Sent> NotesOn(bool on)
{
    std::vector<Sent> out;
    for (const Sent& s : Recorded())
        if (s.IsNote() && s.IsNoteOn() == on)
            out.push_back(s);
    return out;
}

inline Port MakePort(uint64_t key, uint8_t direction, uint64_t hash)
{
    Port port;
    port.uniqueId = key;
    port.endpointIdHash = hash;
    port.direction = direction;
    port.available = true;
    port.enabled = true;
    return port;
}

class TimingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RouteRuntimeStates().clear();
        ResetInternalClock();
        Midi::SetQueueStartTime(0.0);
        SetInternalClockBpm(120);
        Midi::SetEngineOutputCallback(&Record);
        Recorded().clear();
        CurrentTick() = 1;
        // Three destinations and a second source, kExt, are registered, so tests can fan out to
        // several outputs or follow an external clock without touching the snapshot.
        StorePortsSnapshot(MakePortsSnapshot(std::vector<Port>{
            MakePort(kIn, PortDirection_Source, kInHash), MakePort(kOut1, PortDirection_Destination, 0xB1),
            MakePort(kOut2, PortDirection_Destination, 0xB2), MakePort(kOut3, PortDirection_Destination, 0xB3),
            MakePort(kExt, PortDirection_Source, kExtHash)}));
        // No routes are live until a test calls Publish().
        StoreRoutesSnapshot(nullptr);
    }
    void TearDown() override
    {
        Midi::SetEngineOutputCallback(nullptr);
        StoreRoutesSnapshot(nullptr);
        StorePortsSnapshot(nullptr);
        RouteRuntimeStates().clear();
        ResetInternalClock();
        SetInternalClockBpm(120);
    }

    static Route MakeRoute(std::vector<uint64_t> outputs = {kOut1})
    {
        Route route;
        route.inputs = {kIn};
        route.outputs = std::move(outputs);
        return route;
    }
    static Processor MakeArpeggiator(uint64_t sourcePort = kIn, uint8_t rateIndex = 4)
    {
        Processor processor;
        processor.sourcePortId = sourcePort;
        processor.settings.stepRateIndex = rateIndex;
        // Zero offsets and a key mask covering 0–127 leave every held note eligible and unshifted,
        // unless a test changes them.
        processor.settings.stepOffsets = {0, 0, 0, 0};
        processor.settings.keyMask.min = 0;
        processor.settings.keyMask.max = 127;
        return processor;
    }
    static void Publish(const std::vector<Route>& routes)
    {
        StoreRoutesSnapshot(std::make_shared<const std::vector<Route>>(routes));
    }
    // A note from the route's input, offered to its processors.
    static bool Hold(const Route& route, uint8_t note, bool on = true, uint64_t timestamp = 0)
    {
        MidiMessage message = MakeMidi1Message(on ? MidiStatus_NoteOn : MidiStatus_NoteOff, 0, note, on ? 100 : 0);
        HeldNote record;
        record.sourcePortKey = kIn;
        record.inputOrdinal = 1;
        // Every note comes from kIn with input ordinal 1 and uses the route's own runtime state.
        // The result is whatever CaptureProcessorNote returns, which tells the test whether the
        // note was taken by a processor.
        return Midi::CaptureProcessorNote(route, Midi::GetRouteRuntimeState(route.uniqueId), kIn, ProcessorSide::Input,
                                          message, record, 0, {timestamp, 0, &Record});
    }
    // Runs the timer tick at `now`, as the worker would.
    static double Tick(double now)
    {
        // The tick has to be set before TickTimers runs, or sends made during this tick would be
        // stamped with the previous one.
        CurrentTick() = TimeToQueueTick(now);
        return Midi::TickTimers(now);
    }
    // Ticks every millisecond from `from` up to (not including) `to`.
    static void RunClock(double from, double to)
    {
        // The range is half-open in 1 ms steps. For example, RunClock(0, 3) ticks at 0, 1 and 2.
        for (double t = from; t < to; t += 1.0)
            Tick(t);
    }
};

} // namespace timing_test
