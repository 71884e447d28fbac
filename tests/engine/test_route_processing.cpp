/*
 * Drives Midi::ProcessMidiEvent through EngineFixture against published port and route snapshots.
 * It then inspects what reached the recording callback (TakeSent, TakeNoteEvents), the per-route
 * runtime states, the pending remote program, the MIDI task queue and the route UI snapshot. Ports
 * are named by unique id in routes, but events arrive by endpoint hash, so a hash can lead to
 * several input records. Each test publishes its own ports and routes before sending, and the
 * fixture resets the two remote-control atomics around every test.
 */
#include "engine_fixture.h"

#include <map>

#include "engine/midi_task_queue.h"
#include "engine/publication.h"
#include "engine/remote_control.h"
#include "engine/route_processing.h"
#include "engine/route_triggers.h"
#include "model/routes_document.h"

using namespace EngineTest;

namespace {

// Ids and hashes are kept distinct so a test can tell which one a lookup uses.
constexpr uint64_t kIn = 100;
constexpr uint64_t kInHash = 0xC10C;
constexpr uint64_t kOtherIn = 101;
constexpr uint64_t kOtherHash = 0x0DD;
constexpr uint64_t kOutA = 201;
constexpr uint64_t kOutB = 202;
constexpr uint64_t kOutC = 203;
// As an event filter, all ones lets the event reach every route, while another value limits it to
// the route with that id. As a port id, it means no remote-control port.
constexpr uint64_t kAll = ~uint64_t{0};

void Send(uint64_t hash, uint64_t words01, uint64_t wordCount = 1, uint64_t timestamp = 0, uint64_t filter = kAll)
{
    // RecordingCallback is attached so every forwarded message is captured for TakeSent.
    Midi::ProcessMidiEvent({hash, {words01, 0, wordCount}, filter, true, {timestamp, 0, &RecordingCallback}});
}

uint64_t RealTime(uint8_t status)
{
    // Only the first two packed words are kept, which is all a one-word real-time message needs.
    return MakeSystemRealTimeMessage(status).words01;
}

std::vector<Port> StandardPorts()
{
    return {InputPort(kIn, kInHash), InputPort(kOtherIn, kOtherHash), OutputPort(kOutA), OutputPort(kOutB),
            OutputPort(kOutC)};
}

struct RouteProcessingTest : EngineFixture {
    // Both atomics are process-wide, so they are cleared before and after each test to keep one
    // test's remote-control port or captured program from reaching the next.
    void SetUp() override
    {
        EngineFixture::SetUp();
        RemoteControlInputPortId.store(kAll);
        PendingRemoteProgram.store(-1);
    }
    void TearDown() override
    {
        RemoteControlInputPortId.store(kAll);
        PendingRemoteProgram.store(-1);
        EngineFixture::TearDown();
    }
};

} // namespace

TEST_F(RouteProcessingTest, ExternalClockMeasuresTheQuarterNoteAfterStart)
{
    Route clocked = MakeRoute(1, {}, {kOutA, kOutB});
    clocked.clockInputPortId = kIn;
    clocked.mutedOutputs = {kOutB};
    // Route 2 takes kIn as an ordinary input, so it shows that transport from a clock port stays
    // with the clocked route.
    Route other = MakeRoute(2, {kIn}, {kOutC}); // internal clock: the pulses must not reach it
    Publish(StandardPorts(), {clocked, other});

    FakeNowMs().store(5000);
    Send(kInHash, RealTime(SystemRealTime_Start));
    // Twenty-four pulses make one quarter note. At 20 ms apart the last pulse lands at 5480, so
    // the quarter measured from Start at 5000 is 480 ms, and the next quarter starts at 5480.
    for (int pulse = 1; pulse <= 24; ++pulse) {
        FakeNowMs().store(5000 + 20 * pulse);
        Send(kInHash, RealTime(SystemRealTime_TimingClock));
    }
    RouteRuntimeState& state = RouteRuntimeStates()[1];
    EXPECT_TRUE(state.tempoMeasured);
    EXPECT_EQ(state.quarterNoteMs, 480u);
    EXPECT_EQ(state.quarterStartMs, 5480u);
    // Each pulse advances the position by 4, so 24 pulses give 96.
    EXPECT_EQ(state.clockPosition, 96u);
    EXPECT_EQ(state.lastClockSource, kIn);
    // Route 2 was never clocked, so no runtime state was created for it.
    EXPECT_FALSE(RouteRuntimeStates().contains(2));

    // Forwarded to the unmuted output only, with the clock port as source.
    auto sent = TakeSent();
    // Start plus 24 pulses makes 25 messages, all sent to kOutA: kOutB is muted and route 2
    // receives no clock.
    ASSERT_EQ(sent.size(), 25u);
    for (const Sent& s : sent) {
        EXPECT_EQ(s.outputPortKey, kOutA);
        EXPECT_EQ(s.sourcePortKey, kIn);
        EXPECT_EQ(s.routeId, 1u);
        EXPECT_EQ(s.wordCount, 1u);
    }
    EXPECT_EQ(UmpStatusByte(sent[0].Word0()), SystemRealTime_Start);
    EXPECT_EQ(UmpStatusByte(sent[24].Word0()), SystemRealTime_TimingClock);
}

