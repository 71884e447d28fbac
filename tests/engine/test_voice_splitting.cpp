/*
 * Tests voice splitting, which spreads held notes over groups of output ports, one note per group,
 * and holds notes back when every group is busy. Splitter calls Midi::SplitVoicesAt directly with
 * one RouteRuntimeState, so assigned voices, waiting notes, group pitches and the memory flag
 * carry from call to call. Groups are built from each output's voice index, and AssignVoiceGroups
 * picks a group for each note from the groups' pitches. The last test runs the same feature
 * through route processing, where switching splitting off ends the remembered voices.
 */
#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "engine/route_processing.h"
#include "engine/route_runtime_state.h"
#include "engine/voice_splitting.h"
#include "timing_fixture.h"

namespace {

// Every test note comes from this one input port, so a note-off carries the same port and note
// number as its note-on.
constexpr uint64_t kInput = 77;
constexpr uint64_t P1 = 101, P2 = 102, P3 = 103;
// The memory time passed to SplitVoicesAt. Tests advance now by 2000 ms (within it) or by 3001 ms
// (past it) to choose whether held voices stay in place or slide down.
constexpr int kMemoryMs = 3000;

// (output port, note out, note on, velocity that message carries)
using Sent = std::tuple<uint64_t, int, bool, int>;

// Keeps one route's voice state across calls, with three single-port groups in BottomUp mode by
// default; tests change groups, mode or now between calls to model a layout change or elapsed
// time.
struct Splitter {
    RouteRuntimeState state;
    Midi::VoiceGroups groups{{P1}, {P2}, {P3}};
    VoiceSplittingMode mode = VoiceSplittingMode::BottomUp;
    uint64_t now = 1000;

    std::vector<Sent> On(int note, int velocity = 30000)
    {
        VoiceNote v;
        // Each note-on takes the next counter value, so two presses of the same key stay apart and
        // the older one can be ended first.
        v.noteOnCounter = state.noteOnCounter++;
        v.inputPortKey = kInput;
        v.note = v.noteOut = static_cast<uint8_t>(note);
        v.onVelocity = static_cast<uint16_t>(velocity);
        return Convert(Midi::SplitVoicesAt(state, groups, v, mode, true, kMemoryMs, now));
    }
    std::vector<Sent> Off(int note, int velocity = 1000)
    {
        VoiceNote v;
        v.inputPortKey = kInput;
        v.note = v.noteOut = static_cast<uint8_t>(note);
        v.onVelocity = v.offVelocity = static_cast<uint16_t>(velocity);
        // The false flag selects note-off handling; no counter is set, so which held voice this
        // ends is decided by SplitVoicesAt.
        return Convert(Midi::SplitVoicesAt(state, groups, v, mode, false, kMemoryMs, now));
    }
    // Reports onVelocity for note-ons and offVelocity for note-offs. Voices that the splitter
    // itself ends to move or release them carry 0, as the expected values show.
    static std::vector<Sent> Convert(const std::vector<VoiceMessage>& messages)
    {
        std::vector<Sent> out;
        for (const VoiceMessage& m : messages)
            out.emplace_back(m.outputPortKey, m.note.noteOut, m.noteOn,
                             m.noteOn ? m.note.onVelocity : m.note.offVelocity);
        return out;
    }
};

// Expected note-ons at 30000, the default velocity that On sends.
std::vector<Sent> Ons(std::initializer_list<std::pair<uint64_t, int>> list)
{
    std::vector<Sent> out;
    for (auto [port, note] : list)
        out.emplace_back(port, note, true, 30000);
    return out;
}

} // namespace

TEST(VoiceSplitting, VoiceIndicesFormGroups)
{
    Route route;
    route.outputs = {P1, P2, P3};
    route.outputVoiceIndices = {{P2, 1}};
    // An output without an entry in outputVoiceIndices gets its 1-based place in outputs, so P1 is
    // 1 and P3 is 3. P2's explicit 1 joins it to P1, and a port that is not among the outputs
    // gives 0.
    EXPECT_EQ(GetOutputVoiceIndex(route, P1), 1);
    EXPECT_EQ(GetOutputVoiceIndex(route, P2), 1);
    EXPECT_EQ(GetOutputVoiceIndex(route, P3), 3);
    EXPECT_EQ(GetOutputVoiceIndex(route, 999), 0);

    Midi::VoiceGroups groups;
    Midi::BuildVoiceGroups(route, groups);
    // Groups are ordered by index: index 1 holds P1 and P2, and index 3 holds P3.
    EXPECT_EQ(groups, (Midi::VoiceGroups{{P1, P2}, {P3}}));

    route.outputVoiceIndices = {{P1, 9}};
    Midi::BuildVoiceGroups(route, groups);
    // With P1 moved to 9, the indices are 2, 3 and 9, so P1's group comes last.
    EXPECT_EQ(groups, (Midi::VoiceGroups{{P2}, {P3}, {P1}}));
}

