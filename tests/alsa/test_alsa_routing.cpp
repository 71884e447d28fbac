// End to end on the real sequencer: a test client's note goes through a
// published route and the worker, and leaves from "Tarnwick Output".
#include "alsa/seq_peer.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "engine/clock.h"
#include "midi/alsa_input.h"
#include "midi/alsa_output.h"
#include "midi/onscreen_keyboard.h"
#include "midi/port_subscriptions.h"
#include "midi/send_failures.h"

using namespace Midi;

namespace {

class AlsaRoutingTest : public AlsaSessionTest {
protected:
    void SetUp() override
    {
        AlsaSessionTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        AddEnabledPair(keys, "Keys Out", synth, "Synth In", keysPort, synthPort, inKey, outKey);
    }

    // A source port of `from` and a destination port of `to`, listed,
    // enabled and connected; their port numbers and keys are put in the rest.
    void AddEnabledPair(SeqPeer& from, const char* sourceName, SeqPeer& to, const char* destinationName,
                        int& sourcePort, int& destinationPort, uint64_t& sourceKey, uint64_t& destinationKey)
    {
        sourcePort = from.AddSource(sourceName);
        destinationPort = to.AddDestination(destinationName);
        ASSERT_GE(sourcePort, 0);
        ASSERT_GE(destinationPort, 0);
        RefreshAlsaMidiPorts();
        Port* in = FindListedPort(MakeAlsaPortId("source", from.client, sourcePort), 1);
        Port* out = FindListedPort(MakeAlsaPortId("destination", to.client, destinationPort), 2);
        ASSERT_TRUE(in && out);
        in->enabled = true;
        out->enabled = true;
        sourceKey = in->uniqueId;
        destinationKey = out->uniqueId;
        SyncPortConnections();
        PublishPortList();
    }

    // Keys to the synth, running.
    void StartPlainRoute()
    {
        Route route;
        route.inputs = {inKey};
        route.outputs = {outKey};
        Publish({route});
        StartWorker();
    }

    // The next note end the synth hears (a note-on of velocity 0 counts).
    std::optional<snd_seq_event_t> WaitForNoteOff()
    {
        return synth.WaitFor([](const snd_seq_event_t& e) {
            return e.type == SND_SEQ_EVENT_NOTEOFF || (e.type == SND_SEQ_EVENT_NOTEON && e.data.note.velocity == 0);
        });
    }

    // Received by the synth from "Tarnwick Output".
    bool FromTarnwick(const snd_seq_event_t& e)
    {
        return e.source.client == Session().clientId && e.source.port == Session().outputPort;
    }

    SeqPeer keys{"Keys"};
    SeqPeer synth{"Synth"};
    int keysPort = -1;
    int synthPort = -1;
    uint64_t inKey = 0;
    uint64_t outKey = 0;
};

Modifier Transpose(int8_t semitones)
{
    Modifier m;
    m.type = ModifierType::Transpose;
    m.transpose = semitones;
    return m;
}

} // namespace

TEST_F(AlsaRoutingTest, NoteThroughARouteWithTransposeAndItsNoteOff)
{
    Route route;
    route.inputs = {inKey};
    route.outputs = {outKey};
    route.modifiers = {Transpose(12)};
    Publish({route});
    StartWorker();

    ASSERT_GE(keys.Send(NoteOn(0, 60, 100), keysPort), 0);
    auto on = synth.WaitForType(SND_SEQ_EVENT_NOTEON);
    ASSERT_TRUE(on);
    EXPECT_TRUE(FromTarnwick(*on));
    EXPECT_EQ(on->queue, SND_SEQ_QUEUE_DIRECT);
    EXPECT_EQ(on->data.note.channel, 0);
    EXPECT_EQ(on->data.note.note, 72);
    EXPECT_EQ(on->data.note.velocity, 100);

    ASSERT_GE(keys.Send(NoteOff(0, 60, 0), keysPort), 0);
    auto off = WaitForNoteOff();
    ASSERT_TRUE(off);
    EXPECT_EQ(off->data.note.note, 72);
}