TEST_F(RouteProcessingTest, WithoutStartTheSecondQuarterMeasures)
{
    Route clocked = MakeRoute(1, {}, {kOutA});
    clocked.clockInputPortId = kIn;
    Publish(StandardPorts(), {clocked});
    for (int pulse = 1; pulse <= 48; ++pulse) {
        FakeNowMs().store(2000 + 25 * pulse);
        Send(kInHash, RealTime(SystemRealTime_TimingClock));
        // Without Start, the first 24 pulses only fix where a quarter begins (2000 + 24 × 25 =
        // 2600). The next 24 pulses measure it: 3200 − 2600 = 600 ms.
        if (pulse == 24) {
            EXPECT_FALSE(RouteRuntimeStates()[1].tempoMeasured);
            EXPECT_EQ(RouteRuntimeStates()[1].quarterStartMs, 2600u);
        }
    }
    EXPECT_TRUE(RouteRuntimeStates()[1].tempoMeasured);
    EXPECT_EQ(RouteRuntimeStates()[1].quarterNoteMs, 600u);
}

TEST_F(RouteProcessingTest, StartResetsThePositionContinueKeepsItStopStops)
{
    Route clocked = MakeRoute(1, {}, {kOutA});
    clocked.clockInputPortId = kIn;
    Publish(StandardPorts(), {clocked});
    for (int i = 0; i < 5; ++i)
        Send(kInHash, RealTime(SystemRealTime_TimingClock));
    RouteRuntimeState& state = RouteRuntimeStates()[1];
    // Five pulses at 4 units each give 20, counted from zero without any Start.
    EXPECT_EQ(state.clockPosition, 20u);
    Send(kInHash, RealTime(SystemRealTime_Stop));
    EXPECT_TRUE(state.stopped);
    EXPECT_EQ(state.quarterStartMs, 0u);
    // Continue resumes at the kept position, while the Start that follows rewinds it to 0.
    Send(kInHash, RealTime(SystemRealTime_Continue));
    EXPECT_FALSE(state.stopped);
    EXPECT_EQ(state.clockPosition, 20u);
    Send(kInHash, RealTime(SystemRealTime_Start));
    EXPECT_EQ(state.clockPosition, 0u);
}

TEST_F(RouteProcessingTest, TimestampedPulsesMeasureTheirInterval)
{
    Route clocked = MakeRoute(1, {}, {kOutA});
    clocked.clockInputPortId = kIn;
    Publish(StandardPorts(), {clocked});
    // Event timestamps step by 20 (100, 120, 140) while the fake clock steps by 10 ms, which gives
    // an interval of 20 and 2.0 units per ms. The forwarded message keeps its own timestamp of
    // 140.
    for (int pulse = 0; pulse < 3; ++pulse) {
        FakeNowMs().store(1000 + 10 * pulse);
        Send(kInHash, RealTime(SystemRealTime_TimingClock), 1, 100 + 20 * pulse);
    }
    RouteRuntimeState& state = RouteRuntimeStates()[1];
    EXPECT_EQ(state.pulseInterval, 20u);
    EXPECT_DOUBLE_EQ(state.unitsPerMs, 2.0);
    EXPECT_EQ(state.lastPulseTimestamp, 140u);
    EXPECT_EQ(TakeSent().back().timestamp, 140u);
}

