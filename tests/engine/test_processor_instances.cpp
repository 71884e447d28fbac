/*
 * Tests the per-route processor instances that turn held notes into arpeggio steps: how an
 * instance is created and seeded, and which notes it captures. It also covers how clock pulses
 * advance and time its steps, and how notes are released on key release, muted steps, muted
 * outputs, or removal or stopping of the processor. The tests call Midi:: functions on a
 * RouteRuntimeState, either a local one or the one GetRouteRuntimeState keeps for the route, and
 * read what was sent through NotesOn. Most clock tests advance clockPosition by 4 per pulse, so
 * six pulses make 24 ticks.
 */
#include <gtest/gtest.h>

#include "engine/output_path.h"
#include "piano_feed_capture.h"
#include "timing_fixture.h"

using namespace timing_test;

class ProcessorInstances : public TimingTest {};

TEST_F(ProcessorInstances, NewInstanceIsSeededAndFallsInWithTheClock)
{
    Processor processor = MakeArpeggiator();
    processor.uniqueId = 0x1234;
    RouteRuntimeState state;
    state.clockPosition = 100;
    ProcessorInstance& instance = Midi::GetProcessorInstance(state, processor, kIn);
    const uint64_t id = 0x1234;
    // The seed mixes the processor's uniqueId with the port key, so one processor gets different
    // random states on different ports. The phase starts at clockPosition mod 24, here 100 % 24 =
    // 4. Asking again for the same processor and port returns the same instance, while another
    // port adds a second one.
    EXPECT_EQ(instance.randomState, id ^ (kIn + 0x9e3779b97f4a7c15ull + (id << 6) + (id >> 2)));
    EXPECT_EQ(instance.phaseTicks, 100 % 24);
    EXPECT_EQ(&Midi::GetProcessorInstance(state, processor, kIn), &instance);
    EXPECT_EQ(state.processorInstances.size(), 1u);
    Midi::GetProcessorInstance(state, processor, kOut1);
    EXPECT_EQ(state.processorInstances.size(), 2u);
}

TEST_F(ProcessorInstances, CaptureHoldsMatchingNotesSorted)
{
    Route route = MakeRoute();
    route.processors.push_back(MakeArpeggiator());
    // The key range starts at 40 and the channel mask has bit 0 only, so only channel 0 notes at
    // 40 or above are captured.
    route.processors[0].settings.keyMask.min = 40;
    route.processors[0].settings.channelMask = 0x0001;
    RouteRuntimeState& state = Midi::GetRouteRuntimeState(route.uniqueId);

    EXPECT_TRUE(Hold(route, 64));
    EXPECT_TRUE(Hold(route, 60));
    EXPECT_TRUE(Hold(route, 67));
    EXPECT_TRUE(Hold(route, 60)); // again without a note-off: updated, not added
    EXPECT_FALSE(Hold(route, 30)); // below the key range
    // Held notes are kept sorted by note, and the repeated 60 updates its entry instead of adding
    // one. Velocity is stored as 16 bits, so 100 becomes (100·65535 + 63)/127 = 51602.
    const ProcessorInstance& instance = state.processorInstances.front();
    ASSERT_EQ(instance.heldNotes.size(), 3u);
    EXPECT_EQ(instance.heldNotes[0].note, 60);
    EXPECT_EQ(instance.heldNotes[1].note, 64);
    EXPECT_EQ(instance.heldNotes[2].note, 67);
    EXPECT_EQ(instance.heldNotes[0].velocity, (100 * 65535 + 63) / 127);
    EXPECT_EQ(instance.heldNotes[0].inputOrdinal, 1u);

    // Another channel, an inactive processor: not taken.
    MidiMessage channel2 = MakeMidi1Message(MidiStatus_NoteOn, 1, 62, 100);
    HeldNote record{kIn, 1};
    // Channel 1 fails the channel mask. After that the processor is switched off, and even a
    // matching note is refused.
    EXPECT_FALSE(
        Midi::CaptureProcessorNote(route, state, kIn, ProcessorSide::Input, channel2, record, 0, {0, 0, &Record}));
    route.processors[0].active = false;
    EXPECT_FALSE(Hold(route, 62));

    // Note-offs release held notes without needing a match; unknown ones pass.
    EXPECT_TRUE(Hold(route, 64, false));
    // A second note-off for 64 finds nothing held and returns false, leaving two notes.
    EXPECT_FALSE(Hold(route, 64, false));
    EXPECT_EQ(state.processorInstances.front().heldNotes.size(), 2u);
}