TEST_F(AlsaRoutingTest, OnscreenKeyboardNotesReachTheRoutesThatUseIt)
{
    Route route;
    route.inputs = {OnscreenKeyboardPortKey};
    route.outputs = {outKey};
    Route other; // its input is another port: the keyboard does not reach it
    other.inputs = {inKey};
    other.outputs = {outKey};
    other.modifiers = {Transpose(5)};
    Publish({route, other});
    StartWorker();

    SendOnscreenKeyboardNote(60, 200, 0, true);
    auto on = synth.WaitForType(SND_SEQ_EVENT_NOTEON);
    ASSERT_TRUE(on);
    EXPECT_EQ(on->data.note.note, 60);
    EXPECT_EQ(on->data.note.velocity, 127);
    OnscreenMouseNote = {60, 0};
    ReleaseOnscreenMouseNote();
    ReleaseOnscreenMouseNote(); // nothing more
    std::vector<snd_seq_event_t> rest = synth.CollectNotes(kQuietMs);
    ASSERT_EQ(rest.size(), 1u);
    EXPECT_EQ(rest[0].type, SND_SEQ_EVENT_NOTEOFF);
    EXPECT_EQ(rest[0].data.note.note, 60);
}

TEST_F(AlsaRoutingTest, DirectAndQueuedSendsAndActivityStamps)
{
    const Port* out = FindListedPort(MakeAlsaPortId("destination", synth.client, synthPort), 2);
    ASSERT_TRUE(out);
    RouteRuntimeState state;

    SendAlsaMidiOutput(*out, state, inKey, outKey, 0x20913C64u, 0, 0);
    auto direct = synth.WaitForType(SND_SEQ_EVENT_NOTEON);
    ASSERT_TRUE(direct);
    EXPECT_EQ(direct->queue, SND_SEQ_QUEUE_DIRECT);
    EXPECT_EQ(direct->data.note.channel, 1);
    EXPECT_EQ(direct->dest.client, synth.client);
    EXPECT_EQ(direct->dest.port, synthPort);
    EXPECT_GT(state.lastActivityMs, 0u);
    EXPECT_EQ(state.inputActivity.at(inKey), state.lastActivityMs);
    EXPECT_EQ(state.outputActivity.at(outKey), state.lastActivityMs);

    uint64_t tick = TimeToQueueTick(SteadyNowMs() + 20.0);
    SendAlsaMidiOutput(*out, state, inKey, outKey, 0x20803C00u, 0, tick);
    auto queued = synth.WaitForType(SND_SEQ_EVENT_NOTEOFF);
    ASSERT_TRUE(queued);
    EXPECT_EQ(queued->queue, Session().queueId);
    EXPECT_EQ(queued->time.tick, static_cast<snd_seq_tick_time_t>(tick));

    // A timing clock is sent but stamps nothing.
    RouteRuntimeState clockState;
    SendAlsaMidiOutput(*out, clockState, inKey, outKey, 0x10F80000u, 0, 0);
    ASSERT_TRUE(synth.WaitForType(SND_SEQ_EVENT_CLOCK));
    EXPECT_EQ(clockState.lastActivityMs, 0u);
    EXPECT_TRUE(clockState.inputActivity.empty());
    // A MIDI 2.0 program change is not sent at all.
    SendAlsaMidiOutput(*out, clockState, inKey, outKey, 0x40C00000u | (uint64_t{0x05000000u} << 32), 0, 0);
    EXPECT_FALSE(synth.WaitForType(SND_SEQ_EVENT_PGMCHANGE, kQuietMs));
    EXPECT_EQ(clockState.lastActivityMs, 0u);
}

TEST_F(AlsaRoutingTest, RouteOutputTasksGoOnlyToTheRoutesOwnOutputs)
{
    Route route;
    route.outputs = {outKey};
    SendToRouteOutput(route, outKey, 0x20B0077Fu, 0);
    auto cc = synth.WaitForType(SND_SEQ_EVENT_CONTROLLER);
    ASSERT_TRUE(cc);
    EXPECT_EQ(cc->data.control.param, 7u);
    EXPECT_EQ(cc->data.control.value, 127);

    Route elsewhere;
    SendToRouteOutput(elsewhere, outKey, 0x20B0077Fu, 0);
    EXPECT_FALSE(synth.WaitForType(SND_SEQ_EVENT_CONTROLLER, kQuietMs));
}

