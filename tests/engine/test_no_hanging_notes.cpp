// Drives one arpeggiated route through every path that stops, flushes,
// re-clocks, disables or removes its processors, then plays back everything
// the engine sent in queue order: no note may be left sounding.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <tuple>

#include "engine/route_processing.h"
#include "timing_fixture.h"

using namespace timing_test;

namespace {

class NoHangingNotes : public TimingTest {
protected:
    double now = 0.0;

    void Advance(double to, double step = 3.0)
    {
        for (; now < to; now += step)
            Tick(now);
    }
    void Input(uint8_t note, bool on)
    {
        CurrentTick() = TimeToQueueTick(now);
        MidiMessage m = MakeMidi1Message(on ? MidiStatus_NoteOn : MidiStatus_NoteOff, 0, note, on ? 90 : 0);
        Midi::ProcessMidiEvent({kInHash, {m.words01, 0, 1}, ~uint64_t{0}, true, {0, 0, &Record}});
    }
    void Transport(uint8_t status, uint64_t timestamp)
    {
        CurrentTick() = TimeToQueueTick(now);
        MidiMessage m = MakeSystemRealTimeMessage(status);
        Midi::ProcessMidiEvent({kExtHash, {m.words01, 0, 1}, ~uint64_t{0}, true, {timestamp, 0, &Record}});
    }
    // Plays back everything sent so far in queue order (its timestamp, or
    // the send time for "at once"): nothing may still sound.
    void ExpectSilence(const char* where, uint64_t onlyPort = 0)
    {
        std::vector<std::pair<size_t, Sent>> events;
        for (size_t i = 0; i < Recorded().size(); ++i)
            if (Recorded()[i].IsNote())
                events.emplace_back(i, Recorded()[i]);
        std::stable_sort(events.begin(), events.end(), [](const auto& a, const auto& b) {
            return a.second.DeliveryTick() < b.second.DeliveryTick();
        });
        std::map<std::tuple<uint64_t, int, int>, bool> sounding;
        for (const auto& [index, sent] : events)
            sounding[{sent.outputPortKey, UmpChannel(sent.word0), sent.Note()}] = sent.IsNoteOn();
        for (const auto& [key, on] : sounding) {
            if (onlyPort == 0 || std::get<0>(key) == onlyPort) {
                EXPECT_FALSE(on) << "after " << where << ": note " << std::get<2>(key) << " left sounding on port "
                                 << std::hex << std::get<0>(key);
            }
        }
    }
    // External clock pulses at 120 BPM, queue-stamped, with timer ticks between.
    void ExternalPulses(int count)
    {
        for (int i = 0; i < count; ++i) {
            Transport(SystemRealTime_TimingClock, TimeToQueueTick(now));
            Advance(now + 20.8, 2.6);
        }
    }
};

} // namespace

TEST_F(NoHangingNotes, EveryNoteOnGetsItsNoteOff)
{
    Route route = MakeRoute({kOut1, kOut2});
    Processor first = MakeArpeggiator(kIn);
    // Full gates: something sounds at every cut below.
    first.settings.stepGateLength = {100, 100, 100, 100};
    first.settings.stepTies = {0, 1, 0, 0};
    first.settings.octaveRepeats = 1;
    // Odd offsets on even input notes: a routed note-off can never end an
    // arpeggiated note by chance.
    first.settings.stepOffsets = {1, 3, 5, 7};
    Processor chained = MakeArpeggiator(kOut2, 3); // takes the first's notes on output 2
    chained.settings.stepGateLength = {60, 100, 60, 100};
    chained.settings.stepOffsets = {48, 48, 48, 48}; // apart from every note of the first
    route.processors = {first, chained};
    Publish({route});

    // Internal clock, two held notes, gates and ties.
    Advance(1.0);
    Input(60, true);
    Input(64, true);
    Advance(400.0);
    // Flush: the last held note goes.
    Input(60, false);
    Input(64, false);
    Advance(450.0);
    ExpectSilence("the last held note");
    Input(66, true);
    Advance(700.0);

    // Re-clock to an external clock mid-note, then run it.
    route.clockInputPortId = kExt;
    Publish({route});
    Advance(900.0);
    ExpectSilence("the switch to an external clock");
    Transport(SystemRealTime_Start, 0);
    ExternalPulses(30);
    // Stop mid-note, continue, more pulses.
    Transport(SystemRealTime_Stop, 0);
    Advance(now + 50.0);
    ExpectSilence("Stop");
    Transport(SystemRealTime_Continue, 0);
    ExternalPulses(30);

    // Back to the internal clock while playing.
    route.clockInputPortId = kNoPort;
    Publish({route});
    Advance(now + 300.0);

    // Disable while playing, enable again.
    route.enabled = false;
    Publish({route});
    Advance(now + 100.0);
    ExpectSilence("disabling");
    route.enabled = true;
    Publish({route});
    Input(66, false);
    Input(72, true);
    Input(76, true);
    Advance(now + 400.0);

    // Remove the chained processor (next pulse), then stop the first one as
    // the route window does when the user deletes it.
    auto chainedPlaying = [&] {
        for (const ProcessorInstance& instance : Midi::GetRouteRuntimeState(route.uniqueId).processorInstances)
            if (instance.processorId == chained.uniqueId && instance.playing)
                return true;
        return false;
    };
    const double limit = now + 2000.0;
    while (!chainedPlaying() && now < limit)
        Advance(now + 1.0, 1.0);
    ASSERT_TRUE(chainedPlaying());
    Route fewer = route;
    fewer.processors = {first};
    Publish({fewer});
    Advance(now + 200.0);
    Midi::StopProcessorInstance(fewer, first.uniqueId);
    // Keys 72 and 76 stay down: their note-offs would end the arpeggiated
    // notes through the sounding-note rewrite and hide a missing release.
    Advance(now + 300.0);

    EXPECT_GT(NotesOn(true).size(), 20u);
    ExpectSilence("the end");
}