TEST_F(ProcessorInstances, SixteenthsStepEverySixPulsesWithGate)
{
    Route route = MakeRoute();
    Processor arp = MakeArpeggiator();
    arp.settings.stepGateLength = {50, 50, 50, 50};
    route.processors.push_back(arp);
    Publish({route});
    Tick(0.0);
    ASSERT_TRUE(Hold(route, 60));
    RunClock(1.0, 600.0);
    // Steps come 250 timestamp units apart, and a gate of 50 puts each note-off half a step, 125
    // units, after its note-on. Only the last note-on may lack its note-off.
    std::vector<Sent> ons = NotesOn(true);
    std::vector<Sent> offs = NotesOn(false);
    ASSERT_GE(ons.size(), 3u);
    for (size_t i = 1; i < ons.size(); ++i)
        EXPECT_EQ(ons[i].timestamp - ons[i - 1].timestamp, 250u); // 6 pulses, 125 ms
    // Gate 50: the note-off follows 62.5 ms (125 ticks) after the note-on.
    ASSERT_GE(offs.size(), ons.size() - 1);
    for (size_t i = 0; i + 1 < ons.size(); ++i)
        EXPECT_EQ(offs[i].timestamp - ons[i].timestamp, 125u) << i;
    EXPECT_EQ(ons[0].outputPortKey, kOut1);
}

TEST_F(ProcessorInstances, FastRateFiresTwoStepsInOnePulse)
{
    Route route = MakeRoute();
    route.processors.push_back(MakeArpeggiator(kIn, 7)); // "1/128": 3 ticks
    RouteRuntimeState& state = Midi::GetRouteRuntimeState(route.uniqueId);
    ASSERT_TRUE(Hold(route, 60));
    ASSERT_TRUE(Hold(route, 62));
    // At 3 ticks a step and 4 ticks a pulse, steps fall at ticks 3, 6, 9 and 12: one in the pulse
    // stamped 100, one at 101 and two at 102. Only three note-offs have been sent, so the last
    // note has none yet.
    for (uint64_t pulse = 0; pulse < 3; ++pulse) {
        state.clockPosition += 4;
        Midi::StepProcessorsOnClock(route, state, {100 + pulse, 0, &Record});
    }
    // 12 ticks over three pulses: four steps, the last two in the third pulse.
    std::vector<Sent> ons = NotesOn(true);
    ASSERT_EQ(ons.size(), 4u);
    EXPECT_EQ(ons[2].timestamp, 102u);
    EXPECT_EQ(ons[3].timestamp, 102u);
    EXPECT_EQ(NotesOn(false).size(), 3u);
}

TEST_F(ProcessorInstances, UntimedExternalPulsesSendAtOnceAndIgnoreGateAndDelay)
{
    Route route = MakeRoute();
    route.clockInputPortId = kExt;
    Processor arp = MakeArpeggiator();
    arp.settings.stepGateLength = {10, 10, 10, 10};
    arp.settings.globalDelayMs = 200;
    route.processors.push_back(arp);
    RouteRuntimeState& state = Midi::GetRouteRuntimeState(route.uniqueId);
    // With the external clock's pulses stamped 0, the step is sent at once at timestamp 0, and
    // neither the gate of 10 nor the 200 ms delay is applied. Six pulses make 24 ticks, which is
    // one step.
    ASSERT_TRUE(Hold(route, 60));
    for (uint64_t pulse = 0; pulse < 6; ++pulse) {
        state.clockPosition += 4;
        Midi::StepProcessorsOnClock(route, state, {0, 0, &Record});
    }
    ASSERT_EQ(NotesOn(true).size(), 1u);
    EXPECT_EQ(NotesOn(true)[0].timestamp, 0u);
    EXPECT_TRUE(NotesOn(false).empty()); // sounds until the next step
    EXPECT_TRUE(state.processorInstances.front().playing);
}

