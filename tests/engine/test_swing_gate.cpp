// Swing and gate together: a note sounds for its gate's share of the time it
// really has until the next step plays, on either step of a swung pair, and
// its note-off never lands after the next note-on of the same key.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/route_processing.h"
#include "timing_fixture.h"

using namespace timing_test;

namespace {

struct Played {
    uint64_t on;
    uint64_t off;
};

class SwingAndGate : public TimingTest {
protected:
    // One held key on an arpeggiator at 1/16, 120 BPM, for about two bars;
    // the notes in queue order with their note-offs.
    std::vector<Played> Play(uint8_t swing, uint8_t gate, bool external)
    {
        RouteRuntimeStates().clear();
        ResetInternalClock();
        Recorded().clear();
        Route route = MakeRoute({kOut1});
        Processor arp = MakeArpeggiator(kIn, 4);
        arp.settings.swingPercent = swing;
        arp.settings.stepGateLength = {gate, gate, gate, gate};
        route.processors = {arp};
        if (external)
            route.clockInputPortId = kExt;
        Publish({route});

        double now = 1000.0;
        Tick(now);
        EXPECT_TRUE(Hold(route, 60));
        const double pulse = 60000.0 / (120 * 24);
        for (int i = 0; i < 24 * 8; ++i) {
            const double pulseTime = 1000.0 + i * pulse;
            for (; now < pulseTime; now += 1.0)
                Tick(now);
            if (external) {
                CurrentTick() = TimeToQueueTick(pulseTime);
                MidiMessage clock = MakeSystemRealTimeMessage(SystemRealTime_TimingClock);
                Midi::ProcessMidiEvent(
                    {kExtHash, {clock.words01, 0, 1}, ~uint64_t{0}, true, {TimeToQueueTick(pulseTime), 0, &Record}});
            }
        }
        std::vector<Played> notes;
        for (const Sent& s : Recorded()) {
            if (!s.IsNote() || s.Note() != 60)
                continue;
            if (s.IsNoteOn())
                notes.push_back({s.DeliveryTick(), 0});
            else if (!notes.empty() && notes.back().off == 0)
                notes.back().off = s.DeliveryTick();
        }
        return notes;
    }
};

} // namespace

TEST_F(SwingAndGate, EachNoteSoundsItsGateOfTheTimeUntilTheNextStep)
{
    for (bool external : {false, true}) {
        for (uint8_t swing : {0, 50, 100}) {
            for (uint8_t gate : {50, 90}) {
                SCOPED_TRACE(std::string(external ? "external" : "internal") + " clock, swing " +
                             std::to_string(swing) + ", gate " + std::to_string(gate));
                std::vector<Played> notes = Play(swing, gate, external);
                ASSERT_GE(notes.size(), 10u);
                // Pairs of steps alternate long and short: look at both kinds.
                for (size_t i = 2; i + 1 < notes.size(); ++i) {
                    const double available = double(notes[i + 1].on) - double(notes[i].on);
                    const double sounded = double(notes[i].off) - double(notes[i].on);
                    ASSERT_NE(notes[i].off, 0u) << "note " << i << " has a note-off";
                    EXPECT_LT(notes[i].off, notes[i + 1].on) << "note " << i << " ends before the next begins";
                    // Queue ticks are whole, and the external clock's interval is
                    // measured in them: allow two ticks and 3 %.
                    EXPECT_NEAR(sounded, available * gate / 100.0, 2.0 + available * 0.03) << "note " << i;
                }
                // With swing the pair is uneven: 36 and 12 of 48 ticks at 100.
                if (swing == 100) {
                    const double first = double(notes[3].on) - double(notes[2].on);
                    const double second = double(notes[4].on) - double(notes[3].on);
                    EXPECT_NEAR(std::max(first, second) / (first + second), 0.75, 0.03);
                }
            }
        }
    }
}