TEST_F(RouteProcessingTest, WrongWordCountsAreIgnored)
{
    Route route = MakeRoute(1, {kIn}, {kOutA});
    route.clockInputPortId = kIn;
    Publish(StandardPorts(), {route});
    // A real-time message needs one word, a MIDI 1 note one word, and a MIDI 2 note two. Each
    // mismatch is dropped before routing and before note tracking.
    Send(kInHash, RealTime(SystemRealTime_TimingClock), 2);
    Send(kInHash, Midi1Words(MidiStatus_NoteOn, 0, 60, 100), 2);
    Send(kInHash, Midi2Words(MidiStatus_NoteOn, 0, 60, 0xFFFF0000u), 1);
    EXPECT_TRUE(TakeSent().empty());
    EXPECT_TRUE(TakeNoteEvents().empty());
}

TEST_F(RouteProcessingTest, ClockFromAPortThatClocksNoRouteGoesNowhere)
{
    Publish(StandardPorts(), {MakeRoute(1, {kIn}, {kOutA})});
    // kIn is only an ordinary input of route 1 and clocks no route, yet its clock still does not
    // reach route 1.
    Send(kInHash, RealTime(SystemRealTime_TimingClock));
    EXPECT_TRUE(TakeSent().empty()) << "transport never takes the input path";
}

TEST_F(RouteProcessingTest, OtherSystemMessagesPassAsPlainMessages)
{
    Publish(StandardPorts(), {MakeRoute(1, {kIn}, {kOutA})});
    uint64_t songPosition = MakeSystemRealTimeMessage(0xF2).words01;
    // Song position is not clock transport, so it goes down the ordinary path with its three words
    // intact.
    Send(kInHash, songPosition, 3);
    auto sent = TakeSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].wordCount, 3u);
}

TEST_F(RouteProcessingTest, RemoteControlProgramChangeIsCapturedAndStillRouted)
{
    Publish(StandardPorts(), {MakeRoute(1, {kIn}, {kOutA})});
    RemoteControlInputPortId.store(kIn);
    // The program number is captured and the message is still forwarded like any other.
    // exchange(-1) reads and clears the value, so the next check starts from -1.
    Send(kInHash, Midi1Words(MidiStatus_ProgramChange, 3, 42, 0));
    EXPECT_EQ(PendingRemoteProgram.exchange(-1), 42);
    EXPECT_EQ(TakeSent().size(), 1u);

    // For the two-word form, the program number goes in the top byte of the data word passed last.
    Send(kInHash, Midi2Words(MidiStatus_ProgramChange, 0, 0, 17u << 24), 2);
    EXPECT_EQ(PendingRemoteProgram.exchange(-1), 17);

    Send(kOtherHash, Midi1Words(MidiStatus_ProgramChange, 0, 5, 0));
    EXPECT_EQ(PendingRemoteProgram.load(), -1) << "another port";
    // A filter naming one route marks a queued task rather than fresh input, so it is not captured
    // even on the remote-control port.
    Send(kInHash, Midi1Words(MidiStatus_ProgramChange, 0, 5, 0), 1, 0, /*filter*/ 1);
    EXPECT_EQ(PendingRemoteProgram.load(), -1) << "a task for one route only";
}

TEST_F(RouteProcessingTest, RemoteControlIgnoresDisabledPortsAndOtherGroups)
{
    std::vector<Port> ports = StandardPorts();
    ports[0].group = 2;
    // No routes are published: capture depends only on the port record, not on any route.
    Publish(ports, {});
    RemoteControlInputPortId.store(kIn);
    // The port is set to group 2, so a program change in group 1 is ignored.
    Send(kInHash, Midi1Words(MidiStatus_ProgramChange, 0, 9, 0, /*group*/ 1));
    EXPECT_EQ(PendingRemoteProgram.load(), -1);
    Send(kInHash, Midi1Words(MidiStatus_ProgramChange, 0, 9, 0, /*group*/ 2));
    EXPECT_EQ(PendingRemoteProgram.exchange(-1), 9);
    ports[0].enabled = false;
    Publish(ports, {});
    // The same group-2 message is ignored once the port is disabled.
    Send(kInHash, Midi1Words(MidiStatus_ProgramChange, 0, 9, 0, /*group*/ 2));
    EXPECT_EQ(PendingRemoteProgram.load(), -1);
}

