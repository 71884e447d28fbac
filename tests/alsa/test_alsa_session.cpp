// Opening and closing the session against the real sequencer.
#include "alsa/seq_peer.h"

#include <cstring>

using namespace Midi;

namespace {

// One port as the sequencer lists it: its name and its raw capability and type bits, which the
// test masks or compares later.
struct PortSeen {
    std::string name;
    unsigned caps = 0;
    unsigned type = 0;
};

// Lists every port of one client through the peer's own handle. Setting the port to -1 makes the
// first snd_seq_query_next_port return the client's lowest port. The loop ends when the query
// returns a negative code because no ports remain.
std::vector<PortSeen> PortsOfClient(snd_seq_t* seq, int client)
{
    std::vector<PortSeen> out;
    snd_seq_port_info_t* info;
    snd_seq_port_info_alloca(&info);
    snd_seq_port_info_set_client(info, client);
    snd_seq_port_info_set_port(info, -1);
    while (snd_seq_query_next_port(seq, info) >= 0)
        out.push_back({snd_seq_port_info_get_name(info), snd_seq_port_info_get_capability(info),
                       snd_seq_port_info_get_type(info)});
    return out;
}

std::string ClientName(snd_seq_t* seq, int client)
{
    snd_seq_client_info_t* info;
    snd_seq_client_info_alloca(&info);
    // A client that no longer exists gives an empty name, and the check after shutdown relies on
    // that.
    if (snd_seq_get_any_client_info(seq, client, info) < 0)
        return {};
    return snd_seq_client_info_get_name(info);
}

} // namespace

TEST_F(AlsaSessionTest, OpeningCreatesTheClientPortsAndQueue)
{
    SeqPeer peer("observer");
    ASSERT_NE(peer.seq, nullptr);
    AlsaMidiSession& s = Session();
    EXPECT_EQ(ClientName(peer.seq, s.clientId), "Tarnwick");

    std::vector<PortSeen> ports = PortsOfClient(peer.seq, s.clientId);
    // Returns a pointer into ports, so it is valid only while that vector stays unchanged.
    auto find = [&](const std::string& name) -> const PortSeen* {
        for (const PortSeen& p : ports)
            if (p.name == name)
                return &p;
        return nullptr;
    };
    const PortSeen* in = find("Tarnwick Input");
    const PortSeen* out = find("Tarnwick Output");
    ASSERT_TRUE(in && out);
    // Masking with 0x63 compares only those capability bits, so any other bits the session sets on
    // its ports do not affect the result.
    EXPECT_EQ(in->caps & 0x63u, 0x42u);
    EXPECT_EQ(out->caps & 0x63u, 0x21u);
    EXPECT_EQ(in->type, 0x100002u);
    EXPECT_EQ(out->type, 0x100002u);
    // With the default one endpoint.
    EXPECT_TRUE(find("Tarnwick 1 Output") && find("Tarnwick 1 Input"));

    EXPECT_EQ(snd_seq_query_named_queue(peer.seq, "Tarnwick MIDI"), s.queueId);
    snd_seq_queue_tempo_t* tempo;
    snd_seq_queue_tempo_alloca(&tempo);
    ASSERT_GE(snd_seq_get_queue_tempo(peer.seq, s.queueId, tempo), 0);
    // With 500000 microseconds per quarter note and 1000 ticks per quarter note, each queue tick
    // lasts 500000 / 1000 = 500 microseconds.
    EXPECT_EQ(snd_seq_queue_tempo_get_tempo(tempo), 500000u);
    EXPECT_EQ(snd_seq_queue_tempo_get_ppq(tempo), 1000);
    EXPECT_EQ(s.announceSubscribed, 1);
    EXPECT_GT(s.queueStartMs, 0.0);
    EXPECT_TRUE(s.inputThread.joinable());

    // Kept before shutdown, because shutdown resets clientId to -1.
    int client = s.clientId;
    ShutdownAlsaMidiSession();
    ShutdownAlsaMidiSession(); // harmless
    opened = false;
    // An empty name shows the client is gone from the sequencer itself, not just dropped from the
    // session's fields.
    EXPECT_EQ(ClientName(peer.seq, client), "");
    EXPECT_EQ(s.seq, nullptr);
    EXPECT_EQ(s.clientId, -1);
    EXPECT_EQ(s.inputPort, -1);
    EXPECT_EQ(s.outputPort, -1);
    EXPECT_EQ(s.queueId, -1);
    EXPECT_EQ(s.announceSubscribed, -1);
    EXPECT_TRUE(s.addresses.empty());
    EXPECT_TRUE(s.connectedInputs.empty() && s.connectedOutputs.empty());
    for (const auto& slot : s.loopbacks)
        EXPECT_FALSE(slot);
    EXPECT_FALSE(s.inputThread.joinable());
}

