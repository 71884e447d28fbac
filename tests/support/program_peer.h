#pragma once
// For a sequencer client that plays to the real program from outside it
// (tests/smoke/session_end_peer, bench/alsa_unplug_release): the port records
// its config.json holds, and whether the program has subscribed to the
// client's port yet.
#include <alsa/asoundlib.h>

#include <string>

#include "midi/port_config.h"
#include "model/port.h"

inline Port EnabledPort(const std::string& id, uint8_t direction)
{
    Port port;
    port.endpointId = id;
    port.direction = direction;
    port.uniqueId = Midi::MakePortKey(id, direction);
    port.enabled = true;
    return port;
}

inline int Subscribers(snd_seq_t* seq, int client, int port)
{
    snd_seq_query_subscribe_t* query = nullptr;
    snd_seq_query_subscribe_alloca(&query);
    snd_seq_addr_t addr{static_cast<unsigned char>(client), static_cast<unsigned char>(port)};
    snd_seq_query_subscribe_set_root(query, &addr);
    snd_seq_query_subscribe_set_type(query, SND_SEQ_QUERY_SUBS_READ);
    snd_seq_query_subscribe_set_index(query, 0);
    return snd_seq_query_port_subscribers(seq, query) >= 0 ? snd_seq_query_subscribe_get_num_subs(query) : 0;
}