TEST_F(ProcessorInstances, TimestampedExternalPulsesQueueTheGateRelease)
{
    Route route = MakeRoute();
    route.clockInputPortId = kExt;
    Processor arp = MakeArpeggiator();
    arp.settings.stepGateLength = {50, 50, 50, 50};
    route.processors.push_back(arp);
    RouteRuntimeState& state = Midi::GetRouteRuntimeState(route.uniqueId);
    // At 40 units per pulse, the 24-tick step spans 240 units, so a gate of 50 queues the note-off
    // 120 units after the note-on, during the step's own pulse.
    state.pulseInterval = 40; // timestamp units per pulse
    ASSERT_TRUE(Hold(route, 60));
    for (uint64_t pulse = 1; pulse <= 6; ++pulse) {
        state.clockPosition += 4;
        Midi::StepProcessorsOnClock(route, state, {1000 + 40 * pulse, 0, &Record});
    }
    ASSERT_EQ(NotesOn(true).size(), 1u);
    ASSERT_EQ(NotesOn(false).size(), 1u);
    // 24 ticks are 6 pulses of 40 units; half of that.
    EXPECT_EQ(NotesOn(false)[0].timestamp - NotesOn(true)[0].timestamp, 120u);
    // The next step's flush sends nothing more: the release is already queued.
    for (uint64_t pulse = 7; pulse <= 12; ++pulse) {
        state.clockPosition += 4;
        Midi::StepProcessorsOnClock(route, state, {1000 + 40 * pulse, 0, &Record});
    }
    // Six more pulses give the second step: one more note-on and its own queued note-off, with no
    // extra note-off for the first note.
    EXPECT_EQ(NotesOn(true).size(), 2u);
    EXPECT_EQ(NotesOn(false).size(), 2u);
}

TEST_F(ProcessorInstances, MutedOrMissingOutputsKeepNothingToRelease)
{
    Route route = MakeRoute({kOut1, kOut2, 0x9999});
    route.mutedOutputs = {kOut2};
    route.processors.push_back(MakeArpeggiator());
    RouteRuntimeState& state = Midi::GetRouteRuntimeState(route.uniqueId);
    ProcessorInstance& instance = Midi::GetProcessorInstance(state, route.processors[0], kIn);
    HeldNote note{kIn, 1, 0, 60, 0, 60, 40000, false};
    // SendProcessorNote returns how many outputs took the note-on. It returns 1 with kOut2 muted,
    // since 0x9999 does not count, and 0 with both ports muted.
    EXPECT_EQ(Midi::SendProcessorNote(route, state, instance, note, true, {5, 0, &Record}), 1u);
    route.mutedOutputs = {kOut1, kOut2};
    EXPECT_EQ(Midi::SendProcessorNote(route, state, instance, note, true, {5, 0, &Record}), 0u);
    // A note-off passes a muted output.
    Midi::SendProcessorNote(route, state, instance, note, false, {6, 0, &Record});
    EXPECT_EQ(NotesOn(false).size(), 2u);
}

TEST_F(ProcessorInstances, SecondProcessorOnAPortTakesTheFirstsNotes)
{
    Route route = MakeRoute();
    Processor first = MakeArpeggiator(kOut1);
    Processor second = MakeArpeggiator(kOut1);
    route.processors = {first, second};
    RouteRuntimeState& state = Midi::GetRouteRuntimeState(route.uniqueId);

    // A routed note reaching the output is taken by the first processor there.
    MidiMessage message = MakeMidi1Message(MidiStatus_NoteOn, 0, 60, 100);
    HeldNote record{kIn, 1, 0, 60, 0, 60, 51000, false};
    ASSERT_TRUE(
        Midi::CaptureProcessorNote(route, state, kOut1, ProcessorSide::Output, message, record, 0, {0, 0, &Record}));
    ASSERT_EQ(state.processorInstances.size(), 1u);
    EXPECT_EQ(state.processorInstances.front().processorId, first.uniqueId);
    // A note made by the second is never taken back by either.
    EXPECT_FALSE(Midi::CaptureProcessorNote(route, state, kOut1, ProcessorSide::Output, message, record,
                                            second.uniqueId, {0, 0, &Record}));

    for (uint64_t pulse = 1; pulse <= 12; ++pulse) {
        state.clockPosition += 4;
        Midi::StepProcessorsOnClock(route, state, {10 * pulse, 0, &Record});
    }
    // The first's step went into the second, whose own step reached the port.
    ASSERT_EQ(state.processorInstances.size(), 2u);
    EXPECT_EQ(state.processorInstances.back().processorId, second.uniqueId);
    std::vector<Sent> ons = NotesOn(true);
    ASSERT_FALSE(ons.empty());
    EXPECT_EQ(ons[0].outputPortKey, kOut1);
    EXPECT_EQ(ons[0].Note(), 60);
}