TEST_F(RouteProcessingTest, MutedInputsPassOnlyReleases)
{
    Route route = MakeRoute(1, {kIn}, {kOutA});
    route.mutedInputs = {kIn};
    Publish(StandardPorts(), {route});
    struct Case {
        const char* what;
        uint64_t words;
        bool passes;
    } cases[] = {
        {"note on", Midi1Words(MidiStatus_NoteOn, 0, 60, 100), false},
        {"note off", Midi1Words(MidiStatus_NoteOff, 0, 60, 0), true},
        {"note on velocity 0", Midi1Words(MidiStatus_NoteOn, 0, 60, 0), true},
        {"sustain off", Midi1Words(MidiStatus_ControlChange, 0, 64, 0), true},
        {"sustain on", Midi1Words(MidiStatus_ControlChange, 0, 64, 127), false},
        {"cc 65 off", Midi1Words(MidiStatus_ControlChange, 0, 65, 0), false},
    };
    for (const Case& c : cases) {
        Send(kInHash, c.words);
        EXPECT_EQ(TakeSent().size(), c.passes ? 1u : 0u) << c.what;
    }
}

TEST_F(RouteProcessingTest, FanOutReachesEveryOutputInOrder)
{
    std::vector<Port> ports = StandardPorts();
    // Port 300 is an input and 999 is unknown, so both are skipped while the remaining outputs
    // keep their listed order.
    ports.push_back(InputPort(300, 0x300)); // an input listed as output: fails the output check
    Publish(ports, {MakeRoute(1, {kIn}, {kOutC, kOutA, 300, 999, kOutB})});
    Send(kInHash, Midi1Words(MidiStatus_NoteOn, 0, 60, 100));
    auto sent = TakeSent();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].outputPortKey, kOutC);
    EXPECT_EQ(sent[1].outputPortKey, kOutA);
    EXPECT_EQ(sent[2].outputPortKey, kOutB);
}

TEST_F(RouteProcessingTest, MessageMatchingTwoInputsOfOneRouteRunsTwice)
{
    std::vector<Port> ports = StandardPorts();
    Port twin = InputPort(102, kInHash);
    twin.direction = PortDirection_Both;
    ports.push_back(twin);
    Port destination = OutputPort(103);
    destination.endpointIdHash = kInHash; // same endpoint, other direction: not an input
    ports.push_back(destination);
    // Route inputs are matched in the order of the port list for the source, so kIn comes first,
    // then twin 102. Port 103 shares the hash but is output only, so it never matches as an input.
    Publish(ports, {MakeRoute(1, {kIn, 103, 102}, {kOutA})});

    Send(kInHash, Midi1Words(MidiStatus_NoteOn, 0, 60, 100));
    auto sent = TakeSent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].sourcePortKey, kIn);
    EXPECT_EQ(sent[1].sourcePortKey, 102u);
    auto events = TakeNoteEvents();
    // Only the first match, kIn, records an input note event, while each of the two passes records
    // an output event.
    ASSERT_EQ(events.size(), 3u) << "one input event, two output events";
    EXPECT_EQ(events[0].portKey, kIn);
}

TEST_F(RouteProcessingTest, DisabledRoutesFiltersAndUnavailablePorts)
{
    Route disabled = MakeRoute(1, {kIn}, {kOutA});
    disabled.enabled = false;
    Route filtered = MakeRoute(2, {kIn}, {kOutB});
    std::vector<Port> ports = StandardPorts();
    Publish(ports, {disabled, filtered});
    // Route 1 is disabled, and filter 2 limits the event to route 2, so only kOutB is reached.
    Send(kInHash, Midi1Words(MidiStatus_ControlChange, 0, 1, 1), 1, 0, /*filter*/ 2);
    auto sent = TakeSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].outputPortKey, kOutB);

    ports[0].available = false;
    // An unavailable input port stops every event from it, even with the filter open to all
    // routes.
    Publish(ports, {filtered});
    Send(kInHash, Midi1Words(MidiStatus_ControlChange, 0, 1, 1));
    EXPECT_TRUE(TakeSent().empty());
}

TEST_F(RouteProcessingTest, UnknownVoiceSplittingPassesPlainMessagesAndDropsNotes)
{
    Route route = MakeRoute(1, {kIn}, {kOutA});
    // Seven is not a named mode: notes are dropped but other messages still pass.
    route.voiceSplitting = static_cast<VoiceSplittingMode>(7);
    Publish(StandardPorts(), {route});
    Send(kInHash, Midi1Words(MidiStatus_NoteOn, 0, 60, 100));
    EXPECT_TRUE(TakeSent().empty());
    Send(kInHash, Midi1Words(MidiStatus_ControlChange, 0, 1, 1));
    EXPECT_EQ(TakeSent().size(), 1u);
}

