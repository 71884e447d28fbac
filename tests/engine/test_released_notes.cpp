// A key held while its route stops hearing the input it came from: the notes
// it started are released on the outputs they went to, at once, and the key's
// own note-off, when it comes later, is not sent a second time.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <tuple>

#include "engine/piano_feed.h"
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

// A change of the route or the ports, named for the test trace.
struct Change {
    const char* name;
    std::function<void(Route&, std::vector<Port>&)> apply;
};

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
        Midi::ProcessMidiEvent({hash, {m.words01, 0, 1}, ~uint64_t{0}, true, {0, 0, &Record}});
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
    // A fresh start: nothing sounding or sent, these routes and the standard
    // ports published and taken in by one pass.
    void Start(const std::vector<Route>& routes)
    {
        RouteRuntimeStates().clear();
        Recorded().clear();
        Publish(routes);
        PublishPorts(StandardPorts());
        Pass();
    }
    // The route as `change` leaves it, and the ports likewise, published; the
    // count of what was sent before them.
    size_t PublishChanged(const Route& route, const Change& change)
    {
        Route changed = route;
        std::vector<Port> ports = StandardPorts();
        change.apply(changed, ports);
        Publish({changed});
        PublishPorts(ports);
        return Recorded().size();
    }
    void Pedal(uint8_t controller, bool down, uint64_t hash = kInHash)
    {
        CurrentTick() = TimeToQueueTick(now);
        MidiMessage m = MakeMidi1Message(MidiStatus_ControlChange, 0, controller, down ? 127 : 0);
        Midi::ProcessMidiEvent({hash, {m.words01, 0, 1}, ~uint64_t{0}, true, {0, 0, &Record}});
    }
};

// A pedal message as sent, and where it stands among everything sent.
struct SentPedal {
    size_t index;
    uint64_t port;
    int channel;
    int controller;
    int value;
    uint64_t timestamp;
};

std::vector<SentPedal> PedalsSentSince(size_t from)
{
    std::vector<SentPedal> pedals;
    for (size_t i = from; i < Recorded().size(); ++i) {
        const Sent& s = Recorded()[i];
        if (s.Status() == MidiStatus_ControlChange)
            pedals.push_back({i, s.outputPortKey, UmpChannel(s.word0), s.Note(), UmpData2(s.word0), s.timestamp});
    }
    return pedals;
}

Modifier ChannelModifier(uint8_t channel)
{
    Modifier modifier;
    modifier.type = ModifierType::Channel;
    modifier.channelOut = channel;
    return modifier;
}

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
        Route route = MakeRoute({kOut1, kOut2});
        Start({route});
        PianoFeed& piano = GetPianoFeed();
        SetPianoFeed(piano, true, kPianoFollowsAllRoutes);
        Key(60, true);
        Key(64, true);
        Pass();
        ASSERT_EQ(Ons(kOut1, 60) + Ons(kOut2, 64), 2);

        const size_t before = PublishChanged(route, change);
        Pass();
        for (uint64_t out : {kOut1, kOut2}) {
            for (int note : {60, 64})
                EXPECT_EQ(Offs(out, note), 1) << "note " << note << " on " << out;
        }
        // The built-in piano heard the releases too: nothing hangs there.
        int pianoBalance = 0;
        while (auto event = piano.ring.TryPop())
            pianoBalance += event->kind == PianoEvent_NoteOn ? 1 : event->kind == PianoEvent_NoteOff ? -1 : 0;
        EXPECT_EQ(pianoBalance, 0);
        SetPianoFeed(piano, false, kPianoFollowsAllRoutes);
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
            Route route = MakeRoute({kOut1, kOut2});
            route.modifiers = {modifier};
            Start({route});
            Key(61, true);

            PublishChanged(route, change);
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
        Route route = MakeRoute({kOut1, kOut2});
        Start({route});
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

