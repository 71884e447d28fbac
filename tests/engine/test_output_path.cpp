/*
 * Drives the routing engine end to end and checks what leaves each output port: muting, note-off
 * pairing after a route or scale change, channel and group writing, the monitor queues, MIDI 2.0
 * velocity and the piano feed's timing. Each test builds a Route with MakeRoute and publishes it
 * with its ports. It then feeds input through Play and reads the result back through TakeSent,
 * TakeNoteEvents or the monitor queues. The scale tests overwrite the shared global scale mask and
 * store the saved value back at their end, because the routes document is shared beyond a single
 * test.
 */
#include "engine_fixture.h"
#include "piano_feed_capture.h"

#include "engine/route_processing.h"
#include "engine/scales.h"
#include "model/activity_color.h"
#include "model/routes_document.h"

using namespace EngineTest;

namespace {

// kIn is the input port's key, and kInHash is the hash that Play sends and InputPort publishes for
// that port, so each played message is matched to kIn. kOut and kRoute are the output port and
// route the tests look for in what is sent and monitored.
constexpr uint64_t kIn = 100;
constexpr uint64_t kInHash = 0xAAA;
constexpr uint64_t kOut = 201;
constexpr uint64_t kRoute = 7;

// Hands one message to the engine as if it came in on the input port. words01 holds the first two
// UMP words, and wordCount is 1 for a MIDI 1.0 channel message and 2 for a MIDI 2.0 one. arrivalNs
// is the arrival time that the piano test traces through to the piano feed.
void Play(uint64_t words01, uint64_t wordCount = 1, uint64_t arrivalNs = 0)
{
    Midi::ProcessMidiEvent({kInHash, {words01, 0, wordCount}, ~uint64_t{0}, true, {0, arrivalNs, &RecordingCallback}});
}

// Returns a Modifier with only its type set; each test then fills in the field that type reads,
// such as transpose, scaleUsesGlobal or channelOut.
Modifier MakeModifier(ModifierType type)
{
    Modifier modifier;
    modifier.type = type;
    return modifier;
}

struct OutputPathTest : EngineFixture {};

} // namespace

TEST_F(OutputPathTest, MutedOutputDropsNoteOnButPassesItsNoteOff)
{
    Route route = MakeRoute(kRoute, {kIn}, {kOut, 202});
    // Only kOut is muted, so the note-on reaches 202 alone. The note-off must still reach both
    // ports, with kOut first in send order, so a mute never keeps a note-off back.
    route.mutedOutputs = {kOut};
    Publish({InputPort(kIn, kInHash), OutputPort(kOut), OutputPort(202)}, {route});

    Play(Midi1Words(MidiStatus_NoteOn, 0, 60, 100));
    auto sent = TakeSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].outputPortKey, 202u);

    Play(Midi1Words(MidiStatus_NoteOff, 0, 60, 0));
    sent = TakeSent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].outputPortKey, kOut);
    EXPECT_EQ(UmpStatus(sent[0].Word0()), MidiStatus_NoteOff);
}

TEST_F(OutputPathTest, NoteOffLeavesAsItsNoteOnLeftAfterTheRouteChanged)
{
    Route route = MakeRoute(kRoute, {kIn}, {kOut});
    // With a transpose of 12 on the output, note 60 on channel 2 leaves as 72. The note-off sent
    // after the modifier is removed must still leave as 72 on channel 2, and the route's
    // sounding-note record must then be empty.
    Modifier transpose = MakeModifier(ModifierType::Transpose);
    transpose.transpose = 12;
    route.outputModifiers[kOut] = {transpose};
    std::vector<Port> ports{InputPort(kIn, kInHash), OutputPort(kOut)};
    Publish(ports, {route});

    Play(Midi1Words(MidiStatus_NoteOn, 2, 60, 100));
    auto sent = TakeSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(UmpData1(sent[0].Word0()), 72);

    route.outputModifiers.clear(); // the user removes the transpose mid-note
    Publish(ports, {route});
    Play(Midi1Words(MidiStatus_NoteOff, 2, 60, 0));
    sent = TakeSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(UmpData1(sent[0].Word0()), 72);
    EXPECT_EQ(UmpChannel(sent[0].Word0()), 2);
    EXPECT_TRUE(RouteRuntimeStates()[kRoute].soundingNotes.empty());

    // With the transpose gone, the next note leaves unchanged.
    Play(Midi1Words(MidiStatus_NoteOn, 2, 60, 100));
    EXPECT_EQ(UmpData1(TakeSent().at(0).Word0()), 60);
}