TEST_F(AlsaSessionTest, EveryFailedOpeningStepIsReportedAndClosesTheSession)
{
    ShutdownAlsaMidiSession();
    opened = false;
    SeqPeer peer("observer");
    // Every injected failure that reports an ALSA code is expected to report ENODEV, so the
    // expected texts are built from ALSA's string for that code.
    const std::string noDevice = snd_strerror(-ENODEV);
    struct Case {
        AlsaOpenStep step;
        std::string message;
    };
    // Each opening step has its own message. The input thread's failure carries the C library text
    // for EAGAIN rather than an ALSA string.
    const Case cases[] = {
        {AlsaOpenStep::Open, "Could not open the ALSA sequencer: " + noDevice},
        {AlsaOpenStep::ClientId, "Could not get the ALSA MIDI client identifier."},
        {AlsaOpenStep::Ports, "Could not create ALSA MIDI input and output ports."},
        {AlsaOpenStep::Queue, "Could not create the ALSA MIDI queue: " + noDevice},
        {AlsaOpenStep::TempoAlloc, "Could not allocate the ALSA MIDI queue tempo: " + noDevice},
        {AlsaOpenStep::TempoApply, "Could not configure the ALSA MIDI queue: " + noDevice},
        {AlsaOpenStep::QueueStart, "Could not start the ALSA MIDI queue: " + noDevice},
        {AlsaOpenStep::InputThread,
         "Could not start the ALSA MIDI input thread: " + std::string(std::strerror(EAGAIN))},
    };
    for (const Case& c : cases) {
        log.Clear();
        AlsaOpenFailureForTest = c.step;
        EXPECT_EQ(InitializeAlsaMidiSession(), 1) << c.message;
        // Cleared right after the call, so the checks and the shutdown below run without an
        // injected failure.
        AlsaOpenFailureForTest = AlsaOpenStep::None;
        // Exactly one ERROR with this text is logged, and every ERROR logged in the case must ask
        // for a dialog.
        EXPECT_EQ(log.Count(ERROR, c.message), 1) << c.message;
        for (const LogRecord& r : log.records) {
            if (r.level == ERROR) {
                EXPECT_TRUE(r.showDialog);
            }
        }
        AlsaMidiSession& s = Session();
        EXPECT_EQ(s.seq, nullptr) << c.message;
        EXPECT_EQ(s.clientId, -1);
        EXPECT_FALSE(s.inputThread.joinable());
        // A negative result means no queue of that name is left on the sequencer, so a failure
        // after the queue step also removed the queue.
        EXPECT_LT(snd_seq_query_named_queue(peer.seq, "Tarnwick MIDI"), 0) << c.message;
        // Shutting down a session that is already closed must do nothing, so each case starts from
        // the same closed state.
        ShutdownAlsaMidiSession();
    }
}

TEST_F(AlsaSessionTest, AFailedAnnounceSubscriptionLeavesTheSessionOpen)
{
    ShutdownAlsaMidiSession();
    opened = false;
    // Unlike the steps above, a failed announce step is not fatal: opening returns 0, logs one
    // WARNING plus one DEBUG line with the detail, and leaves announceSubscribed at -1.
    AlsaOpenFailureForTest = AlsaOpenStep::Announce;
    log.Clear();
    EXPECT_EQ(InitializeAlsaMidiSession(), 0);
    // Set back to true because this opening succeeded.
    opened = true;
    AlsaOpenFailureForTest = AlsaOpenStep::None;
    EXPECT_EQ(log.Count(WARNING, "Could not subscribe to ALSA MIDI port notifications."), 1);
    EXPECT_EQ(log.CountPrefix(DEBUG, "ALSA port notification subscription failed: "), 1);
    EXPECT_NE(Session().seq, nullptr);
    EXPECT_EQ(Session().announceSubscribed, -1);
}