// A pedal held down through a route that then loses its input or its output:
// the player's pedal-up can no longer reach the synth, so the engine lifts the
// pedal there, on the channel it went down on, right after the note-offs.
TEST_F(ReleasedNotes, APedalHeldThroughALostRouteIsLiftedAfterItsNotes)
{
    const Change changes[] = {
        {"route disabled", [](Route& route, std::vector<Port>&) { route.enabled = false; }},
        {"route removed (another in its place)", [](Route& route, std::vector<Port>&) { route.uniqueId += 1000; }},
        {"input port unavailable", [](Route&, std::vector<Port>& ports) { ports[0].available = false; }},
        {"output removed", [](Route& route, std::vector<Port>&) { route.outputs = {kOut2}; }},
    };
    for (const Change& change : changes) {
        for (uint8_t controller : {64, 66, 69}) {
            for (bool liftedFirst : {false, true}) {
                SCOPED_TRACE(std::string(change.name) + ", controller " + std::to_string(controller) +
                             (liftedFirst ? ", pedal already up" : ", pedal down"));
                Route route = MakeRoute({kOut1});
                route.modifiers = {ChannelModifier(3)};
                Start({route});
                Pedal(controller, true);
                Key(60, true);
                if (liftedFirst)
                    Pedal(controller, false);
                Pass();

                const size_t before = PublishChanged(route, change);
                Pass();
                ASSERT_EQ(Offs(kOut1, 60), 1);
                size_t off = before;
                while (!Recorded()[off].IsNote())
                    ++off;
                const std::vector<SentPedal> lifted = PedalsSentSince(before);
                if (liftedFirst) {
                    EXPECT_TRUE(lifted.empty()) << "nothing more to lift";
                } else {
                    ASSERT_EQ(lifted.size(), 1u);
                    EXPECT_EQ(lifted[0].port, kOut1);
                    EXPECT_EQ(lifted[0].channel, 3);
                    EXPECT_EQ(lifted[0].controller, controller);
                    EXPECT_EQ(lifted[0].value, 0);
                    EXPECT_GT(lifted[0].index, off) << "after the note-off";
                    EXPECT_EQ(lifted[0].timestamp, Recorded()[off].timestamp) << "when the note-off goes";
                }

                // Everything back: the player's own pedal-up still goes out as before.
                Publish({route});
                PublishPorts(StandardPorts());
                Pass();
                const size_t back = Recorded().size();
                Pedal(controller, false);
                const std::vector<SentPedal> up = PedalsSentSince(back);
                ASSERT_EQ(up.size(), 1u);
                EXPECT_EQ(up[0].channel, 3);
                EXPECT_EQ(up[0].value, 0);
            }
        }
    }
}

// The pedal went down on one channel, then a channel change sent the player's
// pedal-up elsewhere: the pedal still down is lifted when the route is disabled.
TEST_F(ReleasedNotes, APedalLeftDownByAChannelChangeIsLiftedWithTheRoute)
{
    Route route = MakeRoute({kOut1});
    route.modifiers = {ChannelModifier(3)};
    Publish({route});
    Pass();
    Pedal(64, true);
    Route moved = route;
    moved.modifiers = {ChannelModifier(5)};
    Publish({moved});
    Pass();
    size_t from = Recorded().size();
    Pedal(64, false);
    std::vector<SentPedal> sent = PedalsSentSince(from);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].channel, 5) << "the pedal-up goes where the channel now leads";

    Route disabled = moved;
    disabled.enabled = false;
    Publish({disabled});
    from = Recorded().size();
    Pass();
    sent = PedalsSentSince(from);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].channel, 3);
    EXPECT_EQ(sent[0].value, 0);
}

