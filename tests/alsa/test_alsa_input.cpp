// The input thread: what reaches the task queue from the real sequencer. The
// worker is not started, so the tests take the queued tasks themselves.
#include "alsa/seq_peer.h"

#include "core/piano_events.h"
#include "midi/alsa_output.h"
#include "midi/port_subscriptions.h"

using namespace Midi;

namespace {

// A source port of `peer`, listed and enabled, so that Tarnwick hears it; -1
// when it could not be made or is not listed.
int AddEnabledSource(SeqPeer& peer, const char* name)
{
    const int port = peer.AddSource(name);
    if (port < 0)
        return -1;
    RefreshAlsaMidiPorts();
    Port* listed = FindListedPort(MakeAlsaPortId("source", peer.client, port), 1);
    if (listed == nullptr)
        return -1;
    listed->enabled = true;
    SyncPortConnections();
    return port;
}

} // namespace

TEST_F(AlsaSessionTest, NoteFromAnEnumeratedSourceIsQueuedWithItsSourceHash)
{
    SeqPeer keys("Keys");
    const int port = AddEnabledSource(keys, "Keys Out");
    ASSERT_GE(port, 0);
    const std::string id = MakeAlsaPortId("source", keys.client, port);
    ASSERT_EQ(log.Count(DEBUG, "Connected MIDI input Keys: Keys Out."), 1);

    ASSERT_GE(keys.Send(NoteOn(0, 60, 100), port), 0);
    std::optional<MidiTask> task = TakeQueuedTask();
    ASSERT_TRUE(task);
    EXPECT_EQ(task->kind, MidiTaskKind::MidiEvent);
    EXPECT_EQ(static_cast<uint32_t>(task->words01), 0x20903C64u);
    EXPECT_EQ(task->words01 >> 32, 0u);
    EXPECT_EQ(task->words23, 0u);
    EXPECT_EQ(task->wordCount, 1u);
    EXPECT_EQ(task->sourcePortHash, HashString(id));
    EXPECT_TRUE(task->fromInput);
    EXPECT_EQ(task->timestamp, 0u);
    EXPECT_EQ(task->routeFilter, ~uint64_t{0});
    EXPECT_EQ(task->callback, &AlsaOutputCallback);

    // Sent straight to "Tarnwick Input" (no subscription needed) it is the same source.
    snd_seq_event_t bend;
    snd_seq_ev_clear(&bend);
    snd_seq_ev_set_pitchbend(&bend, 2, -8192);
    ASSERT_GE(keys.Send(bend, port, Session().clientId, Session().inputPort), 0);
    task = TakeQueuedTask();
    ASSERT_TRUE(task);
    EXPECT_EQ(static_cast<uint32_t>(task->words01), 0x20E20000u);

    snd_seq_event_t start;
    snd_seq_ev_clear(&start);
    start.type = SND_SEQ_EVENT_START;
    ASSERT_GE(keys.Send(start, port), 0);
    task = TakeQueuedTask();
    ASSERT_TRUE(task);
    EXPECT_EQ(static_cast<uint32_t>(task->words01), 0x10FA0000u);
}

// The piano keeps the spacing a player gave: a note carries when it reached
// our port, not when the input thread got round to reading it.
TEST_F(AlsaSessionTest, NotesCarryWhenTheyCameNotWhenTheyWereRead)
{
    SeqPeer keys("Keys");
    const int port = AddEnabledSource(keys, "Keys Out");
    ASSERT_GE(port, 0);
    SetPianoFeed(GetPianoFeed(), true, kPianoFollowsAllRoutes);

    // The notes are sent a gap apart, and the input thread reads them a gap
    // after the second. A stamp is off by no more than the queue's timer lags
    // behind or the machine holds a thread up, far less than a gap; a stamp
    // taken when the note was read is a gap late.
    constexpr int64_t kGapNs = 100'000'000;
    int64_t sent[3] = {}; // sent[2]: from then on the input thread may read
    {
        std::lock_guard lock(Session().mutex); // the input thread cannot read meanwhile
        for (int i = 0; i < 2; ++i) {
            sent[i] = static_cast<int64_t>(PianoFeedNowNs());
            ASSERT_GE(keys.Send(NoteOn(0, uint8_t(60 + i), 100), port), 0);
            std::this_thread::sleep_for(std::chrono::nanoseconds(kGapNs));
        }
        sent[2] = static_cast<int64_t>(PianoFeedNowNs());
    }
    int64_t arrival[2] = {};
    for (int i = 0; i < 2; ++i) {
        std::optional<MidiTask> task = TakeQueuedTask();
        ASSERT_TRUE(task);
        arrival[i] = static_cast<int64_t>(task->arrivalNs);
        const double offMs = double(arrival[i] - sent[i]) / 1e6;
        EXPECT_GT(arrival[i], sent[i] - kGapNs) << i << ": stamped " << offMs << " ms after it was sent";
        EXPECT_LT(arrival[i], sent[i + 1]) << i << ": stamped " << offMs << " ms after it was sent";
    }
    EXPECT_LT(arrival[0], arrival[1]);

    // With the piano off nothing is stamped.
    SetPianoFeed(GetPianoFeed(), false, kPianoFollowsAllRoutes);
    ASSERT_GE(keys.Send(NoteOn(0, 62, 100), port), 0);
    std::optional<MidiTask> task = TakeQueuedTask();
    ASSERT_TRUE(task);
    EXPECT_EQ(task->arrivalNs, 0u);
}

TEST_F(AlsaSessionTest, UnknownSourcesUnsupportedEventsAndAnnouncementsAreNotQueued)
{
    RefreshAlsaMidiPorts();
    Session().portsChanged = false;
    // A client that appears after the refresh: its port is not in the address map.
    SeqPeer late("Late");
    int port = late.AddSource("Late Out");
    ASSERT_GE(port, 0);
    ASSERT_TRUE(WaitUntil([&] { return Session().portsChanged.load(); }));

    ASSERT_GE(late.Send(NoteOn(0, 60, 100), port, Session().clientId, Session().inputPort), 0);
    snd_seq_event_t sysex;
    snd_seq_ev_clear(&sysex);
    unsigned char bytes[] = {0xF0, 0x7E, 0xF7};
    snd_seq_ev_set_sysex(&sysex, sizeof bytes, bytes);
    ASSERT_GE(late.Send(sysex, port, Session().clientId, Session().inputPort), 0);
    EXPECT_FALSE(TakeQueuedTask(kQuietMs)); // dropped, and the announcements never queued

    // After the refresh the same port is known and its notes come through.
    RefreshAlsaMidiPorts();
    ASSERT_GE(late.Send(NoteOn(0, 61, 90), port, Session().clientId, Session().inputPort), 0);
    std::optional<MidiTask> task = TakeQueuedTask();
    ASSERT_TRUE(task);
    EXPECT_EQ(static_cast<uint32_t>(task->words01), 0x20903D5Au);
    EXPECT_EQ(task->sourcePortHash, HashString(MakeAlsaPortId("source", late.client, port)));
}