TEST_F(RouteProcessingTest, VoiceSplittingSpreadsAChordAndReleasesWhenSwitchedOff)
{
    Route route = MakeRoute(1, {kIn}, {kOutA, kOutB, kOutC});
    route.voiceSplitting = VoiceSplittingMode::BottomUp;
    std::vector<Port> ports = StandardPorts();
    Publish(ports, {route});
    // Bottom-up splitting gives the chord's notes to the outputs in order, so 60 goes to A, 64 to
    // B and 67 to C.
    for (uint8_t note : {60, 64, 67})
        Send(kInHash, Midi1Words(MidiStatus_NoteOn, 0, note, 100));
    auto sent = TakeSent();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].outputPortKey, kOutA);
    EXPECT_EQ(sent[1].outputPortKey, kOutB);
    EXPECT_EQ(sent[2].outputPortKey, kOutC);
    EXPECT_EQ(UmpData1(sent[2].Word0()), 67);

    route.voiceSplitting = VoiceSplittingMode::Off;
    Publish(ports, {route});
    Send(kInHash, Midi1Words(MidiStatus_ControlChange, 0, 1, 5));
    sent = TakeSent();
    // The first event after splitting is switched off releases every remembered voice before it is
    // forwarded to all outputs.
    ASSERT_EQ(sent.size(), 6u) << "three remembered voices released, then the controller to three outputs";
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(UmpStatus(sent[i].Word0()), MidiStatus_NoteOff);
    EXPECT_EQ(UmpStatus(sent[3].Word0()), MidiStatus_ControlChange);
}

// A voice that moves to another output because a note came from the route's
// other input still leaves through its own input's modifiers and is ended
// where it sounds.
TEST_F(RouteProcessingTest, VoicesFromTwoInputsEndWhereTheySound)
{
    Route route = MakeRoute(1, {kIn, kOtherIn}, {kOutA, kOutB});
    route.voiceSplitting = VoiceSplittingMode::BottomUp;
    Modifier octave;
    octave.type = ModifierType::Transpose;
    octave.transpose = 12;
    route.inputModifiers[kIn] = {octave};
    Publish(StandardPorts(), {route});

    Send(kInHash, Midi1Words(MidiStatus_NoteOn, 0, 60, 100));    // 72 on A
    Send(kOtherHash, Midi1Words(MidiStatus_NoteOn, 0, 50, 100)); // 50 takes A, 72 moves to B
    Send(kInHash, Midi1Words(MidiStatus_NoteOff, 0, 60, 0));
    Send(kOtherHash, Midi1Words(MidiStatus_NoteOff, 0, 50, 0));

    // Per output and note, a note on with velocity above 0 adds one and anything else subtracts
    // one, so a positive count is a note left sounding.
    std::map<std::pair<uint64_t, int>, int> sounding;
    for (const Sent& s : TakeSent()) {
        uint8_t status = UmpStatus(s.Word0());
        ASSERT_TRUE(status == MidiStatus_NoteOn || status == MidiStatus_NoteOff);
        int& count = sounding[{s.outputPortKey, UmpData1(s.Word0())}];
        count += status == MidiStatus_NoteOn && UmpData2(s.Word0()) > 0 ? 1 : -1;
    }
    for (const auto& [key, count] : sounding) {
        EXPECT_LE(count, 0) << "note " << key.second << " left sounding on output " << key.first;
        EXPECT_NE(key.second, 60) << "the voice from the transposed input lost its transpose";
    }
    // Releasing both voices must leave the route tracking no sounding notes.
    EXPECT_TRUE(RouteRuntimeStates()[1].soundingNotes.empty());
}

