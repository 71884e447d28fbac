// A key held while its route stops hearing the input it came from: the notes
// it started are released on the outputs they went to, at once, and the key's
// own note-off, when it comes later, is not sent a second time.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <tuple>

#include "engine/route_processing.h"
#include "timing_fixture.h"

using namespace timing_test;

namespace {

constexpr uint64_t kIn2 = 0x1002;
constexpr uint64_t kIn2Hash = 0xA3;

std::vector<Port> StandardPorts()
{
    return {MakePort(kIn, PortDirection_Source, kInHash), MakePort(kIn2, PortDirection_Source, kIn2Hash),
            MakePort(kOut1, PortDirection_Destination, 0xB1), MakePort(kOut2, PortDirection_Destination, 0xB2),
            MakePort(kOut3, PortDirection_Destination, 0xB3)};
}

void PublishPorts(const std::vector<Port>& ports)
{
    StorePortsSnapshot(MakePortsSnapshot(ports));
}

class ReleasedNotes : public TimingTest {
protected:
    double now = 1000.0;

    void SetUp() override
    {
        TimingTest::SetUp();
        PublishPorts(StandardPorts());
    }
    void Key(uint8_t note, bool on, uint64_t hash = kInHash)
    {
        CurrentTick() = TimeToQueueTick(now);
        MidiMessage m = MakeMidi1Message(on ? MidiStatus_NoteOn : MidiStatus_NoteOff, 0, note, on ? 90 : 0);
        Midi::ProcessMidiEvent(hash, m.words01, 0, 1, 0, ~uint64_t{0}, true, &Record);
    }
    // One worker pass a millisecond later.
    void Pass(double ms = 1.0)
    {
        for (double end = now + ms; now < end; now += 1.0)
            Tick(now);
    }
    // How often each (port, note) was switched on and off so far.
    std::map<std::tuple<uint64_t, int, bool>, int> Counts() const
    {
        std::map<std::tuple<uint64_t, int, bool>, int> counts;
        for (const Sent& s : Recorded())
            if (s.IsNote())
                ++counts[{s.outputPortKey, s.Note(), s.IsNoteOn()}];
        return counts;
    }
    int Offs(uint64_t port, int note) const
    {
        auto counts = Counts();
        auto it = counts.find({port, note, false});
        return it == counts.end() ? 0 : it->second;
    }
    int Ons(uint64_t port, int note) const
    {
        auto counts = Counts();
        auto it = counts.find({port, note, true});
        return it == counts.end() ? 0 : it->second;
    }
};

struct Change {
    const char* name;
    std::function<void(Route&, std::vector<Port>&)> apply;
};

const Change kChanges[] = {
    {"route disabled", [](Route& route, std::vector<Port>&) { route.enabled = false; }},
    {"input removed", [](Route& route, std::vector<Port>&) { route.inputs = {}; }},
    {"input replaced", [](Route& route, std::vector<Port>&) { route.inputs = {kIn2}; }},
    {"input port disabled", [](Route&, std::vector<Port>& ports) { ports[0].enabled = false; }},
    {"input port unavailable (its client is gone)",
     [](Route&, std::vector<Port>& ports) { ports[0].available = false; }},
};

} // namespace

TEST_F(ReleasedNotes, ARouteThatStopsHearingAnInputReleasesItsNotesOnce)
{
    for (const Change& change : kChanges) {
        SCOPED_TRACE(change.name);
        RouteRuntimeStates().clear();
        Recorded().clear();
        Route route = MakeRoute({kOut1, kOut2});
        Publish({route});
        PublishPorts(StandardPorts());
        Pass();
        Key(60, true);
        Key(64, true);
        Pass();
        ASSERT_EQ(Ons(kOut1, 60) + Ons(kOut2, 64), 2);

        Route changed = route;
        std::vector<Port> ports = StandardPorts();
        change.apply(changed, ports);
        Publish({changed});
        PublishPorts(ports);
        const size_t before = Recorded().size();
        Pass();
        for (uint64_t out : {kOut1, kOut2}) {
            for (int note : {60, 64})
                EXPECT_EQ(Offs(out, note), 1) << "note " << note << " on " << out;
        }
        for (size_t i = before; i < Recorded().size(); ++i)
            EXPECT_EQ(Recorded()[i].timestamp, 0u) << "released at once";

        // The change is undone before the keys come up: their note-offs are
        // not sent again, but the next note plays and ends as usual.
        Publish({route});
        PublishPorts(StandardPorts());
        Pass();
        Key(60, false);
        Key(64, false);
        Pass();
        EXPECT_EQ(Offs(kOut1, 60), 1);
        EXPECT_EQ(Offs(kOut2, 64), 1);
        Key(60, true);
        Key(60, false);
        EXPECT_EQ(Ons(kOut1, 60), 2);
        EXPECT_EQ(Offs(kOut1, 60), 2);
    }
}