// A receiver that does not read: its pool fills and the sends it refuses,
// one at a time or in the worker's batches, are counted, not logged; the
// UI thread's report tells the episode once and its count when it reads again.
TEST_F(AlsaRoutingTest, RefusedSendsAreToldOncePerEpisodeWithTheirCount)
{
    const Port out = *FindListedPort(MakeAlsaPortId("destination", synth.client, synthPort), 2);
    const std::string name = GetPortDisplayName(out);
    RouteRuntimeState state;
    // The input thread says how it is scheduled as it starts: that line is not one of ours.
    ASSERT_TRUE(WaitUntil([&] { return log.CountPrefix(INFO, "The MIDI input thread runs") > 0; }));
    log.Clear();
    for (int i = 0; i < 2000; ++i)
        SendAlsaMidiOutput(out, state, inKey, outKey, 0x20903C64u, 0, 0);
    BeginAlsaOutputBatch();
    for (int i = 0; i < 600; ++i)
        SendAlsaMidiOutput(out, state, inKey, outKey, 0x20803C00u, 0, 0);
    EndAlsaOutputBatch();
    for (const LogRecord& r : log.Take())
        ADD_FAILURE() << "logged where MIDI is sent: " << r.message;
    ReportSendFailures(1000, false);
    EXPECT_EQ(log.Count(WARNING, "Could not send MIDI to " + name +
                                     ": Resource temporarily unavailable. Its events are dropped until it takes "
                                     "them again."),
              1);
    log.Clear();
    ReportSendFailures(2000, false);
    EXPECT_TRUE(log.Take().empty()) << "nothing new within a few seconds";

    // It reads again (an overflowed pool is emptied by the first read): the
    // next send goes through and ends the episode.
    synth.WaitFor([](const snd_seq_event_t&) { return false; }, 300);
    SendAlsaMidiOutput(out, state, inKey, outKey, 0x20903C64u, 0, 0);
    ASSERT_TRUE(synth.WaitForType(SND_SEQ_EVENT_NOTEON));
    log.Clear();
    ReportSendFailures(2100, false);
    EXPECT_EQ(log.Take().size(), 1u);
    EXPECT_EQ(log.Count(INFO, name + " takes MIDI again."), 1);
}

// A send on the program's own queue (the quit's release of a sounding note
// is one) is taken by the queue whether or not the receiver takes it, so it
// does not end an episode: a receiver that never reads is not said to take
// MIDI again.
TEST_F(AlsaRoutingTest, AScheduledSendDoesNotEndAnEpisode)
{
    const Port out = *FindListedPort(MakeAlsaPortId("destination", synth.client, synthPort), 2);
    RouteRuntimeState state;
    ASSERT_TRUE(WaitUntil([&] { return log.CountPrefix(INFO, "The MIDI input thread runs") > 0; }));
    for (int i = 0; i < 2000; ++i)
        SendAlsaMidiOutput(out, state, inKey, outKey, 0x20903C64u, 0, 0);
    ReportSendFailures(1000, false);
    ASSERT_EQ(log.CountPrefix(WARNING, "Could not send MIDI to "), 1);
    log.Clear();
    SendAlsaMidiOutput(out, state, inKey, outKey, 0x20803C00u, 0, 1);
    ReportSendFailures(1100, true);
    for (const LogRecord& r : log.Take())
        ADD_FAILURE() << r.message;
}

TEST_F(AlsaRoutingTest, AVanishedDestinationIsToldOnce)
{
    const Port out = *FindListedPort(MakeAlsaPortId("destination", synth.client, synthPort), 2);
    synth.Close(); // vanished since the last refresh: the address is stale
    log.Clear();
    RouteRuntimeState state;
    SendAlsaMidiOutput(out, state, inKey, outKey, 0x20903C64u, 0, 0);
    SendAlsaMidiOutput(out, state, inKey, outKey, 0x20803C00u, 0, 0);
    ReportSendFailures(1000, false);
    EXPECT_EQ(log.CountPrefix(WARNING, "Could not send MIDI to "), 1);
    EXPECT_EQ(state.lastActivityMs, 0u);
    log.Clear();
    ReportSendFailures(1001, true);
    EXPECT_EQ(log.Take().size(), 0u) << "both were in the first line";

    // A port the address map never knew is dropped silently.
    Port unknown = out;
    unknown.endpointId = "alsa:destination:99:9";
    unknown.endpointIdHash = HashString(unknown.endpointId);
    log.Clear();
    SendAlsaMidiOutput(unknown, state, inKey, outKey, 0x20903C64u, 0, 0);
    EXPECT_EQ(log.Take().size(), 0u);
}

