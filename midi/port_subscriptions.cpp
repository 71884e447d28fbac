/*
 * Mirrors the enabled, available external ports of MasterPortList onto the sequencer subscriptions
 * of the program's own input and output ports. SyncPortConnections takes the session lock,
 * collects the wanted ports for each direction, keyed by endpoint id, from the session's address
 * map, and hands each set to ApplyAlsaConnections. That function first drops subscriptions no
 * longer wanted and then connects wanted ones that are not connected yet. Every subscribe or
 * unsubscribe call bumps AlsaSubscriptionCallCount, so a sync that changes nothing makes no
 * sequencer call.
 */
#include "midi/port_subscriptions.h"

#include <alsa/asoundlib.h>

#include <algorithm>

#include "core/log.h"
#include "model/port.h"

namespace Midi {

std::atomic<uint64_t> AlsaSubscriptionCallCount{0};

void ApplyAlsaConnections(std::vector<AlsaConnection>& list, const std::map<std::string, AlsaPortAddress>& wanted,
                          bool isInput)
{
    AlsaMidiSession& s = GetAlsaMidiSession();
    const int ownPort = isInput ? s.inputPort : s.outputPort;
    for (const AlsaConnection& c : list) {
        // Only connected entries need an unsubscribe call. A failed disconnect is only logged, and
        // erase_if below still drops the entry.
        if (!c.connected || wanted.contains(c.endpointId))
            continue;
        AlsaSubscriptionCallCount.fetch_add(1);
        int err = isInput ? snd_seq_disconnect_from(s.seq, ownPort, c.client, c.port)
                          : snd_seq_disconnect_to(s.seq, ownPort, c.client, c.port);
        if (err < 0)
            LogDebug("Could not disconnect MIDI port " + c.name + ": " + snd_strerror(err));
    }
    std::erase_if(list, [&](const AlsaConnection& c) { return !wanted.contains(c.endpointId); });

    const std::string direction = isInput ? "input " : "output ";
    for (const auto& [id, address] : wanted) {
        // id is taken through an init-capture because the lambda cannot name the structured
        // binding directly here.
        auto it = std::find_if(list.begin(), list.end(), [&, id = id](const AlsaConnection& c) { return c.endpointId == id; });
        // A wanted port with no entry gets one marked unconnected. If the connect below fails, the
        // entry stays unconnected and the next sync tries again.
        if (it == list.end()) {
            list.push_back(AlsaConnection{id, address.client, address.port, address.name, false});
            it = std::prev(list.end());
        }
        if (it->connected)
            continue;
        AlsaSubscriptionCallCount.fetch_add(1);
        int err = isInput ? snd_seq_connect_from(s.seq, ownPort, address.client, address.port)
                          : snd_seq_connect_to(s.seq, ownPort, address.client, address.port);
        if (err >= 0) {
            it->connected = true;
            LogDebug("Connected MIDI " + direction + address.name + ".");
        } else {
            LogWarning("Could not connect MIDI " + direction + address.name + ".");
            LogDebug(std::string("ALSA MIDI connection failed: ") + snd_strerror(err));
        }
    }
}

void SyncPortConnections()
{
    AlsaMidiSession& s = GetAlsaMidiSession();
    std::lock_guard lock(s.mutex);
    if (!s.seq)
        return;
    std::map<std::string, AlsaPortAddress> inputs;
    std::map<std::string, AlsaPortAddress> outputs;
    for (const Port& p : MasterPortList) {
        // Loopback records (loopbackIndex >= 0) and the on-screen keyboard record get no
        // subscription, and neither does a port missing from s.addresses.
        if (!p.available || !p.enabled || p.loopbackIndex >= 0 || p.uniqueId == OnscreenKeyboardPortKey)
            continue;
        auto address = s.addresses.find(p.endpointId);
        if (address == s.addresses.end())
            continue;
        // A port whose direction is neither source nor destination lands in neither map and is
        // never subscribed.
        if (p.direction == PortDirection_Source)
            inputs[p.endpointId] = address->second;
        else if (p.direction == PortDirection_Destination)
            outputs[p.endpointId] = address->second;
    }
    ApplyAlsaConnections(s.connectedInputs, inputs, true);
    ApplyAlsaConnections(s.connectedOutputs, outputs, false);
}

} // namespace Midi