TEST_F(ReleasedNotes, AVoiceSplitChordIsReleasedVoiceByVoice)
{
    Route route = MakeRoute({kOut1, kOut2, kOut3});
    route.voiceSplitting = VoiceSplittingMode::BottomUp;
    Publish({route});
    Pass();
    for (uint8_t note : {60, 64, 67})
        Key(note, true);
    ASSERT_EQ(Ons(kOut1, 60) + Ons(kOut2, 64) + Ons(kOut3, 67), 3);

    Route disabled = route;
    disabled.enabled = false;
    Publish({disabled});
    Pass();
    EXPECT_EQ(Offs(kOut1, 60), 1);
    EXPECT_EQ(Offs(kOut2, 64), 1);
    EXPECT_EQ(Offs(kOut3, 67), 1);
    const RouteRuntimeState& state = Midi::GetRouteRuntimeState(route.uniqueId);
    EXPECT_TRUE(state.assignedVoices.empty());
    EXPECT_TRUE(state.voiceAssignments.empty());

    Publish({route});
    Pass();
    const size_t before = Recorded().size();
    for (uint8_t note : {60, 64, 67})
        Key(note, false);
    EXPECT_EQ(Recorded().size(), before) << "no note-off sent twice, none to every output";
    // A new chord starts from the first voice again.
    Key(62, true);
    EXPECT_EQ(Ons(kOut1, 62), 1);
}

TEST_F(ReleasedNotes, AnotherInputStillHoldingTheSameNoteKeepsItSounding)
{
    Route route = MakeRoute({kOut1});
    route.inputs = {kIn, kIn2};
    Publish({route});
    Pass();
    Key(60, true, kInHash);
    Key(60, true, kIn2Hash);
    Route fewer = route;
    fewer.inputs = {kIn};
    Publish({fewer});
    Pass();
    EXPECT_EQ(Offs(kOut1, 60), 0);
    Key(60, false, kInHash);
    EXPECT_EQ(Offs(kOut1, 60), 1);
}

TEST_F(ReleasedNotes, AnArpeggiatorLetsGoOfNotesFromALostInput)
{
    Route route = MakeRoute({kOut1});
    route.processors = {MakeArpeggiator(kIn)};
    Publish({route});
    Pass();
    Key(60, true);
    Pass(300.0);
    ASSERT_GT(NotesOn(true).size(), 1u);

    std::vector<Port> ports = StandardPorts();
    ports[0].available = false;
    PublishPorts(ports);
    Pass();
    const RouteRuntimeState& state = Midi::GetRouteRuntimeState(route.uniqueId);
    ASSERT_EQ(state.processorInstances.size(), 1u);
    EXPECT_TRUE(state.processorInstances.front().heldNotes.empty());
    EXPECT_FALSE(state.processorInstances.front().playing);
    EXPECT_TRUE(state.soundingNotes.empty());
    const size_t ons = NotesOn(true).size();
    Pass(300.0);
    EXPECT_EQ(NotesOn(true).size(), ons) << "nothing plays on";
    EXPECT_EQ(NotesOn(false).size(), ons) << "every note-on has its note-off";

    PublishPorts(StandardPorts());
    Pass();
    Key(60, false);
    EXPECT_EQ(NotesOn(false).size(), ons);
}

