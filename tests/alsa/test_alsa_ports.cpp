// The port list against the real sequencer: enumeration, config.json, ports
// coming and going, and the subscriptions that follow the enabled ports.
#include "alsa/seq_peer.h"

#include <nlohmann/json.hpp>

#include "midi/onscreen_keyboard.h"
#include "midi/port_config.h"
#include "midi/port_subscriptions.h"

using namespace Midi;
using nlohmann::json;

namespace {

// Subscribers of "Tarnwick Input" (senders) or receivers of "Tarnwick Output".
bool IsSubscribed(snd_seq_t* seq, int senderClient, int senderPort, int destClient, int destPort)
{
    snd_seq_port_subscribe_t* sub;
    snd_seq_port_subscribe_alloca(&sub);
    snd_seq_addr_t sender{static_cast<unsigned char>(senderClient), static_cast<unsigned char>(senderPort)};
    snd_seq_addr_t dest{static_cast<unsigned char>(destClient), static_cast<unsigned char>(destPort)};
    snd_seq_port_subscribe_set_sender(sub, &sender);
    snd_seq_port_subscribe_set_dest(sub, &dest);
    return snd_seq_get_port_subscription(seq, sub) == 0;
}

} // namespace

TEST_F(AlsaSessionTest, RefreshListsEveryPortAndSavesExactlyTheRecordKeys)
{
    SeqPeer dev("Device");
    int duplex = dev.AddDuplex("Both Ways");
    ASSERT_GE(duplex, 0);
    RefreshAlsaMidiPorts();

    ASSERT_FALSE(MasterPortList.empty());
    EXPECT_EQ(MasterPortList[0].uniqueId, OnscreenKeyboardPortKey);
    const std::string srcId = MakeAlsaPortId("source", dev.client, duplex);
    const std::string dstId = MakeAlsaPortId("destination", dev.client, duplex);
    Port* src = FindListedPort(srcId, 1);
    Port* dst = FindListedPort(dstId, 2);
    ASSERT_TRUE(src && dst);
    EXPECT_NE(src->uniqueId, dst->uniqueId);
    EXPECT_EQ(src->uniqueId, MakePortKey(srcId, 1));
    EXPECT_EQ(src->name, "Device: Both Ways");
    EXPECT_EQ(dst->name, "Device: Both Ways");
    EXPECT_EQ(src->endpointName, "Device");
    EXPECT_EQ(src->endpointIdHash, HashString(srcId));
    EXPECT_FALSE(src->enabled);
    EXPECT_TRUE(src->available);
    // Midi Through is there; our own client is not, except through its loopback records.
    EXPECT_NE(FindListedPort(MakeAlsaPortId("source", 14, 0), 1), nullptr);
    for (const Port& p : MasterPortList) {
        EXPECT_EQ(p.endpointId.find(":" + std::to_string(Session().clientId) + ":"), std::string::npos)
            << p.endpointId;
    }
    Port* loopIn = FindListedPort("alsa:loopback:1", 1);
    Port* loopOut = FindListedPort("alsa:loopback:1", 2);
    ASSERT_TRUE(loopIn && loopOut);
    EXPECT_EQ(loopIn->name, "Tarnwick 1");
    EXPECT_EQ(loopIn->loopbackIndex, 0);
    EXPECT_TRUE(loopIn->enabled && loopOut->enabled);
    ASSERT_EQ(Session().addresses.count(srcId), 1u);
    EXPECT_EQ(Session().addresses[srcId].client, dev.client);
    EXPECT_EQ(Session().addresses[srcId].name, "Device: Both Ways");

    // The published snapshot is the list.
    ASSERT_TRUE(LoadPortsSnapshot());
    EXPECT_EQ(LoadPortsSnapshot()->ports.size(), MasterPortList.size());

    src->customName = "My Device";
    src->enabled = true;
    ASSERT_TRUE(SavePortsConfig());
    json saved = json::parse(ReadFile(DataDir() / "config.json"));
    ASSERT_EQ(saved.size(), 1u);
    ASSERT_EQ(saved["ports"].size(), MasterPortList.size());
    for (const json& p : saved["ports"])
        EXPECT_EQ(p.size(), 10u);

    // Merged by key: the custom name and the switch survive the next refresh.
    RefreshAlsaMidiPorts();
    src = FindListedPort(srcId, 1);
    ASSERT_TRUE(src);
    EXPECT_EQ(src->customName, "My Device");
    EXPECT_TRUE(src->enabled);
}

TEST_F(AlsaSessionTest, AClientThatAppearsLaterIsFoundAfterTheAnnouncement)
{
    RefreshAlsaMidiPorts();
    Session().portsChanged = false;
    SeqPeer late("Latecomer");
    int port = late.AddSource("Late Out");
    ASSERT_GE(port, 0);
    ASSERT_TRUE(WaitUntil([&] { return Session().portsChanged.load(); }));
    RefreshAlsaMidiPorts();
    EXPECT_NE(FindListedPort(MakeAlsaPortId("source", late.client, port), 1), nullptr);
}

