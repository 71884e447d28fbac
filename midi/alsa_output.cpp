#include "midi/alsa_output.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <chrono>

#include "core/log.h"
#include "engine/engine_time.h"
#include "engine/midi_task_queue.h"
#include "engine/ports_snapshot.h"
#include "engine/route_runtime_state.h"
#include "midi/alsa_event_conversion.h"
#include "midi/alsa_session.h"
#include "model/port.h"

namespace Midi {

namespace {

void StampRouteActivity(RouteRuntimeState& state, uint64_t sourcePortKey, uint64_t outputPortKey)
{
    uint64_t now = EngineNowMs();
    state.lastActivityMs = now;
    state.inputActivity[sourcePortKey] = now;
    state.outputActivity[outputPortKey] = now;
}

// Lock held. The result of the send, or 1 when the message is dropped silently.
int AddressAndSend(AlsaMidiSession& s, const Port& port, snd_seq_event_t& ev, uint64_t timestamp)
{
    if (!s.seq || s.outputPort < 0)
        return 1;
    if (port.loopbackIndex >= 0) {
        if (port.loopbackIndex >= kMaxLoopbackEndpoints)
            return 1;
        const auto& endpoint = s.loopbacks[static_cast<size_t>(port.loopbackIndex)];
        if (!endpoint)
            return 1;
        snd_seq_ev_set_source(&ev, endpoint->outputPort);
        snd_seq_ev_set_subs(&ev);
    } else {
        auto it = s.addresses.find(port.endpointId);
        if (it == s.addresses.end())
            return 1;
        snd_seq_ev_set_source(&ev, s.outputPort);
        if (it->second.client < 0)
            snd_seq_ev_set_subs(&ev);
        else
            snd_seq_ev_set_dest(&ev, it->second.client, it->second.port);
    }
    if (timestamp == 0) {
        snd_seq_ev_set_direct(&ev);
        return snd_seq_event_output_direct(s.seq, &ev);
    }
    snd_seq_ev_schedule_tick(&ev, s.queueId, 0, static_cast<snd_seq_tick_time_t>(timestamp));
    int err = snd_seq_event_output(s.seq, &ev);
    if (err >= 0)
        err = snd_seq_drain_output(s.seq);
    if (err >= 0)
        s.lastScheduledTick = std::max(s.lastScheduledTick, static_cast<uint32_t>(timestamp));
    return err;
}

} // namespace

void SendAlsaMidiOutput(const Port& port, RouteRuntimeState& state, uint64_t sourcePortKey, uint64_t outputPortKey,
                        uint64_t words01, uint64_t words23, uint64_t timestamp)
{
    (void)words23;
    snd_seq_event_t ev;
    if (!UmpToAlsaEvent(words01, ev))
        return;
    AlsaMidiSession& s = GetAlsaMidiSession();
    int result;
    {
        std::lock_guard lock(s.mutex);
        result = AddressAndSend(s, port, ev, timestamp);
    }
    if (result == 1)
        return;
    if (result < 0) {
        LogWarning(std::string("Could not send ALSA MIDI output: ") + snd_strerror(result));
        return;
    }
    if (ev.type == SND_SEQ_EVENT_CLOCK)
        return;
    StampRouteActivity(state, sourcePortKey, outputPortKey);
}

void AlsaInputOutputCallback(const Port& port, const Route&, RouteRuntimeState& state, uint64_t sourcePortKey,
                             uint64_t outputPortKey, uint64_t words01, uint64_t words23, uint64_t,
                             uint64_t timestamp)
{
    SendAlsaMidiOutput(port, state, sourcePortKey, outputPortKey, words01, words23, timestamp);
}

void OnscreenKeyboardOutputCallback(const Port& port, const Route&, RouteRuntimeState& state,
                                    uint64_t sourcePortKey, uint64_t outputPortKey, uint64_t words01,
                                    uint64_t words23, uint64_t, uint64_t timestamp)
{
    SendAlsaMidiOutput(port, state, sourcePortKey, outputPortKey, words01, words23, timestamp);
}

void EngineOutputCallback(const Port& port, const Route&, RouteRuntimeState& state, uint64_t sourcePortKey,
                          uint64_t outputPortKey, uint64_t words01, uint64_t words23, uint64_t, uint64_t timestamp)
{
    SendAlsaMidiOutput(port, state, sourcePortKey, outputPortKey, words01, words23, timestamp);
}

} // namespace Midi