TEST_F(RouteProcessingTest, TriggersQueueOneTaskPerTargetWithClampedData)
{
    // The route has no inputs, since triggers only need outputs. Note 200 and controller value 200
    // are both clamped to 127. A trigger with no output port goes to every output, which gives the
    // note two tasks. The program trigger's odd timing and the unknown message type queue nothing,
    // which leaves three tasks.
    Route route = MakeRoute(9, {}, {kOutA, kOutB});
    RouteTrigger note;
    note.note = 200;
    note.velocity = 90;
    RouteTrigger cc;
    cc.message = TriggerMessage::ControlChange;
    cc.controller = 7;
    cc.value = 200;
    cc.outputPortId = kOutB;
    RouteTrigger program;
    program.message = TriggerMessage::ProgramChange;
    program.program = 5;
    program.when = static_cast<TriggerWhen>(3); // not a preset-load trigger
    RouteTrigger unknown;
    unknown.message = static_cast<TriggerMessage>(9);
    route.triggers = {note, cc, program, unknown};

    // The worker is stopped so it cannot drain the queue, the queue is made to accept tasks, and
    // leftovers are popped so only this call's tasks are counted. Each TryAcquire on the semaphore
    // is paired with one pop from the ring.
    Midi::StopBackendWorker();
    GetMidiTaskQueue().accepting.store(true);
    while (GetMidiTaskQueue().semaphore.TryAcquire())
        GetMidiTaskQueue().ring.TryPop();
    Midi::SendRouteTriggers(route);

    std::vector<MidiTask> tasks;
    while (GetMidiTaskQueue().semaphore.TryAcquire())
        tasks.push_back(*GetMidiTaskQueue().ring.TryPop());
    ASSERT_EQ(tasks.size(), 3u);
    for (const MidiTask& task : tasks) {
        EXPECT_EQ(task.kind, MidiTaskKind::RouteOutput);
        EXPECT_EQ(task.route.uniqueId, 9u);
        EXPECT_EQ(task.wordCount, 0u);
        EXPECT_EQ(task.callback, nullptr);
    }
    EXPECT_EQ(tasks[0].outputPortKey, kOutA);
    EXPECT_EQ(tasks[1].outputPortKey, kOutB);
    EXPECT_EQ(tasks[0].words01, Midi1Words(MidiStatus_NoteOn, 0, 127, 90));
    EXPECT_EQ(tasks[2].outputPortKey, kOutB);
    EXPECT_EQ(tasks[2].words01, Midi1Words(MidiStatus_ControlChange, 0, 7, 127));
}

TEST_F(RouteProcessingTest, PublishedRoutesAreAnImmutableCopy)
{
    RoutesDocument& document = GetRoutesDocument();
    std::vector<Route> saved = document.routes;
    uint64_t savedHash = document.publishedHash;
    document.routes = {MakeRoute(5, {kIn}, {kOutA})};
    // PublishRoutes copies the routes into a new snapshot and records the hash. The document is
    // restored at the end because it is shared by the other tests.
    PublishRoutes(0x1234);
    EXPECT_EQ(document.publishedHash, 0x1234u);
    RoutesSnapshotPtr held = LoadRoutesSnapshot();
    ASSERT_EQ(held->size(), 1u);

    document.routes[0].outputs = {kOutB}; // an edit after publication
    EXPECT_EQ(LoadRoutesSnapshot()->at(0).outputs, std::vector<uint64_t>{kOutA});
    // A matching hash still produces a new snapshot, so an edit is published even when the caller
    // passes an unchanged hash.
    PublishRoutes(0x1234); // same hash, new snapshot all the same
    EXPECT_NE(LoadRoutesSnapshot(), held);
    EXPECT_EQ(held->at(0).outputs, std::vector<uint64_t>{kOutA}) << "a reader's snapshot never changes";
    EXPECT_EQ(LoadRoutesSnapshot()->at(0).outputs, std::vector<uint64_t>{kOutB});

    document.routes = saved;
    document.publishedHash = savedHash;
}

TEST_F(RouteProcessingTest, UiSnapshotHoldsOnlyRoutesThatRan)
{
    Publish(StandardPorts(), {MakeRoute(1, {kIn}, {kOutA}), MakeRoute(2, {kOtherIn}, {kOutB})});
    Send(kInHash, Midi1Words(MidiStatus_NoteOn, 0, 60, 100));
    RouteRuntimeStates()[1].lastActivityMs = 4242; // as the output backend stamps it
    RouteRuntimeStates()[1].outputActivity[kOutA] = 4242;
    // Route 2 never received an event, so it has no runtime state and is left out of the UI
    // snapshot.
    Midi::PublishRouteUiState();
    RouteUiSnapshotPtr snapshot = LoadRouteUiSnapshot();
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->size(), 1u);
    ASSERT_TRUE(snapshot->contains(1));
    EXPECT_EQ(snapshot->at(1).lastActivityMs, 4242u);
    // Route 1 has no clock, so the 500 ms quarter comes from its state without any measurement.
    EXPECT_EQ(snapshot->at(1).quarterNoteMs, 500u);
    EXPECT_EQ(snapshot->at(1).outputActivity.at(kOutA), 4242u);

    RouteRuntimeStates().clear();
    Midi::PublishRouteUiState();
    EXPECT_TRUE(LoadRouteUiSnapshot()->empty());
    // Snapshots are shared pointers: clearing the states and republishing swaps in an empty map,
    // while the held pointer keeps the old one.
    EXPECT_EQ(snapshot->size(), 1u) << "the old map lives on while held";
}