// Closing the session frees the queue, which would discard what is still
// scheduled on it: a note-off already on its way must get out first.
TEST_F(AlsaRoutingTest, ClosingLetsScheduledNoteOffsOut)
{
    const Port* out = FindListedPort(MakeAlsaPortId("destination", synth.client, synthPort), 2);
    ASSERT_TRUE(out);
    RouteRuntimeState state;
    SendAlsaMidiOutput(*out, state, inKey, outKey, 0x20903C64u, 0, 0);
    ASSERT_TRUE(synth.WaitForType(SND_SEQ_EVENT_NOTEON));

    uint64_t tick = TimeToQueueTick(SteadyNowMs() + 150.0);
    SendAlsaMidiOutput(*out, state, inKey, outKey, 0x20803C00u, 0, tick);
    Midi::ShutdownAlsaMidiSession();
    opened = false;
    auto off = synth.WaitForType(SND_SEQ_EVENT_NOTEOFF);
    ASSERT_TRUE(off);
    EXPECT_EQ(off->data.note.note, 60);
}

namespace {

// Routes through the worker and counts what the synth gets from Tarnwick.
class AlsaRoutingFlowTest : public AlsaRoutingTest {
protected:
    void StartRoute(std::vector<Modifier> modifiers = {})
    {
        Route route;
        route.inputs = {inKey};
        route.outputs = {outKey};
        route.modifiers = std::move(modifiers);
        Publish({route});
        StartWorker();
        // The synth must hold a whole burst too, or the test measures its own overflow.
        ASSERT_EQ(synth.EnlargeInputPool(), 0);
    }
    // Note messages i = 0..count-1 alternate note-on and note-off; each
    // carries its number in note and velocity.
    static snd_seq_event_t Message(int i)
    {
        int note = 36 + (i / 2) % 48;
        int velocity = 1 + i % 127;
        return i % 2 == 0 ? NoteOn(0, note, velocity) : NoteOff(0, note, velocity);
    }
    // Same as the UI pump: a refresh and a synchronisation when ports changed.
    static void PumpPorts()
    {
        if (GetAlsaMidiSession().portsChanged.load()) {
            RefreshAlsaMidiPorts();
            SyncPortConnections();
        }
    }
    // Events the kernel holds for Tarnwick that its input thread has not read.
    int UnreadByTarnwick()
    {
        snd_seq_client_pool_t* pool = nullptr;
        snd_seq_client_pool_alloca(&pool);
        std::lock_guard lock(Session().mutex);
        if (!Session().seq || snd_seq_get_client_pool(Session().seq, pool) < 0)
            return kAlsaInputPool;
        return int(snd_seq_client_pool_get_input_pool(pool) - snd_seq_client_pool_get_input_free(pool));
    }
    // The notes `peer` holds and gets, until `expected` came or none came for `quietMs`.
    static std::vector<snd_seq_event_t> Collect(SeqPeer& peer, size_t expected, int quietMs = kWaitMs)
    {
        std::vector<snd_seq_event_t> got;
        for (int quiet = 0; got.size() < expected && quiet * 50 < quietMs; ++quiet) {
            const size_t before = got.size();
            for (const snd_seq_event_t& e : peer.CollectNotes(50))
                got.push_back(e);
            if (got.size() > before)
                quiet = -1;
        }
        return got;
    }
};

} // namespace