TEST_F(ProcessorInstances, RemovedProcessorReleasesOnTheNextPulse)
{
    Route route = MakeRoute();
    route.processors.push_back(MakeArpeggiator());
    RouteRuntimeState& state = Midi::GetRouteRuntimeState(route.uniqueId);
    ASSERT_TRUE(Hold(route, 60));
    for (uint64_t pulse = 1; pulse <= 6; ++pulse) {
        state.clockPosition += 4;
        Midi::StepProcessorsOnClock(route, state, {10 * pulse, 0, &Record});
    }
    ASSERT_EQ(NotesOn(true).size(), 1u);

    Route without = route;
    without.processors.clear();
    state.clockPosition += 4;
    // The route is copied without processors and stepped once more. The instance whose processor
    // is gone sends its note-off at that pulse's timestamp, 70, and is erased.
    Midi::StepProcessorsOnClock(without, state, {70, 0, &Record});
    ASSERT_EQ(NotesOn(false).size(), 1u);
    EXPECT_EQ(NotesOn(false)[0].timestamp, 70u);
    EXPECT_TRUE(state.processorInstances.empty());
}

TEST_F(ProcessorInstances, StopProcessorReleasesAtOnceAndRemoves)
{
    Route route = MakeRoute();
    route.processors.push_back(MakeArpeggiator());
    route.processors.push_back(MakeArpeggiator(kIn));
    route.processors[1].settings.keyMask.max = 50; // takes only low notes
    RouteRuntimeState& state = Midi::GetRouteRuntimeState(route.uniqueId);
    ASSERT_TRUE(Hold(route, 60));
    ASSERT_TRUE(Hold(route, 40));
    ASSERT_EQ(state.processorInstances.size(), 1u); // the first processor matched both
    // Both held notes went to the first processor, so the second one gets an instance only from
    // this call and holds nothing.
    Midi::GetProcessorInstance(state, route.processors[1], kIn);
    for (uint64_t pulse = 1; pulse <= 6; ++pulse) {
        state.clockPosition += 4;
        Midi::StepProcessorsOnClock(route, state, {1000 + pulse, 0, &Record});
    }
    ASSERT_EQ(NotesOn(true).size(), 1u);
    // Stopping by the first processor's id sends its note-off at once and erases only that
    // instance. The note-off is stamped one unit after the note-on it releases.
    Midi::StopProcessorInstance(route, route.processors[0].uniqueId);
    ASSERT_EQ(NotesOn(false).size(), 1u);
    // Never before its own note-on on the queue.
    EXPECT_EQ(NotesOn(false)[0].timestamp, NotesOn(true)[0].timestamp + 1);
    ASSERT_EQ(state.processorInstances.size(), 1u);
    EXPECT_EQ(state.processorInstances.front().processorId, route.processors[1].uniqueId);

    Route unknown = MakeRoute();
    Midi::StopProcessorInstance(unknown, 1); // no state: nothing happens
    EXPECT_EQ(RouteRuntimeStates().count(unknown.uniqueId), 0u);
}

TEST_F(ProcessorInstances, LastHeldNoteReleasesAndResetsThePattern)
{
    Route route = MakeRoute();
    route.processors.push_back(MakeArpeggiator());
    RouteRuntimeState& state = Midi::GetRouteRuntimeState(route.uniqueId);
    ASSERT_TRUE(Hold(route, 60));
    ASSERT_TRUE(Hold(route, 64));
    // Two held notes over 12 pulses give two steps, leaving stepIndex at 2. Letting go of 60 keeps
    // the pattern playing on 64. Letting go of the last note at 500 stops the pattern, resets
    // stepIndex to 0 and sends the final note-off at 500, so every note-on has its note-off.
    for (uint64_t pulse = 1; pulse <= 12; ++pulse) {
        state.clockPosition += 4;
        Midi::StepProcessorsOnClock(route, state, {10 * pulse, 0, &Record});
    }
    ProcessorInstance& instance = state.processorInstances.front();
    EXPECT_EQ(instance.stepIndex, 2u);
    EXPECT_TRUE(Hold(route, 60, false));
    EXPECT_TRUE(instance.playing);
    EXPECT_TRUE(Hold(route, 64, false, 500));
    EXPECT_FALSE(instance.playing);
    EXPECT_EQ(instance.stepIndex, 0u);
    EXPECT_EQ(NotesOn(false).back().timestamp, 500u);
    EXPECT_EQ(NotesOn(true).size(), NotesOn(false).size());
}