TEST_F(OutputPathTest, ScaleModifierHoldsASharedOutputNoteUntilTheLastNoteOff)
{
    Route route = MakeRoute(kRoute, {kIn}, {kOut});
    Modifier scale = MakeModifier(ModifierType::Scale);
    scale.scaleUsesGlobal = true;
    route.modifiers = {scale};
    Publish({InputPort(kIn, kInHash), OutputPort(kOut)}, {route});
    // The global mask lives in the shared routes document, so it is saved here and stored back at
    // the end of the test.
    uint16_t savedMask = GetRoutesDocument().globalScaleMask.load();
    GetRoutesDocument().globalScaleMask.store(0x001); // only C
    GlobalScaleRoot.store(0);

    // With only pitch class C allowed, 61 and 62 snap to the same C, which is checked through
    // snapped % 12 == 0 rather than a fixed octave. The output note is then shared, so only the
    // second note-off may send it, and the pairing list must be empty afterwards.
    Play(Midi1Words(MidiStatus_NoteOn, 0, 61, 100));
    Play(Midi1Words(MidiStatus_NoteOn, 0, 62, 100));
    auto on = TakeSent();
    ASSERT_EQ(on.size(), 2u);
    uint8_t snapped = UmpData1(on[0].Word0());
    ASSERT_EQ(UmpData1(on[1].Word0()), snapped) << "both notes snap to one output note";
    ASSERT_EQ(snapped % 12, 0);

    Play(Midi1Words(MidiStatus_NoteOff, 0, 61, 0));
    EXPECT_TRUE(TakeSent().empty()) << "the other input note still holds the output note";
    Play(Midi1Words(MidiStatus_NoteOff, 0, 62, 0));
    auto off = TakeSent();
    ASSERT_EQ(off.size(), 1u);
    EXPECT_EQ(UmpData1(off[0].Word0()), snapped);
    EXPECT_TRUE(RouteRuntimeStates()[kRoute].notePairings.empty());
    GetRoutesDocument().globalScaleMask.store(savedMask);
}

TEST_F(OutputPathTest, SameNoteTwiceUnderAScaleNeedsTwoNoteOffs)
{
    Route route = MakeRoute(kRoute, {kIn}, {kOut});
    Modifier scale = MakeModifier(ModifierType::Scale);
    scale.scaleUsesGlobal = true;
    route.outputModifiers[kOut] = {scale};
    Publish({InputPort(kIn, kInHash), OutputPort(kOut)}, {route});
    uint16_t savedMask = GetRoutesDocument().globalScaleMask.load();
    GetRoutesDocument().globalScaleMask.store(0x0FFF);

    // With all twelve mask bits set, two note-ons of 64 make one pairing whose count is 2. The
    // first note-off is therefore swallowed, and only the second one sends.
    Play(Midi1Words(MidiStatus_NoteOn, 0, 64, 100));
    Play(Midi1Words(MidiStatus_NoteOn, 0, 64, 90));
    EXPECT_EQ(TakeSent().size(), 2u);
    ASSERT_EQ(RouteRuntimeStates()[kRoute].notePairings.size(), 1u);
    EXPECT_EQ(RouteRuntimeStates()[kRoute].notePairings[0].count, 2u);
    Play(Midi1Words(MidiStatus_NoteOff, 0, 64, 0));
    EXPECT_TRUE(TakeSent().empty());
    Play(Midi1Words(MidiStatus_NoteOff, 0, 64, 0));
    EXPECT_EQ(TakeSent().size(), 1u);
    GetRoutesDocument().globalScaleMask.store(savedMask);
}

TEST_F(OutputPathTest, ADroppedSharedNoteOffLeavesNoStaleSoundingNote)
{
    Route route = MakeRoute(kRoute, {kIn}, {kOut});
    Modifier scale = MakeModifier(ModifierType::Scale);
    scale.scaleUsesGlobal = true;
    route.modifiers = {scale};
    std::vector<Port> ports{InputPort(kIn, kInHash), OutputPort(kOut)};
    Publish(ports, {route});
    uint16_t savedMask = GetRoutesDocument().globalScaleMask.load();
    GetRoutesDocument().globalScaleMask.store(0x001); // only C
    GlobalScaleRoot.store(0);

    // 61 and 62 share one output note; the note-off of 61 is held back.
    Play(Midi1Words(MidiStatus_NoteOn, 0, 61, 100));
    Play(Midi1Words(MidiStatus_NoteOn, 0, 62, 100));
    // This note-off for 61 is swallowed because 62 still holds the shared output note. The test
    // checks that it still clears 61 from soundingNotes, so that after the scale is removed a
    // fresh 61 ends as 61 and not as the old snapped note.
    Play(Midi1Words(MidiStatus_NoteOff, 0, 61, 0));
    Play(Midi1Words(MidiStatus_NoteOff, 0, 62, 0));
    TakeSent();
    EXPECT_TRUE(RouteRuntimeStates()[kRoute].soundingNotes.empty());

    // The scale is switched off: 61 now sounds as 61 and must end as 61.
    route.modifiers.clear();
    Publish(ports, {route});
    Play(Midi1Words(MidiStatus_NoteOn, 0, 61, 100));
    Play(Midi1Words(MidiStatus_NoteOff, 0, 61, 0));
    auto sent = TakeSent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(UmpData1(sent[0].Word0()), 61);
    EXPECT_EQ(UmpData1(sent[1].Word0()), 61) << "the note-off must reach the note that sounds";
    GetRoutesDocument().globalScaleMask.store(savedMask);
}