TEST_F(NoHangingNotes, DeletingTheRouteReleasesWhatItSounds)
{
    Route route = MakeRoute({kOut1, kOut2});
    Processor arp = MakeArpeggiator(kIn);
    arp.settings.globalDelayMs = 300; // note-ons queued well ahead
    route.processors = {arp};
    Route plain = MakeRoute({kOut1});
    plain.inputs = {kIn};
    Publish({route, plain});
    Advance(1.0);
    Input(60, true); // held by the arpeggiator; routed as is by the plain route
    Advance(200.0);
    ASSERT_EQ(NotesOn(true).size(), 3u);

    Publish({}); // both routes deleted from the document
    Advance(260.0);
    ExpectSilence("deleting the routes");
    EXPECT_TRUE(Midi::GetRouteRuntimeState(route.uniqueId).processorInstances.empty());
    EXPECT_TRUE(Midi::GetRouteRuntimeState(plain.uniqueId).soundingNotes.empty());
}

TEST_F(NoHangingNotes, RemovingAnOutputReleasesWhatSoundsThere)
{
    Route route = MakeRoute({kOut1, kOut2});
    route.processors = {MakeArpeggiator(kIn)};
    Route plain = MakeRoute({kOut1, kOut2});
    Publish({route, plain});
    Advance(1.0);
    Input(60, true);
    Advance(200.0);
    ASSERT_EQ(NotesOn(true).size(), 4u); // routed and arpeggiated, on both outputs

    route.outputs = {kOut1};
    plain.outputs = {kOut1};
    Publish({route, plain});
    Advance(260.0);
    ExpectSilence("removing output 2", kOut2);
    Input(60, false);
    Advance(400.0);
    ExpectSilence("the end");
}

TEST_F(NoHangingNotes, AnOutputThatGoesAndComesBackGetsEveryNoteOff)
{
    Route route = MakeRoute({kOut1});
    Processor arp = MakeArpeggiator(kIn);
    arp.settings.stepOffsets = {1, 3, 5, 7}; // every step a different note
    route.processors = {arp};
    Publish({route});
    auto setOutputAvailable = [](bool available) {
        Port out = MakePort(kOut1, PortDirection_Destination, 0xB1);
        out.available = available;
        StorePortsSnapshot(MakePortsSnapshot(std::vector<Port>{MakePort(kIn, PortDirection_Source, kInHash), out}));
    };
    Advance(1.0);
    Input(60, true);
    Advance(200.0);
    // The synthesizer's cable is pulled while the arpeggio plays, then put back.
    setOutputAvailable(false);
    Advance(500.0);
    setOutputAvailable(true);
    Recorded().clear(); // what was sent before the cable went is lost with the device
    Advance(1200.0);
    Input(60, false);
    Advance(1500.0);
    EXPECT_GT(NotesOn(true).size(), 4u);
    ExpectSilence("the output came back");
}

TEST_F(NoHangingNotes, RemovingTheOutputAProcessorWorksOnStopsItsArpeggio)
{
    Route route = MakeRoute({kOut1, kOut2});
    Processor first = MakeArpeggiator(kIn);
    first.settings.stepOffsets = {1, 3, 5, 7};
    Processor onOutput = MakeArpeggiator(kOut2, 3); // takes the first's notes on output 2
    onOutput.settings.stepOffsets = {48, 48, 48, 48};
    route.processors = {first, onOutput};
    Publish({route});
    Advance(1.0);
    Input(60, true);
    Advance(400.0);
    ASSERT_FALSE(NotesOn(true).empty());

    // Output 2 leaves the route; its processor stays in the list, bound to nothing.
    route.outputs = {kOut1};
    Publish({route});
    Advance(600.0);
    Input(60, false);
    Advance(900.0);
    const size_t notesAfterRelease = NotesOn(true).size();
    Advance(1500.0);
    EXPECT_EQ(NotesOn(true).size(), notesAfterRelease) << "the arpeggio plays on with no key held";
    ExpectSilence("the output left the route");
}