// Another route holding its own pedal on the same output keeps it: on another
// channel it is not touched, on the same channel the synth's pedal stays down
// until that route lets go of it too.
TEST_F(ReleasedNotes, AnotherRoutesPedalOnTheSameOutputIsNotLifted)
{
    for (uint8_t otherChannel : {7, 3}) {
        SCOPED_TRACE("other route on channel " + std::to_string(otherChannel));
        Route first = MakeRoute({kOut1});
        first.modifiers = {ChannelModifier(3)};
        Route second = MakeRoute({kOut1});
        second.inputs = {kIn2};
        second.modifiers = {ChannelModifier(otherChannel)};
        Start({first, second});
        Pedal(64, true, kInHash);
        Pedal(64, true, kIn2Hash);
        Key(60, true);

        Route firstOff = first;
        firstOff.enabled = false;
        Publish({firstOff, second});
        size_t from = Recorded().size();
        Pass();
        EXPECT_EQ(Offs(kOut1, 60), 1);
        std::vector<SentPedal> lifted = PedalsSentSince(from);
        if (otherChannel == 3) {
            EXPECT_TRUE(lifted.empty()) << "the other route still holds the pedal there";
        } else {
            ASSERT_EQ(lifted.size(), 1u);
            EXPECT_EQ(lifted[0].channel, 3);
        }

        Route secondOff = second;
        secondOff.enabled = false;
        Publish({firstOff, secondOff});
        from = Recorded().size();
        Pass();
        lifted = PedalsSentSince(from);
        ASSERT_EQ(lifted.size(), 1u);
        EXPECT_EQ(lifted[0].channel, otherChannel);
        EXPECT_EQ(lifted[0].value, 0);
    }
}

// The sequencer says an endpoint left before the port list is refreshed: what
// came from it is released at once (notes, the pedal it held down, the
// arpeggio it played), what another input holds plays on, and the refreshed
// list that follows releases nothing a second time.
TEST_F(ReleasedNotes, AVanishedInputIsReleasedBeforeThePortListSaysSo)
{
    Route route = MakeRoute({kOut1});
    route.inputs = {kIn, kIn2};
    Route arpeggiated = MakeRoute({kOut2});
    arpeggiated.processors = {MakeArpeggiator(kIn)};
    Start({route, arpeggiated});
    Pedal(64, true);
    Key(60, true);
    Key(67, true, kIn2Hash);
    Pass(300.0);
    ASSERT_EQ(Ons(kOut1, 60), 1);
    ASSERT_GT(Ons(kOut2, 60), 1);

    Midi::ReleaseNotesOfVanishedEndpoint(kInHash);
    EXPECT_EQ(Offs(kOut1, 60), 1);
    EXPECT_EQ(Offs(kOut1, 67), 0) << "the other input's key is still down";
    EXPECT_EQ(Offs(kOut2, 60), Ons(kOut2, 60)) << "the arpeggio ends";
    std::map<uint64_t, int> pedalUps;
    for (const SentPedal& pedal : PedalsSentSince(0))
        pedalUps[pedal.port] += pedal.value == 0;
    EXPECT_EQ(pedalUps, (std::map<uint64_t, int>{{kOut1, 1}, {kOut2, 1}})) << "the pedal is lifted on both routes";
    EXPECT_FALSE(Midi::GetRouteRuntimeState(arpeggiated.uniqueId).processorInstances.front().playing);

    const size_t before = Recorded().size();
    std::vector<Port> refreshed = StandardPorts();
    refreshed[0].available = false;
    PublishPorts(refreshed);
    Pass(300.0);
    Midi::ReleaseNotesOfVanishedEndpoint(kInHash); // a client exit after its port exit
    EXPECT_EQ(Recorded().size(), before) << "nothing released twice, the arpeggio stays quiet";
    Key(67, false, kIn2Hash);
    EXPECT_EQ(Offs(kOut1, 67), 1);
}

// An output that left: nothing can reach the note sounding there, so only
// what the engine knows of it goes; the other output's note is untouched.
TEST_F(ReleasedNotes, AVanishedOutputDropsItsNotesWithoutSending)
{
    Route route = MakeRoute({kOut1, kOut2});
    Start({route});
    Key(60, true);
    ASSERT_EQ(Ons(kOut1, 60) + Ons(kOut2, 60), 2);
    const size_t before = Recorded().size();
    Midi::ReleaseNotesOfVanishedEndpoint(0xB1);
    EXPECT_EQ(Recorded().size(), before);
    const RouteRuntimeState& state = Midi::GetRouteRuntimeState(route.uniqueId);
    ASSERT_EQ(state.soundingNotes.size(), 1u);
    EXPECT_EQ(state.soundingNotes.front().outputPortKey, kOut2);
    Key(60, false);
    EXPECT_EQ(Offs(kOut2, 60), 1);
}
