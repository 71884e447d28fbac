// Loopback endpoints on the real sequencer.
#include "alsa/seq_peer.h"

#include "midi/loopback_endpoints.h"
#include "midi/onscreen_keyboard.h"
#include "midi/port_subscriptions.h"

using namespace Midi;

namespace {

// Lists the names of every port the given client owns, as seen through seq, by stepping with
// snd_seq_query_next_port.
std::vector<std::string> OwnPortNames(snd_seq_t* seq, int client)
{
    std::vector<std::string> names;
    snd_seq_port_info_t* info;
    snd_seq_port_info_alloca(&info);
    snd_seq_port_info_set_client(info, client);
    // Port -1 makes the first snd_seq_query_next_port return the client's lowest-numbered port.
    snd_seq_port_info_set_port(info, -1);
    while (snd_seq_query_next_port(seq, info) >= 0)
        names.emplace_back(snd_seq_port_info_get_name(info));
    return names;
}

bool Has(const std::vector<std::string>& names, const std::string& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

} // namespace

// SyncLoopbackEndpoints is made to create, keep, delete and rename endpoints to match numEndpoints
// and custom names, and each result is checked through the observer's port listing.
TEST_F(AlsaSessionTest, EndpointsFollowTheCountAndTheirNames)
{
    SeqPeer peer("observer");
    AlsaMidiSession& s = Session();
    ASSERT_TRUE(s.loopbacks[0]);
    EXPECT_EQ(s.loopbacks[0]->name, "Tarnwick 1");
    EXPECT_EQ(s.loopbacks[0]->id, "alsa:loopback:1");

    GlobalAppSettings.numEndpoints = 3;
    // Raising the count to 3 adds endpoints 2 and 3, each with an Output and an Input port.
    SyncLoopbackEndpoints();
    auto names = OwnPortNames(peer.seq, s.clientId);
    EXPECT_TRUE(Has(names, "Tarnwick 3 Output") && Has(names, "Tarnwick 3 Input"));
    RefreshAlsaMidiPorts();
    // Three endpoints with two records each, one per direction.
    EXPECT_EQ(std::count_if(MasterPortList.begin(), MasterPortList.end(),
                            [](const Port& p) { return p.loopbackIndex >= 0; }),
              6);

    // An unchanged call creates and deletes nothing but still asks for a refresh.
    std::shared_ptr<LoopbackEndpoint> first = s.loopbacks[0];
    // Cleared first so that the check below shows this call set it.
    s.portsChanged = false;
    SyncLoopbackEndpoints();
    // The same shared_ptr shows the endpoint was kept, not recreated.
    EXPECT_EQ(s.loopbacks[0], first);
    EXPECT_TRUE(s.portsChanged.load());

    // Lowering the count deletes the extra endpoints; their records stay, unavailable and enabled.
    GlobalAppSettings.numEndpoints = 1;
    SyncLoopbackEndpoints();
    EXPECT_FALSE(s.loopbacks[1]);
    EXPECT_FALSE(s.loopbacks[2]);
    names = OwnPortNames(peer.seq, s.clientId);
    EXPECT_FALSE(Has(names, "Tarnwick 2 Output"));
    EXPECT_FALSE(Has(names, "Tarnwick 3 Input"));
    log.Clear();
    RefreshAlsaMidiPorts();
    // Each deleted endpoint still has two records, and each is warned about.
    EXPECT_EQ(log.Count(WARNING, "Enabled MIDI port Tarnwick 2 is unavailable."), 2); // both records
    EXPECT_EQ(log.Count(WARNING, "Enabled MIDI port Tarnwick 3 is unavailable."), 2);

    // A custom name recreates the endpoint under it; clearing it goes back.
    for (Port& p : MasterPortList)
        if (p.loopbackIndex == 0)
            p.customName = "Synth Bus";
    SyncLoopbackEndpoints();
    ASSERT_TRUE(s.loopbacks[0]);
    // A new pointer shows the endpoint was replaced under the new name.
    EXPECT_NE(s.loopbacks[0], first);
    names = OwnPortNames(peer.seq, s.clientId);
    EXPECT_TRUE(Has(names, "Synth Bus Output") && Has(names, "Synth Bus Input"));
    EXPECT_FALSE(Has(names, "Tarnwick 1 Output"));
    for (Port& p : MasterPortList)
        if (p.loopbackIndex == 0)
            p.customName.clear();
    SyncLoopbackEndpoints();
    names = OwnPortNames(peer.seq, s.clientId);
    EXPECT_TRUE(Has(names, "Tarnwick 1 Output"));
    EXPECT_FALSE(Has(names, "Synth Bus Output"));

    // A name too long for ALSA is cut so that " Output" still fits.
    std::string longName(40, 'x');
    // 40 ASCII bytes plus ten two-byte sequences; 56 bytes end after the eighth of them, so the
    // cut splits none, and 56 plus the 7 bytes of " Output" is 63.
    longName += "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"; // 60 bytes
    for (Port& p : MasterPortList)
        if (p.loopbackIndex == 0)
            p.customName = longName;
    SyncLoopbackEndpoints();
    ASSERT_TRUE(s.loopbacks[0]);
    EXPECT_EQ(s.loopbacks[0]->name, longName.substr(0, 56));
    EXPECT_TRUE(Has(OwnPortNames(peer.seq, s.clientId), longName.substr(0, 56) + " Output"));
}

TEST_F(AlsaSessionTest, AFailedInputPortLeavesNoOutputPortBehind)
{
    SeqPeer peer("observer");
    AlsaMidiSession& s = Session();
    GlobalAppSettings.numEndpoints = 2;
    const std::pair<LoopbackCreateStep, std::string> cases[] = {
        {LoopbackCreateStep::Output, "Could not create MIDI loopback output Tarnwick 2."},
        {LoopbackCreateStep::Input, "Could not create MIDI loopback input Tarnwick 2."},
        {LoopbackCreateStep::Connect, "Could not connect MIDI loopback Tarnwick 2."},
    };
    // Each case makes one creation step of endpoint 2 fail, in turn its output port, its input
    // port and their connection, and checks that no port of it is left while endpoint 1 stays.
    for (const auto& [step, warning] : cases) {
        log.Clear();
        LoopbackFailureForTest = step;
        SyncLoopbackEndpoints();
        // Reset right after the sync so that only this one attempt fails.
        LoopbackFailureForTest = LoopbackCreateStep::None;
        EXPECT_EQ(log.Count(WARNING, warning), 1);
        EXPECT_FALSE(s.loopbacks[1]);
        auto names = OwnPortNames(peer.seq, s.clientId);
        EXPECT_FALSE(Has(names, "Tarnwick 2 Output")) << warning;
        EXPECT_FALSE(Has(names, "Tarnwick 2 Input")) << warning;
        EXPECT_TRUE(s.loopbacks[0]); // the existing one is left alone
    }
    // With no failure injected, the same sync now creates the endpoint the failed attempts left
    // missing.
    SyncLoopbackEndpoints(); // tried again
    EXPECT_TRUE(s.loopbacks[1]);
}

TEST_F(AlsaSessionTest, AMessageRoutedIntoALoopbackComesBackOnceAsItsSource)
{
    SeqPeer synth("Synth");
    int synthPort = synth.AddDestination("Synth In");
    SeqPeer listener("Listener"); // another program reading the endpoint
    int listenPort = listener.AddDestination("Listen");
    ASSERT_GE(synthPort, 0);
    ASSERT_GE(listenPort, 0);
    RefreshAlsaMidiPorts();
    AlsaMidiSession& s = Session();
    // The listener subscribes to the loopback's output port, as another program reading the
    // endpoint would.
    ASSERT_GE(snd_seq_connect_from(listener.seq, listenPort, s.clientId, s.loopbacks[0]->outputPort), 0);

    Port* out = FindListedPort(MakeAlsaPortId("destination", synth.client, synthPort), 2);
    ASSERT_TRUE(out);
    out->enabled = true;
    PublishPortList();
    // Keys of the loopback's destination (direction 2) and source (direction 1) records, used as
    // route output and input.
    const uint64_t loopDest = MakePortKey("alsa:loopback:1", 2);
    const uint64_t loopSource = MakePortKey("alsa:loopback:1", 1);

    Route into; // keyboard -> loopback
    into.inputs = {OnscreenKeyboardPortKey};
    into.outputs = {loopDest};
    Route outOf; // loopback -> synth
    outOf.inputs = {loopSource};
    outOf.outputs = {out->uniqueId};
    Publish({into, outOf});
    StartWorker();

    // The note enters the loopback through the first route and must leave it as its source into
    // the second route to reach the synth.
    SendOnscreenKeyboardNote(64, 90, 0, true);
    // Collecting for the whole 1500 ms lets a second copy of the note show up and fail the count.
    std::vector<snd_seq_event_t> got = synth.CollectNotes(1500);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].type, SND_SEQ_EVENT_NOTEON);
    EXPECT_EQ(got[0].data.note.note, 64);
    EXPECT_EQ(got[0].data.note.velocity, 90);

    // The other program subscribed to the endpoint got it too, from the endpoint's output port.
    auto heard = listener.WaitForType(SND_SEQ_EVENT_NOTEON);
    ASSERT_TRUE(heard);
    EXPECT_EQ(heard->source.client, s.clientId);
    EXPECT_EQ(heard->source.port, s.loopbacks[0]->outputPort);

    // What another program sends to the endpoint's input port arrives as that source too.
    SeqPeer sender("Sender");
    int sendPort = sender.AddSource("Send");
    // Sent straight to the loopback's input port, with no route into the loopback involved.
    ASSERT_GE(sender.Send(NoteOn(0, 50, 70), sendPort, s.clientId, s.loopbacks[0]->inputPort), 0);
    got = synth.CollectNotes(1500);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].data.note.note, 50);
}