TEST_F(AlsaSessionTest, EnabledPortsThatGoAwayAreWarnedOnceAndWelcomedBack)
{
    std::string id;
    {
        SeqPeer dev("Fleeting");
        int port = dev.AddSource("Out");
        ASSERT_GE(port, 0);
        RefreshAlsaMidiPorts();
        id = MakeAlsaPortId("source", dev.client, port);
        ASSERT_TRUE(FindListedPort(id, 1));
        FindListedPort(id, 1)->enabled = true;
        ASSERT_TRUE(SavePortsConfig());
    }
    log.Clear();
    RefreshAlsaMidiPorts();
    RefreshAlsaMidiPorts();
    EXPECT_EQ(log.Count(WARNING, "Enabled MIDI port Fleeting: Out is unavailable."), 1);
    ASSERT_TRUE(FindListedPort(id, 1));
    EXPECT_FALSE(FindListedPort(id, 1)->available);

    // The next new client takes the freed number again, so its port has the same key.
    SeqPeer again("Fleeting");
    int port = again.AddSource("Out");
    if (MakeAlsaPortId("source", again.client, port) != id)
        GTEST_SKIP() << "the sequencer gave the returning client another number";
    RefreshAlsaMidiPorts();
    EXPECT_EQ(log.Count(INFO, "MIDI port Fleeting: Out is available again."), 1);
    EXPECT_TRUE(FindListedPort(id, 1)->available);
    EXPECT_TRUE(FindListedPort(id, 1)->enabled);
}

TEST_F(AlsaSessionTest, SubscriptionsFollowTheEnabledExternalPorts)
{
    SeqPeer dev("Gear");
    int out = dev.AddSource("Gear Out");
    int in = dev.AddDestination("Gear In");
    ASSERT_GE(out, 0);
    ASSERT_GE(in, 0);
    RefreshAlsaMidiPorts();
    Port* src = FindListedPort(MakeAlsaPortId("source", dev.client, out), 1);
    Port* dst = FindListedPort(MakeAlsaPortId("destination", dev.client, in), 2);
    ASSERT_TRUE(src && dst);
    const AlsaMidiSession& s = Session();

    src->enabled = true;
    dst->enabled = true;
    log.Clear();
    SyncPortConnections();
    EXPECT_EQ(log.Count(DEBUG, "Connected MIDI input Gear: Gear Out."), 1);
    EXPECT_EQ(log.Count(DEBUG, "Connected MIDI output Gear: Gear In."), 1);
    EXPECT_TRUE(IsSubscribed(dev.seq, dev.client, out, s.clientId, s.inputPort));
    EXPECT_TRUE(IsSubscribed(dev.seq, s.clientId, s.outputPort, dev.client, in));
    ASSERT_EQ(s.connectedInputs.size(), 1u);
    EXPECT_TRUE(s.connectedInputs[0].connected);

    // Nothing changed: no sequencer call at all.
    uint64_t calls = AlsaSubscriptionCallCount.load();
    SyncPortConnections();
    EXPECT_EQ(AlsaSubscriptionCallCount.load(), calls);

    src->enabled = false;
    SyncPortConnections();
    EXPECT_FALSE(IsSubscribed(dev.seq, dev.client, out, s.clientId, s.inputPort));
    EXPECT_TRUE(IsSubscribed(dev.seq, s.clientId, s.outputPort, dev.client, in));
    EXPECT_TRUE(s.connectedInputs.empty());

    // Direction 0, loopback and keyboard records never subscribe; Midi Through enabled as Both.
    Port* through = FindListedPort(MakeAlsaPortId("source", 14, 0), 1);
    ASSERT_TRUE(through);
    through->enabled = true;
    through->direction = 0;
    SyncPortConnections();
    EXPECT_FALSE(IsSubscribed(dev.seq, 14, 0, s.clientId, s.inputPort));
    EXPECT_TRUE(s.connectedInputs.empty());

    // A refresh leaves the wanted subscriptions alone, so MIDI keeps flowing
    // through it. It gives Midi Through its enumerated direction back, so the
    // sync after it subscribes that one and nothing else.
    RefreshAlsaMidiPorts();
    EXPECT_TRUE(IsSubscribed(dev.seq, s.clientId, s.outputPort, dev.client, in));
    calls = AlsaSubscriptionCallCount.load();
    SyncPortConnections();
    EXPECT_EQ(AlsaSubscriptionCallCount.load(), calls + 1);
    EXPECT_TRUE(IsSubscribed(dev.seq, 14, 0, s.clientId, s.inputPort));
    EXPECT_TRUE(IsSubscribed(dev.seq, s.clientId, s.outputPort, dev.client, in));

    // Subscribing is not a port announcement: the refresh the pump runs on
    // an announcement does not ask for another one. The announcements of
    // Gear's own ports may still be on their way on a slow machine: let them
    // arrive first.
    for (int i = 0; i < 10 && WaitUntil([&] { return Session().portsChanged.load(); }, kQuietMs); ++i)
        Session().portsChanged = false;
    Session().portsChanged = false;
    RefreshAlsaMidiPorts();
    SyncPortConnections();
    EXPECT_FALSE(WaitUntil([&] { return Session().portsChanged.load(); }, kQuietMs));
}