TEST_F(OutputPathTest, ChannelOutOfRangeNeverCorruptsTheStatus)
{
    Route route = MakeRoute(kRoute, {kIn}, {kOut});
    Modifier channel = MakeModifier(ModifierType::Channel);
    // A channel of 200 cannot fit the four channel bits of word 0. The test checks that the type,
    // status, group and note bits of the sent note-on come out unchanged, whatever channel is
    // written.
    channel.channelOut = 200;
    route.modifiers = {channel};
    Publish({InputPort(kIn, kInHash), OutputPort(kOut)}, {route});

    Play(Midi1Words(MidiStatus_NoteOn, 0, 60, 100));
    auto sent = TakeSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(UmpType(sent[0].Word0()), 2);
    EXPECT_EQ(UmpStatus(sent[0].Word0()), MidiStatus_NoteOn);
    EXPECT_EQ(UmpGroup(sent[0].Word0()), 0);
    EXPECT_EQ(UmpData1(sent[0].Word0()), 60);
}

TEST_F(OutputPathTest, PortGroupIsWrittenUnlessAny)
{
    Route route = MakeRoute(kRoute, {kIn}, {kOut, 202});
    // kOut is published with group 3 and 202 without a group. The control change arrives on group
    // 5, leaves kOut on group 3 and leaves 202 on group 5, with its value of 99 untouched.
    Publish({InputPort(kIn, kInHash), OutputPort(kOut, 3), OutputPort(202)}, {route});

    Play(Midi1Words(MidiStatus_ControlChange, 0, 7, 99, /*group*/ 5));
    auto sent = TakeSent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(UmpGroup(sent[0].Word0()), 3);
    EXPECT_EQ(UmpGroup(sent[1].Word0()), 5) << "group 255 leaves the group as it came";
    EXPECT_EQ(UmpData2(sent[0].Word0()), 99);
}

TEST_F(OutputPathTest, MonitorEventsOnBothSides)
{
    Route route = MakeRoute(kRoute, {kIn}, {kOut});
    Publish({InputPort(kIn, kInHash), OutputPort(kOut)}, {route});

    // A note-on gives two monitor events, one for the input side and one for the output side.
    // Control change and channel pressure go to their own queues; channel pressure has no note,
    // and its entry carries 255 with poly false. Program change reaches no monitor, yet all four
    // messages are sent.
    Play(Midi1Words(MidiStatus_NoteOn, 1, 64, 90));
    auto events = TakeNoteEvents();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_FALSE(events[0].outputSide);
    EXPECT_EQ(events[0].portKey, kIn);
    EXPECT_EQ(events[0].sourcePortKey, kIn) << "-1 on the input side becomes the port key";
    EXPECT_EQ(events[0].routeId, ~uint64_t{0});
    EXPECT_TRUE(events[0].noteOn);
    EXPECT_DOUBLE_EQ(events[0].velocity, 90.0);
    EXPECT_TRUE(events[1].outputSide);
    EXPECT_EQ(events[1].portKey, kOut);
    EXPECT_EQ(events[1].sourcePortKey, kIn);
    EXPECT_EQ(events[1].routeId, kRoute);
    EXPECT_EQ(events[1].noteBefore, 64);
    EXPECT_DOUBLE_EQ(events[1].velocityBefore, 90.0);
    EXPECT_DOUBLE_EQ(events[1].velocity, 90.0);
    EXPECT_FLOAT_EQ(events[1].color[3], 1.0f);
    EXPECT_EQ(events[1].timeMs, 1000u);

    Play(Midi1Words(MidiStatus_ControlChange, 1, 74, 33));
    auto cc = ControlChangeMonitorQueue().TryPop();
    ASSERT_TRUE(cc.has_value());
    EXPECT_EQ(cc->controller, 74);
    EXPECT_EQ(cc->channel, 1);
    EXPECT_DOUBLE_EQ(cc->valueIn, 33.0);
    EXPECT_DOUBLE_EQ(cc->valueOut, 33.0);
    EXPECT_EQ(cc->inputPortKey, kIn);
    EXPECT_EQ(cc->routeId, kRoute);

    Play(Midi1Words(MidiStatus_ChannelPressure, 1, 50, 0));
    auto at = AftertouchMonitorQueue().TryPop();
    ASSERT_TRUE(at.has_value());
    EXPECT_EQ(at->note, 255);
    EXPECT_FALSE(at->poly);
    EXPECT_DOUBLE_EQ(at->valueIn, 50.0);

    Play(Midi1Words(MidiStatus_ProgramChange, 1, 5, 0));
    EXPECT_FALSE(ControlChangeMonitorQueue().TryPop().has_value());
    EXPECT_FALSE(AftertouchMonitorQueue().TryPop().has_value());
    EXPECT_TRUE(TakeNoteEvents().empty());
    EXPECT_EQ(TakeSent().size(), 4u);
}