TEST_F(RouteProcessingTest, UiSnapshotIsReplacedOnlyWhenSomethingShownChanged)
{
    Publish(StandardPorts(), {MakeRoute(1, {kIn}, {kOutA})});
    Send(kInHash, Midi1Words(MidiStatus_NoteOn, 0, 60, 100));
    Midi::PublishRouteUiState();
    RouteUiSnapshotPtr first = LoadRouteUiSnapshot();
    Midi::PublishRouteUiState();
    // An unchanged state keeps the same map, so readers can compare pointers to detect changes.
    EXPECT_EQ(LoadRouteUiSnapshot(), first) << "nothing changed: the same map stays";

    RouteRuntimeStates()[1].inputActivity[kIn] = 777;
    Midi::PublishRouteUiState();
    ASSERT_NE(LoadRouteUiSnapshot(), first);
    EXPECT_EQ(LoadRouteUiSnapshot()->at(1).inputActivity.at(kIn), 777u);
}

TEST_F(RouteProcessingTest, PortsSnapshotFindsPortsByKeyAndInputsBySource)
{
    Port disabled = InputPort(50, kInHash);
    disabled.enabled = false;
    Port duplicate = OutputPort(kOutA);
    duplicate.group = 3;
    // The second kOutA record and the disabled input share a key or a hash with other records, so
    // they test first-match lookup and input filtering.
    PortsSnapshotPtr snapshot = MakePortsSnapshot({InputPort(kIn, kInHash), disabled, OutputPort(kOutA), duplicate,
                                                   InputPort(kOtherIn, kInHash)});
    ASSERT_NE(FindSnapshotPort(snapshot.get(), kOutA), nullptr);
    EXPECT_EQ(FindSnapshotPort(snapshot.get(), kOutA)->group, kAnyPortGroup) << "the first record with a key";
    EXPECT_EQ(FindSnapshotPort(snapshot.get(), 999), nullptr);
    EXPECT_EQ(FindSnapshotPort(nullptr, kOutA), nullptr);
    // Index 1 is the disabled input and is left out. Indices 2 and 3 are outputs.
    EXPECT_EQ(snapshot->inputsBySource.at(kInHash), (std::vector<uint32_t>{0, 4})) << "usable inputs, in list order";
}

TEST_F(RouteProcessingTest, AnEventReachesOnlyTheRoutesOfItsInputInRouteOrder)
{
    // Three routes on one input among many on others, interleaved; a second
    // input record of the same source leads to route 3 as well.
    Port second = InputPort(kOtherIn, kInHash);
    // Here kOtherIn shares kInHash, so one event arrives through two input records.
    std::vector<Port> ports = {InputPort(kIn, kInHash), second, OutputPort(kOutA), OutputPort(kOutB),
                               OutputPort(kOutC)};
    std::vector<Route> routes;
    // Routes 1, 2 and 3 are inserted after the 5th, 20th and 30th unrelated routes. The expected
    // order then shows that delivery follows the route list, not port or route ids.
    for (uint64_t id = 1; id <= 40; ++id) {
        Port other = InputPort(1000 + id, 5000 + id);
        ports.push_back(other);
        routes.push_back(MakeRoute(100 + id, {other.uniqueId}, {kOutC}));
        if (id == 5)
            routes.push_back(MakeRoute(1, {kIn}, {kOutA}));
        if (id == 20)
            routes.push_back(MakeRoute(2, {kIn}, {kOutB}));
        if (id == 30)
            routes.push_back(MakeRoute(3, {kOtherIn, kIn}, {kOutA}));
    }
    Publish(ports, routes);
    Send(kInHash, Midi1Words(MidiStatus_ControlChange, 0, 7, 100));
    std::vector<uint64_t> order;
    for (const Sent& s : TakeSent())
        order.push_back(s.routeId);
    // Route 3 names both matching ports, so it runs once for each of them.
    EXPECT_EQ(order, (std::vector<uint64_t>{1, 2, 3, 3})) << "route 3 hears the event through both of its inputs";
}