TEST_F(AlsaRoutingFlowTest, ABurstLargerThanTheKernelsDefaultPoolArrivesWhole)
{
    StartRoute();
    // Far beyond the kernel's default input pool of 200, sent without pause.
    constexpr int kBurst = 1000;
    for (int i = 0; i < kBurst; ++i)
        ASSERT_GE(keys.Send(Message(i), keysPort), 0);
    EXPECT_EQ(Collect(synth, kBurst, 3000).size(), size_t(kBurst));
    EXPECT_EQ(Session().inputEventsLost.load(), 0u);
    EXPECT_EQ(log.CountPrefix(WARNING, "Incoming MIDI came faster"), 0);
}

namespace {

// Keeps the worker inside the engine, in the send of one message, until let
// go: a pass as long as the test wants, where a slow script would take a
// length the machine decides. Let go at the latest when it goes out of scope.
struct EngineHold {
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false;
    bool released = false;

    static EngineHold*& Current()
    {
        static EngineHold* current = nullptr;
        return current;
    }
    static void Callback(const Port&, const Route&, RouteRuntimeState&, uint64_t, uint64_t, uint64_t, uint64_t,
                         uint64_t, uint64_t)
    {
        EngineHold& hold = *Current();
        std::unique_lock lock(hold.mutex);
        hold.entered = true;
        hold.changed.notify_all();
        hold.changed.wait(lock, [&] { return hold.released; });
    }
    EngineHold() { Current() = this; }
    ~EngineHold() { Release(); }
    bool Entered()
    {
        std::lock_guard lock(mutex);
        return entered;
    }
    void Release()
    {
        std::lock_guard lock(mutex);
        released = true;
        changed.notify_all();
    }
};

} // namespace

// While the engine is busy the input thread does not stop reading: what it
// cannot route waits in the task queue, which has room for the burst, not in
// the kernel's pool, which throws away all it holds when it overflows. The
// burst is sent no faster than Tarnwick reads, so the pool cannot overflow
// however the machine schedules its threads: an input thread that waited for
// the engine would stop the sending instead. Two routes, each to a synth of
// its own, so that each synth's pool holds all it gets without reading.
TEST_F(AlsaRoutingFlowTest, ABurstWhileTheEngineIsBusyIsReadOnAndArrivesWholeAndInOrder)
{
    SeqPeer keys2{"Keys 2"};
    SeqPeer synth2{"Synth 2"};
    int keys2Port = -1;
    int synth2Port = -1;
    Route first;
    Route second;
    first.inputs = {inKey};
    first.outputs = {outKey};
    second.inputs = {0};
    second.outputs = {0};
    AddEnabledPair(keys2, "Keys 2 Out", synth2, "Synth 2 In", keys2Port, synth2Port, second.inputs[0],
                   second.outputs[0]);
    ASSERT_FALSE(HasFatalFailure());
    Publish({first, second});
    StartWorker();
    ASSERT_EQ(synth.EnlargeInputPool(), 0);
    ASSERT_EQ(synth2.EnlargeInputPool(), 0);
    const Port* in = FindListedPort(MakeAlsaPortId("source", keys.client, keysPort), 1);
    ASSERT_TRUE(in);

    // A controller message from the first keys, whose send holds the worker.
    EngineHold hold;
    EnqueueMidiEvent(in->endpointIdHash, 0x20B00100u, 0, 1, true, &EngineHold::Callback);
    ASSERT_TRUE(WaitUntil([&] { return hold.Entered(); }));

    // More than the kernel's pool holds, fewer than the task queue does; in
    // pairs of note-on and note-off, one pair to each route in turn.
    constexpr int kBurst = 3500;
    constexpr int kChunk = 250; // sent between looks at what Tarnwick has not yet read
    static_assert(kBurst > kAlsaInputPool && kBurst < int(kMidiTaskQueueCapacity));
    const auto toSecond = [](int i) { return (i / 2) % 2 == 1; };
    int refused = 0;
    for (int i = 0; i < kBurst; ++i) {
        if (i % kChunk == 0) {
            ASSERT_TRUE(WaitUntil([&] { return UnreadByTarnwick() + kChunk <= kAlsaInputPool / 2; }, 20000))
                << "Tarnwick stopped reading after " << i << " events while the engine was busy";
        }
        refused += toSecond(i) ? keys2.Send(Message(i), keys2Port) < 0 : keys.Send(Message(i), keysPort) < 0;
    }
    ASSERT_TRUE(WaitUntil([&] { return UnreadByTarnwick() == 0; }, 20000));
    hold.Release();

    const std::vector<snd_seq_event_t> heard[2] = {Collect(synth, kBurst / 2), Collect(synth2, kBurst / 2)};
    EXPECT_EQ(refused, 0);
    EXPECT_EQ(Session().inputEventsLost.load(), 0u);
    EXPECT_EQ(log.CountPrefix(WARNING, "Incoming MIDI came faster"), 0);
    EXPECT_EQ(log.CountPrefix(WARNING, "MIDI processing queue is full"), 0);
    EXPECT_EQ(synth.overruns.load() + synth2.overruns.load(), 0) << "the test's own synths overflowed";
    size_t next[2] = {0, 0};
    for (int i = 0; i < kBurst; ++i) {
        const std::vector<snd_seq_event_t>& got = heard[toSecond(i)];
        size_t& at = next[toSecond(i)];
        ASSERT_LT(at, got.size()) << "event " << i << " never came";
        const snd_seq_event_t expected = Message(i);
        ASSERT_EQ(got[at].type, expected.type) << i;
        ASSERT_EQ(got[at].data.note.note, expected.data.note.note) << i;
        ASSERT_EQ(got[at].data.note.velocity, expected.data.note.velocity) << i;
        ++at;
    }
    EXPECT_EQ(heard[0].size() + heard[1].size(), size_t(kBurst));
}