TEST(VoiceSplitting, BottomUpChordAndWaitingNote)
{
    Splitter s;
    EXPECT_EQ(s.On(60), Ons({{P1, 60}}));
    EXPECT_EQ(s.On(64), Ons({{P2, 64}}));
    EXPECT_EQ(s.On(67), Ons({{P3, 67}}));
    EXPECT_TRUE(s.On(62).empty()); // every group busy: waits silently
    // Releasing 64 frees output 2; the waiting 62 takes it at once.
    EXPECT_EQ(s.Off(64), (std::vector<Sent>{{P2, 64, false, 1000}, {P2, 62, true, 30000}}));
    // The flag stays set while voices are assigned; in the no-outputs test, where nothing sounds,
    // it stays false.
    EXPECT_TRUE(s.state.voiceMemoryPending);
}

TEST(VoiceSplitting, TopDownPushesLowerNotesOn)
{
    Splitter s;
    s.mode = VoiceSplittingMode::TopDown;
    EXPECT_EQ(s.On(60), Ons({{P1, 60}}));
    // TopDown keeps the highest note on the first group: when 64 arrives, 60 is ended on P1 with
    // velocity 0 and restarted on P2. With 67, every held note moves up one group.
    EXPECT_EQ(s.On(64), (std::vector<Sent>{{P1, 60, false, 0}, {P1, 64, true, 30000}, {P2, 60, true, 30000}}));
    EXPECT_EQ(s.On(67), (std::vector<Sent>{{P1, 64, false, 0},
                                           {P2, 60, false, 0},
                                           {P1, 67, true, 30000},
                                           {P2, 64, true, 30000},
                                           {P3, 60, true, 30000}}));
}

TEST(VoiceSplitting, MemoryKeepsVoicesInPlaceWithinTheMemoryTime)
{
    Splitter s;
    s.On(60);
    s.On(64);
    s.On(67);
    s.now += 2000;
    // 2000 ms is within the 3000 ms memory, so ending 64 leaves 67 on P3 and the gap on P2 open.
    EXPECT_EQ(s.Off(64), (std::vector<Sent>{{P2, 64, false, 1000}}));
    // A new note fills the gap; nothing else moves.
    EXPECT_EQ(s.On(64), Ons({{P2, 64}}));
}

TEST(VoiceSplitting, AfterTheMemoryTimeVoicesSlideDown)
{
    Splitter s;
    s.On(60);
    s.On(64);
    s.On(67);
    s.now += kMemoryMs + 1;
    // 3001 ms is past the memory, so once 64 ends the remaining notes are packed from the bottom:
    // 67 ends on P3 with velocity 0 and restarts on P2.
    EXPECT_EQ(s.Off(64), (std::vector<Sent>{{P2, 64, false, 1000}, {P3, 67, false, 0}, {P2, 67, true, 30000}}));
    // A new 64 takes output 2 back and 67 returns to output 3.
    EXPECT_EQ(s.On(64), (std::vector<Sent>{{P2, 67, false, 0}, {P2, 64, true, 30000}, {P3, 67, true, 30000}}));
}

TEST(VoiceSplitting, EqualVoiceIndicesSendToBothPorts)
{
    Splitter s;
    s.groups = {{P1, P2}, {P3}};
    // A group of two ports gets each of its notes on both ports, and ends them on both.
    EXPECT_EQ(s.On(60), Ons({{P1, 60}, {P2, 60}}));
    EXPECT_EQ(s.On(72), Ons({{P3, 72}}));
    EXPECT_EQ(s.Off(60), (std::vector<Sent>{{P1, 60, false, 1000}, {P2, 60, false, 1000}}));
}

TEST(VoiceSplitting, UnknownAndWaitingNoteOffs)
{
    Splitter s;
    // Never seen: ends on every output.
    EXPECT_EQ(s.Off(50), (std::vector<Sent>{{P1, 50, false, 1000}, {P2, 50, false, 1000}, {P3, 50, false, 1000}}));
    s.On(60);
    s.On(64);
    s.On(67);
    EXPECT_TRUE(s.On(70).empty());
    EXPECT_TRUE(s.Off(70).empty()); // the waiting note never sounded
    EXPECT_TRUE(s.state.waitingNotes.empty());
}

TEST(VoiceSplitting, SameKeyTwiceEndsTheOlderFirst)
{
    Splitter s;
    s.groups = {{P1}, {P2}};
    s.On(60);
    s.On(60); // same identity, second voice
    EXPECT_TRUE(s.On(60).empty()); // waits
    // The first assigned voice (older than the waiting one) ends first.
    std::vector<Sent> first = s.Off(60);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first.front(), Sent(P1, 60, false, 1000));
    // Two voices remain: the second 60 still sounds, and the waiting 60 has taken the freed group,
    // which leaves the waiting list empty.
    EXPECT_EQ(s.state.assignedVoices.size(), 2u);
    EXPECT_TRUE(s.state.waitingNotes.empty());
}

TEST(VoiceSplitting, NoOutputsQueuesEverything)
{
    Splitter s;
    s.groups.clear();
    // With no groups, every note-on waits. Its note-off only removes it, and because nothing
    // sounded the memory never becomes pending.
    EXPECT_TRUE(s.On(60).empty());
    EXPECT_EQ(s.state.waitingNotes.size(), 1u);
    EXPECT_TRUE(s.Off(60).empty());
    EXPECT_FALSE(s.state.voiceMemoryPending);
}