// An output that leaves the route, or whose port goes away, while a key is
// held and then comes back: the next press of that key is ended there at the
// pitch it sounds at, whatever the scale or transpose did to the first one.
TEST_F(ReleasedNotes, AnOutputThatComesBackEndsTheNextNoteAtItsOwnPitch)
{
    Modifier transpose;
    transpose.type = ModifierType::Transpose;
    transpose.transpose = 12;
    Modifier scale;
    scale.type = ModifierType::Scale;
    scale.scaleRoot = 0;
    scale.scaleType = 1; // C major: 61 plays as 62
    const Change outputChanges[] = {
        {"output removed", [](Route& route, std::vector<Port>&) { route.outputs = {kOut1}; }},
        {"output port disabled", [](Route&, std::vector<Port>& ports) { ports[3].enabled = false; }},
        {"output port unavailable", [](Route&, std::vector<Port>& ports) { ports[3].available = false; }},
    };
    for (const Modifier& modifier : {transpose, scale}) {
        for (const Change& change : outputChanges) {
            SCOPED_TRACE(std::string(change.name) + (modifier.type == ModifierType::Scale ? ", scale" : ", transpose"));
            RouteRuntimeStates().clear();
            Recorded().clear();
            Route route = MakeRoute({kOut1, kOut2});
            route.modifiers = {modifier};
            Publish({route});
            PublishPorts(StandardPorts());
            Pass();
            Key(61, true);

            Route changed = route;
            std::vector<Port> ports = StandardPorts();
            change.apply(changed, ports);
            Publish({changed});
            PublishPorts(ports);
            Pass();
            Key(61, false);
            Pass();

            // Everything back; the transpose is gone, the scale stays.
            Route back = route;
            if (modifier.type == ModifierType::Transpose)
                back.modifiers.clear();
            Publish({back});
            PublishPorts(StandardPorts());
            Pass();
            const size_t before = Recorded().size();
            Key(61, true);
            Key(61, false);
            std::map<std::pair<uint64_t, int>, int> sounding;
            for (size_t i = before; i < Recorded().size(); ++i)
                if (Recorded()[i].IsNote())
                    sounding[{Recorded()[i].outputPortKey, Recorded()[i].Note()}] +=
                        Recorded()[i].IsNoteOn() ? 1 : -1;
            EXPECT_EQ(sounding.size(), 2u);
            for (const auto& [key, count] : sounding)
                EXPECT_EQ(count, 0) << "note " << key.second << " left sounding on output " << key.first;
        }
    }
}

// An output switched off in the ports window, or whose client went away,
// while notes sound there: what can still reach the port gets its note-off at
// once (the key's own note-off could no longer pass the disabled port), and
// the other output plays on until the key comes up.
TEST_F(ReleasedNotes, AnOutputPortSwitchedOffEndsTheNotesSoundingThere)
{
    struct OutputChange {
        const char* name;
        bool enabled;
        bool available;
        int offsOnTheChangedPort; // an unavailable port cannot be reached
    };
    for (const OutputChange& change : {OutputChange{"output port disabled", false, true, 1},
                                       OutputChange{"output port unavailable", true, false, 0}}) {
        SCOPED_TRACE(change.name);
        RouteRuntimeStates().clear();
        Recorded().clear();
        Route route = MakeRoute({kOut1, kOut2});
        Publish({route});
        PublishPorts(StandardPorts());
        Pass();
        Key(60, true);
        Pass();
        ASSERT_EQ(Ons(kOut1, 60), 1);
        ASSERT_EQ(Ons(kOut2, 60), 1);

        std::vector<Port> ports = StandardPorts();
        ports[2].enabled = change.enabled; // kOut1
        ports[2].available = change.available;
        PublishPorts(ports);
        Pass();
        EXPECT_EQ(Offs(kOut1, 60), change.offsOnTheChangedPort);
        EXPECT_EQ(Offs(kOut2, 60), 0) << "the other output keeps sounding";

        // Switched on again before the key comes up: the key's note-off ends
        // the note on the output that still held it, and nothing is doubled.
        PublishPorts(StandardPorts());
        Pass();
        Key(60, false);
        Pass();
        EXPECT_EQ(Offs(kOut2, 60), 1);
        EXPECT_LE(Offs(kOut1, 60), 2);
        EXPECT_GE(Offs(kOut1, 60), 1);
    }
}