TEST_F(OutputPathTest, FullMonitorRingsCountDropsAndNeverHoldBackMidi)
{
    Route route = MakeRoute(kRoute, {kIn}, {kOut});
    Publish({InputPort(kIn, kInHash), OutputPort(kOut)}, {route});
    // Both rings are filled until TryPush refuses, so every monitor push during the test fails.
    // The drop count must rise while both messages are still sent.
    while (NoteMonitorQueue().TryPush(NoteMonitorEvent{})) {
    }
    while (ControlChangeMonitorQueue().TryPush(ControlChangeMonitorEvent{})) {
    }

    Play(Midi1Words(MidiStatus_NoteOn, 0, 60, 100));
    Play(Midi1Words(MidiStatus_ControlChange, 0, 1, 10));
    EXPECT_EQ(TakeSent().size(), 2u);
    EXPECT_EQ(MonitorDroppedCount.load(), 3u); // input note, output note, controller
}

TEST_F(OutputPathTest, Midi2NoteKeepsItsSixteenBitVelocity)
{
    Route route = MakeRoute(kRoute, {kIn}, {kOut});
    Publish({InputPort(kIn, kInHash), OutputPort(kOut)}, {route});
    // The velocity sits in the upper 16 bits of the second word (0x1234 here) and must not be cut
    // to seven bits on the way through. The message must also keep its two-word length.
    Play(Midi2Words(MidiStatus_NoteOn, 0, 60, 0x12340000u), 2);
    auto sent = TakeSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(UmpVelocity16(UmpWord1(sent[0].words01)), 0x1234);
    EXPECT_EQ(sent[0].wordCount, 2u);
}

TEST(ActivityColor, WalksTheWheelInStepsOfFive)
{
    // Each call returns an opaque colour that differs from the one before.
    auto first = NextActivityColor();
    auto second = NextActivityColor();
    EXPECT_FLOAT_EQ(first[3], 1.0f);
    EXPECT_NE(first, second);
    // Twelve calls visit every entry once.
    std::vector<std::array<float, 4>> seen;
    for (int i = 0; i < 12; ++i) {
        auto color = NextActivityColor();
        EXPECT_EQ(std::count(seen.begin(), seen.end(), color), 0);
        seen.push_back(color);
    }
}

// What a message causes reaches the piano with the time that message came
// in, however late it was routed.
TEST_F(OutputPathTest, ThePianoHearsWhenTheRoutedMessageArrived)
{
    Route route = MakeRoute(kRoute, {kIn}, {kOut});
    Publish({InputPort(kIn, kInHash), OutputPort(kOut)}, {route});
    PianoFeedCapture piano;
    // The note-on's arrival is set 40 ms in the past and the note-off's 5 ms after it. The piano
    // events must carry these exact times, not the time they were fed.
    const uint64_t arrived = PianoFeedNowNs() - 40'000'000;
    Play(Midi1Words(MidiStatus_NoteOn, 0, 60, 100), 1, arrived);
    Play(Midi1Words(MidiStatus_NoteOff, 0, 60, 0), 1, arrived + 5'000'000);
    const std::vector<PianoEvent> events = piano.Take();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, PianoEvent_NoteOn);
    EXPECT_EQ(events[0].timeNs, arrived);
    EXPECT_EQ(events[1].kind, PianoEvent_NoteOff);
    EXPECT_EQ(events[1].timeNs, arrived + 5'000'000);
}