TEST(VoiceSplitting, ReleasingTheMemoryEndsEveryVoice)
{
    Splitter s;
    s.groups = {{P1, P2}, {P3}};
    s.On(60);
    s.On(64);
    s.On(67); // waits
    std::vector<Sent> released = Splitter::Convert(Midi::ReleaseVoiceMemory(s.state));
    // Only sounding voices get note-offs, one on each port of their group with velocity 0; the
    // waiting 67 is dropped without a message. A second release then finds nothing to end.
    EXPECT_EQ(released, (std::vector<Sent>{{P1, 60, false, 0}, {P2, 60, false, 0}, {P3, 64, false, 0}}));
    EXPECT_FALSE(s.state.voiceMemoryPending);
    EXPECT_TRUE(s.state.assignedVoices.empty());
    EXPECT_TRUE(s.state.waitingNotes.empty());
    EXPECT_TRUE(Midi::ReleaseVoiceMemory(s.state).empty());
}

TEST(VoiceSplitting, LayoutChangeMovesHeldVoices)
{
    Splitter s;
    s.On(60);
    s.On(64);
    s.groups = {{P3}, {P2}, {P1}};
    // The next layout moves the held notes to the new groups.
    EXPECT_EQ(s.On(67), (std::vector<Sent>{{P1, 60, false, 0}, {P3, 60, true, 30000}, {P1, 67, true, 30000}}));
    EXPECT_TRUE(s.state.groupPitches.size() == 3u);
}

TEST(VoiceSplitting, AssignVoiceGroupsByDynamicProgramming)
{
    // Each case gives the notes, the groups' last pitches and whether memory applies, and expects
    // one group index per note. With memory, a note goes to the group of nearest pitch, and a tie
    // goes to the lower group; without memory, 60 and 67 simply take groups 0 and 1.
    struct Case {
        std::vector<int> notes;
        std::vector<uint8_t> pitches;
        bool memory;
        std::vector<uint64_t> expected;
    } cases[] = {
        {{60, 67}, {60, 64, 67}, true, {0, 2}},
        {{60, 67}, {60, 64, 67}, false, {0, 1}},
        {{66}, {60, 64, 68}, true, {1}},          // nearest
        {{62}, {60, 64, 68}, true, {0}},          // equal distance: the lower group
        {{50, 51}, {60, 61, 62, 63}, true, {0, 1}},
        {{90, 91}, {60, 61, 62, 63}, true, {2, 3}},
        {{60, 64, 67}, {1, 2, 3}, true, {0, 1, 2}}, // every group in use
        {{}, {1, 2}, true, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Midi::AssignVoiceGroups(c.notes, c.pitches.size(), c.pitches, c.memory), c.expected);
}

class VoiceSplittingRoute : public timing_test::TimingTest {};

TEST_F(VoiceSplittingRoute, ChordSpreadsOverTheOutputsThroughRouteProcessing)
{
    using timing_test::kOut1;
    using timing_test::kOut2;
    using timing_test::kOut3;
    using timing_test::NotesOn;
    // Here the groups come from the route's three outputs with default voice indices, rather than
    // from a hand-built list as in Splitter.
    Route route = MakeRoute({kOut1, kOut2, kOut3});
    route.voiceSplitting = VoiceSplittingMode::BottomUp;
    Publish({route});
    auto play = [](uint8_t note, bool on) {
        MidiMessage m = MakeMidi1Message(on ? MidiStatus_NoteOn : MidiStatus_NoteOff, 0, note, on ? 100 : 0);
        // Each message goes through the published route at once and reaches timing_test::Record.
        Midi::ProcessMidiEvent(
            {timing_test::kInHash, {m.words01, 0, 1}, ~uint64_t{0}, true, {0, 0, &timing_test::Record}});
    };
    play(60, true);
    play(64, true);
    play(67, true);
    std::vector<timing_test::Sent> ons = NotesOn(true);
    ASSERT_EQ(ons.size(), 3u);
    EXPECT_EQ(ons[0].outputPortKey, kOut1);
    EXPECT_EQ(ons[0].Note(), 60);
    EXPECT_EQ(ons[1].outputPortKey, kOut2);
    EXPECT_EQ(ons[1].Note(), 64);
    EXPECT_EQ(ons[2].outputPortKey, kOut3);
    EXPECT_EQ(ons[2].Note(), 67);

    // Voice splitting switched off while the chord sounds: the next message
    // first ends every remembered voice.
    route.voiceSplitting = VoiceSplittingMode::Off;
    Publish({route});
    play(72, true);
    std::vector<timing_test::Sent> offs = NotesOn(false);
    // These three note-offs end the remembered voices of 60, 64 and 67, one on each output in
    // group order.
    ASSERT_EQ(offs.size(), 3u);
    EXPECT_EQ(offs[0].outputPortKey, kOut1);
    EXPECT_EQ(offs[2].outputPortKey, kOut3);
    EXPECT_EQ(NotesOn(true).size(), 6u); // then 72 to every output
}