TEST_F(ProcessorInstances, MutedStepReleasesWithoutPlaying)
{
    Route route = MakeRoute();
    Processor arp = MakeArpeggiator();
    // Step 1 of four is muted. The first step plays at the sixth pulse, stamped 60, and the muted
    // second step at pulse twelve, stamped 120, only releases that note, so the instance stops
    // playing.
    arp.settings.stepMuted = {0, 1, 0, 0};
    route.processors.push_back(arp);
    RouteRuntimeState& state = Midi::GetRouteRuntimeState(route.uniqueId);
    ASSERT_TRUE(Hold(route, 60));
    for (uint64_t pulse = 1; pulse <= 12; ++pulse) {
        state.clockPosition += 4;
        Midi::StepProcessorsOnClock(route, state, {10 * pulse, 0, &Record});
    }
    ASSERT_EQ(NotesOn(true).size(), 1u);
    ASSERT_EQ(NotesOn(false).size(), 1u);
    EXPECT_EQ(NotesOn(false)[0].timestamp, 120u); // at the muted step
    EXPECT_FALSE(state.processorInstances.front().playing);
}

TEST_F(ProcessorInstances, Midi2NotesKeepTheirSixteenBitVelocity)
{
    Route route = MakeRoute();
    route.processors.push_back(MakeArpeggiator());
    RouteRuntimeState& state = Midi::GetRouteRuntimeState(route.uniqueId);
    // A raw MIDI 2.0 note-on: type 4, status 9, note 60 in data1 and velocity 12345 in the upper
    // 16 bits of word 1. The captured velocity must stay 12345 rather than pass through seven
    // bits, and the step must leave as a type 4 message.
    const uint32_t word0 = (4u << 28) | (9u << 20) | (60u << 8);
    MidiMessage on{UmpWords01(word0, 12345u << 16), 0, 2};
    HeldNote record{kIn, 1};
    ASSERT_TRUE(Midi::CaptureProcessorNote(route, state, kIn, ProcessorSide::Input, on, record, 0, {0, 0, &Record}));
    EXPECT_EQ(state.processorInstances.front().heldNotes[0].velocity, 12345);
    for (uint64_t pulse = 1; pulse <= 6; ++pulse) {
        state.clockPosition += 4;
        Midi::StepProcessorsOnClock(route, state, {10 * pulse, 0, &Record});
    }
    ASSERT_EQ(NotesOn(true).size(), 1u);
    EXPECT_EQ(UmpType(NotesOn(true)[0].word0), 4);
    EXPECT_EQ(UmpVelocity16(NotesOn(true)[0].word1), 12345);
}

// The note-off an arpeggio sends at once when its key is let go reaches the
// piano with the time that key's note-off came in; the steps the clock plays
// are timed as they are fed.
TEST_F(ProcessorInstances, ThePianoHearsTheReleaseWhenTheKeyWasLetGo)
{
    Route route = MakeRoute();
    route.processors.push_back(MakeArpeggiator());
    RouteRuntimeState& state = Midi::GetRouteRuntimeState(route.uniqueId);
    PianoFeedCapture piano;
    HeldNote record{kIn, 1};
    ASSERT_TRUE(Midi::CaptureProcessorNote(route, state, kIn, ProcessorSide::Input,
                                           MakeMidi1Message(MidiStatus_NoteOn, 0, 60, 100), record, 0,
                                           {0, 0, &Record}));
    // stepFed is read before the pulses run, so the clock step's note-on must be stamped at or
    // after it. The note-off is captured with an arrival 20 ms in the past and must carry exactly
    // that arrival.
    const uint64_t stepFed = PianoFeedNowNs();
    for (uint64_t pulse = 1; pulse <= 6; ++pulse) {
        state.clockPosition += 4;
        Midi::StepProcessorsOnClock(route, state, {10 * pulse, 0, &Record});
    }
    ASSERT_EQ(NotesOn(true).size(), 1u);
    const uint64_t letGo = PianoFeedNowNs() - 20'000'000;
    ASSERT_TRUE(Midi::CaptureProcessorNote(route, state, kIn, ProcessorSide::Input,
                                           MakeMidi1Message(MidiStatus_NoteOff, 0, 60, 0), record, 0,
                                           {70, letGo, &Record}));
    const std::vector<PianoEvent> events = piano.Take();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, PianoEvent_NoteOn);
    EXPECT_GE(events[0].timeNs, stepFed);
    EXPECT_EQ(events[1].kind, PianoEvent_NoteOff);
    EXPECT_EQ(events[1].timeNs, letGo);
}