TEST_F(AlsaRoutingFlowTest, RoutingGoesOnWhileOtherClientsComeAndGo)
{
    StartRoute();
    std::atomic<bool> stop{false};
    // Another program opening and closing every 50 ms; each time the port
    // list is refreshed as the UI pump does.
    std::thread churn([&] {
        while (!stop.load()) {
            SeqPeer other("Churn");
            other.AddDuplex("Churn Port");
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
            other.Close();
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
    });
    std::thread pump([&] {
        while (!stop.load()) {
            PumpPorts();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    constexpr int kMessages = 400; // 200 notes, 10 ms apart
    size_t got = 0;
    for (int i = 0; i < kMessages; ++i) {
        ASSERT_GE(keys.Send(Message(i), keysPort), 0);
        got += synth.CollectNotes(5).size();
    }
    got += Collect(synth, kMessages - got, 2000).size();
    stop = true;
    churn.join();
    pump.join();
    EXPECT_EQ(got, size_t(kMessages));
}

TEST_F(AlsaRoutingFlowTest, APortThatComesBackIsRoutedAgain)
{
    StartRoute();
    const int client = keys.client;
    for (bool refreshWhileAway : {true, false}) {
        SCOPED_TRACE(refreshWhileAway ? "refreshed while away" : "back before a refresh");
        keys.Close();
        if (refreshWhileAway) {
            ASSERT_TRUE(WaitUntil([&] {
                PumpPorts();
                return !Session().addresses.contains(MakeAlsaPortId("source", client, keysPort));
            }));
        }
        SeqPeer back("Keys");
        if (back.client != client)
            GTEST_SKIP() << "the sequencer gave the returning client another number";
        ASSERT_EQ(back.AddSource("Keys Out"), keysPort);
        std::swap(keys.seq, back.seq);
        GetAlsaMidiSession().portsChanged.store(true);
        PumpPorts();
        ASSERT_GE(keys.Send(NoteOn(0, 60, 100), keysPort), 0);
        EXPECT_TRUE(synth.WaitForType(SND_SEQ_EVENT_NOTEON)) << "the returning port is subscribed again";
    }
}

// A keyboard unplugged (its client gone) with a key down: its note-off never
// comes, so the engine ends the note when the refreshed ports show the input
// unavailable, as the event pump publishes them.
TEST_F(AlsaRoutingTest, AVanishingSenderLeavesNoNoteHanging)
{
    StartPlainRoute();

    ASSERT_GE(keys.Send(NoteOn(0, 64, 90), keysPort), 0);
    auto on = synth.WaitForType(SND_SEQ_EVENT_NOTEON);
    ASSERT_TRUE(on);
    EXPECT_EQ(on->data.note.note, 64);

    Session().portsChanged = false;
    keys.Close();
    ASSERT_TRUE(WaitUntil([&] { return Session().portsChanged.load(); }));
    RefreshAlsaMidiPorts();
    SyncPortConnections();
    PublishPortList();
    auto off = WaitForNoteOff();
    ASSERT_TRUE(off);
    EXPECT_TRUE(FromTarnwick(*off));
    EXPECT_EQ(off->data.note.note, 64);
    EXPECT_TRUE(synth.CollectNotes(kQuietMs).empty()) << "one note-off, nothing else";
}

// A quit signal stops the reading at once (a flood would otherwise keep the
// processor from the quit): what comes after it is not played, and the
// quit's stop of the worker still ends the note that sounds. A session opened
// afterwards reads again.
TEST_F(AlsaRoutingTest, AQuitSignalStopsTheReadingAndTheQuitStillEndsTheNote)
{
    StartPlainRoute();
    ASSERT_GE(keys.Send(NoteOn(0, 64, 90), keysPort), 0);
    ASSERT_TRUE(synth.WaitForType(SND_SEQ_EVENT_NOTEON));

    StopReadingInputForQuit();
    ASSERT_GE(keys.Send(NoteOn(0, 67, 90), keysPort), 0);
    EXPECT_TRUE(synth.CollectNotes(kQuietMs).empty()) << "nothing read after the signal";
    StopBackendWorker();
    workerStarted = false;
    auto off = WaitForNoteOff();
    ASSERT_TRUE(off);
    EXPECT_EQ(off->data.note.note, 64);
    EXPECT_TRUE(synth.CollectNotes(kQuietMs).empty()) << "one note-off, nothing else";

    ShutdownAlsaMidiSession();
    ASSERT_EQ(InitializeAlsaMidiSession(), 0);
    Session().portsChanged = false;
    ASSERT_GE(keys.AddSource("Keys Again"), 0);
    EXPECT_TRUE(WaitUntil([&] { return Session().portsChanged.load(); })) << "the new session reads";
}

// The same unplug while the UI thread runs no frame at all (a file dialog, a
// slow start): the sequencer's own announcements end the notes, a port at a
// time and then the client, with the pedal the vanished keys held down; the
// on-screen keyboard's note plays on, and the refresh that follows at last
// sends nothing twice.
TEST_F(AlsaRoutingTest, AVanishingSenderIsReleasedWithoutWaitingForTheWindow)
{
    const int secondPort = keys.AddSource("Keys Out 2");
    ASSERT_GE(secondPort, 0);
    RefreshAlsaMidiPorts();
    Port* second = FindListedPort(MakeAlsaPortId("source", keys.client, secondPort), 1);
    ASSERT_TRUE(second);
    second->enabled = true;
    SyncPortConnections();
    PublishPortList();
    Route route;
    route.inputs = {inKey, second->uniqueId, OnscreenKeyboardPortKey};
    route.outputs = {outKey};
    Publish({route});
    StartWorker();

    snd_seq_event_t pedal;
    snd_seq_ev_clear(&pedal);
    snd_seq_ev_set_controller(&pedal, 0, 64, 127);
    ASSERT_GE(keys.Send(pedal, keysPort), 0);
    ASSERT_GE(keys.Send(NoteOn(0, 60, 90), keysPort), 0);
    ASSERT_GE(keys.Send(NoteOn(0, 67, 90), secondPort), 0);
    SendOnscreenKeyboardNote(48, 90, 0, true);
    std::vector<int> on;
    ASSERT_TRUE(synth.WaitFor([&](const snd_seq_event_t& e) {
        if (e.type == SND_SEQ_EVENT_NOTEON && e.data.note.velocity > 0)
            on.push_back(e.data.note.note);
        return on.size() == 3;
    }));
    Session().portsChanged = false;

    // What the synth hears until the expected releases have come.
    auto releasedUntil = [&](size_t offs, bool pedalUp) {
        std::vector<int> notes;
        bool lifted = false;
        synth.WaitFor([&](const snd_seq_event_t& e) {
            if (e.type == SND_SEQ_EVENT_NOTEOFF || (e.type == SND_SEQ_EVENT_NOTEON && e.data.note.velocity == 0))
                notes.push_back(e.data.note.note);
            if (e.type == SND_SEQ_EVENT_CONTROLLER && e.data.control.param == 64 && e.data.control.value == 0)
                lifted = true;
            return notes.size() >= offs && lifted == pedalUp;
        });
        return std::make_pair(notes, lifted);
    };
    ASSERT_GE(snd_seq_delete_simple_port(keys.seq, secondPort), 0);
    auto [portGone, liftedEarly] = releasedUntil(1, false);
    EXPECT_EQ(portGone, std::vector<int>{67});
    EXPECT_FALSE(liftedEarly) << "the pedal came from the port still there";

    keys.Close();
    auto [clientGone, lifted] = releasedUntil(1, true);
    EXPECT_EQ(clientGone, std::vector<int>{60});
    EXPECT_TRUE(lifted);
    EXPECT_TRUE(Session().portsChanged.load()) << "the refresh is still asked for";

    RefreshAlsaMidiPorts();
    SyncPortConnections();
    PublishPortList();
    EXPECT_TRUE(synth.CollectNotes(kQuietMs).empty()) << "nothing released twice, the keyboard's note plays on";
    SendOnscreenKeyboardNote(48, 0, 0, false);
    auto off = WaitForNoteOff();
    ASSERT_TRUE(off);
    EXPECT_EQ(off->data.note.note, 48);
}

// The synth's port switched off in the ports window while a key is down: the
// synth still hears the note-off (the key's own could no longer pass), and
// nothing more.
TEST_F(AlsaRoutingTest, SwitchingTheOutputOffEndsTheNoteSoundingThere)
{
    StartPlainRoute();

    ASSERT_GE(keys.Send(NoteOn(0, 62, 90), keysPort), 0);
    ASSERT_TRUE(synth.WaitForType(SND_SEQ_EVENT_NOTEON));

    Port* out = FindListedPort(MakeAlsaPortId("destination", synth.client, synthPort), 2);
    ASSERT_TRUE(out);
    out->enabled = false;
    SyncPortConnections();
    PublishPortList();
    auto off = WaitForNoteOff();
    ASSERT_TRUE(off);
    EXPECT_TRUE(FromTarnwick(*off));
    EXPECT_EQ(off->data.note.note, 62);
    ASSERT_GE(keys.Send(NoteOff(0, 62, 0), keysPort), 0);
    EXPECT_TRUE(synth.CollectNotes(kQuietMs).empty()) << "one note-off, nothing else";
}

// An ending whose worker does not answer sends the release itself: the pedal
// up and All Notes Off on every channel reach the synth, once the worker lets
// go of the session it holds for a send of its own. In an ending, with the
// session held by a thread that never lets go, it sends nothing and names
// the sequencer.
TEST_F(AlsaRoutingTest, AnEndingReleasesTheNotesItselfWhenTheWorkerDoesNotAnswer)
{
    StartPlainRoute();
    ASSERT_GE(keys.Send(NoteOn(3, 60, 100), keysPort), 0);
    ASSERT_TRUE(synth.WaitForType(SND_SEQ_EVENT_NOTEON));

    {
        std::unique_lock send(Session().mutex); // as the worker holds it for a send
        std::thread ending([] { EXPECT_TRUE(ReleaseNotesWithoutTheWorker()); });
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        send.unlock();
        ending.join();
    }
    std::set<std::pair<int, unsigned>> released; // (channel, controller)
    synth.WaitFor([&](const snd_seq_event_t& e) {
        if (e.type == SND_SEQ_EVENT_CONTROLLER && e.data.control.value == 0 && FromTarnwick(e))
            released.insert({e.data.control.channel, e.data.control.param});
        return released.size() == 32;
    });
    for (int channel = 0; channel < 16; ++channel) {
        EXPECT_TRUE(released.count({channel, 64u})) << "pedal up on channel " << channel + 1;
        EXPECT_TRUE(released.count({channel, 123u})) << "All Notes Off on channel " << channel + 1;
    }

    std::lock_guard stuck(Session().mutex);
    StartEndingClock();
    std::thread([] { EXPECT_FALSE(ReleaseNotesWithoutTheWorker()); }).join();
    EXPECT_EQ(WhatDidNotAnswer(), "the sequencer");
}
