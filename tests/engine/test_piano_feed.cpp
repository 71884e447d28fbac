// What the routes send reaches the built-in piano's feed as events: only
// while it is open and from the route it follows, and only what it plays.
#include <gtest/gtest.h>

#include <vector>

#include "engine/midi_message.h"
#include "engine/piano_feed.h"

namespace {

// Drains the feed's ring in order, returning every event queued since the last drain.
std::vector<PianoEvent> Take(PianoFeed& feed)
{
    std::vector<PianoEvent> events;
    while (auto event = feed.ring.TryPop())
        events.push_back(*event);
    return events;
}

// Returns the first two UMP words of a MIDI 1.0 channel message built by the code under test.
uint64_t Midi1(uint8_t status, uint8_t channel, uint8_t data1, uint8_t data2)
{
    return MakeMidi1Message(status, channel, data1, data2).words01;
}

// Packs a MIDI 2.0 channel voice message by hand: type 4, group 0, the four-bit status in bits
// 20–23, the channel in 16–19, data1 in 8–15 and word1 as the second word.
uint64_t Midi2(uint8_t status, uint8_t channel, uint8_t data1, uint32_t word1)
{
    return UmpWords01((4u << 28) | (uint32_t{status} << 20) | (uint32_t{channel} << 16) | (uint32_t{data1} << 8), word1);
}

} // namespace

TEST(PianoFeed, MessagesBecomeTheEventsThePianoPlays)
{
    struct Case {
        const char* name;
        uint64_t words01;
        bool taken;
        PianoEventKind kind;
        uint8_t channel, data1;
        float value;
    };
    // Rows with taken false must queue nothing. A MIDI 1.0 pitch bend joins data2 and data1 as
    // 0x40·128 + 0x01 = 8193, and a MIDI 2.0 bend keeps its top 14 bits, so 0x80000000 gives 8192.
    // A note-off reports 0 whatever its velocity. MIDI 2.0 values scale to 127, and a MIDI 2.0
    // note-on of velocity 0 still sounds.
    const Case cases[] = {
        {"note-on", Midi1(MidiStatus_NoteOn, 3, 60, 90), true, PianoEvent_NoteOn, 3, 60, 90},
        {"note-on of velocity 0", Midi1(MidiStatus_NoteOn, 0, 61, 0), true, PianoEvent_NoteOff, 0, 61, 0},
        {"note-off", Midi1(MidiStatus_NoteOff, 15, 62, 40), true, PianoEvent_NoteOff, 15, 62, 0},
        {"sustain pedal", Midi1(MidiStatus_ControlChange, 1, 64, 127), true, PianoEvent_Controller, 1, 64, 127},
        {"pitch bend", Midi1(MidiStatus_PitchBend, 2, 0x01, 0x40), true, PianoEvent_PitchBend, 2, 1, 8193},
        {"MIDI 2.0 note-on", Midi2(MidiStatus_NoteOn, 4, 65, 0xFFFFu << 16), true, PianoEvent_NoteOn, 4, 65, 127},
        {"MIDI 2.0 note-on of velocity 0 sounds", Midi2(MidiStatus_NoteOn, 4, 66, 0), true, PianoEvent_NoteOn, 4, 66,
         0},
        {"MIDI 2.0 controller", Midi2(MidiStatus_ControlChange, 0, 64, 0xFFFFFFFFu), true, PianoEvent_Controller, 0, 64,
         127},
        {"MIDI 2.0 pitch bend centre", Midi2(MidiStatus_PitchBend, 0, 0, 0x80000000u), true, PianoEvent_PitchBend, 0,
         0, 8192},
        {"program change", Midi1(MidiStatus_ProgramChange, 0, 5, 0), false, {}, 0, 0, 0},
        {"channel pressure", Midi1(MidiStatus_ChannelPressure, 0, 5, 0), false, {}, 0, 0, 0},
        {"clock", MakeSystemRealTimeMessage(0xF8).words01, false, {}, 0, 0, 0},
    };
    PianoFeed feed;
    // Following all routes means that any route id passed to FeedPiano is taken.
    SetPianoFeed(feed, true, kPianoFollowsAllRoutes);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FeedPiano(feed, 7, c.words01, 0);
        std::vector<PianoEvent> events = Take(feed);
        ASSERT_EQ(events.size(), c.taken ? 1u : 0u);
        if (!c.taken)
            continue;
        EXPECT_EQ(events[0].kind, c.kind);
        EXPECT_EQ(events[0].channel, c.channel);
        EXPECT_EQ(events[0].data1, c.data1);
        EXPECT_FLOAT_EQ(events[0].value, c.value);
        // With arrival 0, the event is stamped when it is fed, so its time is above 0.
        EXPECT_GT(events[0].timeNs, 0u);
    }
}

TEST(PianoFeed, OnlyAnOpenFeedTakesAndOnlyFromTheFollowedRoute)
{
    PianoFeed feed;
    const uint64_t on = MakeMidi1Message(MidiStatus_NoteOn, 0, 60, 90).words01;
    FeedPiano(feed, 1, on, 0);
    EXPECT_TRUE(Take(feed).empty()) << "closed";

    // While following route 2, only the message fed for route 2 is queued.
    SetPianoFeed(feed, true, 2);
    FeedPiano(feed, 1, on, 0);
    FeedPiano(feed, 2, on, 0);
    EXPECT_EQ(Take(feed).size(), 1u);

    // Following another route lets go of what the old one left sounding.
    SetPianoFeed(feed, true, 1);
    std::vector<PianoEvent> events = Take(feed);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, PianoEvent_ReleaseAll);
    SetPianoFeed(feed, true, 1);
    EXPECT_TRUE(Take(feed).empty()) << "the same route again: nothing";

    // A closed feed takes nothing, even from the route it follows.
    SetPianoFeed(feed, false, 1);
    FeedPiano(feed, 1, on, 0);
    EXPECT_TRUE(Take(feed).empty());
}

TEST(PianoFeed, AFullRingCountsWhatItDrops)
{
    PianoFeed feed;
    SetPianoFeed(feed, true, kPianoFollowsAllRoutes);
    const uint64_t on = MakeMidi1Message(MidiStatus_NoteOn, 0, 60, 90).words01;
    // The ring holds 2048 events; the five fed beyond that are counted in dropped instead of
    // queued.
    for (size_t i = 0; i < 2048 + 5; ++i)
        FeedPiano(feed, 1, on, 0);
    EXPECT_EQ(feed.dropped.load(), 5u);
    EXPECT_EQ(Take(feed).size(), 2048u);
}

// A message routed late still reaches the piano with the time it came in;
// what the timers send (arrival 0) is timed when it is fed.
TEST(PianoFeed, EventsCarryTheArrivalOfTheMessageBeingRouted)
{
    PianoFeed feed;
    SetPianoFeed(feed, true, kPianoFollowsAllRoutes);
    const uint64_t on = MakeMidi1Message(MidiStatus_NoteOn, 0, 60, 90).words01;
    // The first note-on carries an arrival 30 ms in the past and keeps it. The second passes 0 and
    // must be stamped no earlier than before.
    const uint64_t arrived = PianoFeedNowNs() - 30'000'000;
    FeedPiano(feed, 1, on, arrived);
    const uint64_t before = PianoFeedNowNs();
    FeedPiano(feed, 1, on, 0);
    std::vector<PianoEvent> events = Take(feed);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].timeNs, arrived);
    EXPECT_GE(events[1].timeNs, before);
}
