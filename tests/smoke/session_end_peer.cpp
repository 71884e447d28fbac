// The other side of tests/smoke/session_end.sh and bench/rttime_flood.sh: a
// keyboard client for the real program, inside the sequencer VM. It writes
// config.json and the "Default" routes preset into the data folder
// ($XDG_DATA_HOME/Tarnwick) for one route from its "Keys" port to a synth,
// prints "ready", waits until the program has subscribed to its keys, then:
//
//   session_end_peer hold CLIENT:PORT   plays keys 60 and 67 and holds the
//                                       sustain pedal down (to the synth at
//                                       CLIENT:PORT, e.g. aseqdump), prints
//                                       "held" and stays until ended.
//   session_end_peer flood SECONDS IN_FLIGHT
//                                       its own "Synth" port is the synth:
//                                       plays pitch bends carrying a running
//                                       number for SECONDS with up to
//                                       IN_FLIGHT of them on the way, then
//                                       waits for the rest and says whether
//                                       any was lost or came out of order
//                                       (exit status 0 when none).
#include <alsa/asoundlib.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "midi/port_config.h"
#include "model/port.h"
#include "model/routes_document.h"
#include "model/routes_file.h"
#include "tests/support/program_peer.h"

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

bool WriteDataFolder(int keysClient, int keysPort, int synthClient, int synthPort)
{
    const Port in = EnabledPort(MakeAlsaPortId("source", keysClient, keysPort), PortDirection_Source);
    const Port out = EnabledPort(MakeAlsaPortId("destination", synthClient, synthPort), PortDirection_Destination);
    MasterPortList = {in, out};
    Route route;
    route.name = "Keys to synth";
    route.inputs = {in.uniqueId};
    route.outputs = {out.uniqueId};
    GetRoutesDocument().routes = {route};
    return SavePortsConfig() && SaveRoutesFile("Default");
}

// Sends one event to the keys' subscribers, waiting while the kernel's pool is full.
void Send(snd_seq_t* seq, int port, snd_seq_event_t ev)
{
    snd_seq_ev_set_source(&ev, port);
    snd_seq_ev_set_subs(&ev);
    snd_seq_ev_set_direct(&ev);
    while (snd_seq_event_output_direct(seq, &ev) == -EAGAIN)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
}

int Hold(snd_seq_t* seq, int keysPort)
{
    snd_seq_event_t ev;
    for (int note : {60, 67}) {
        snd_seq_ev_clear(&ev);
        snd_seq_ev_set_noteon(&ev, 0, note, 100);
        Send(seq, keysPort, ev);
    }
    snd_seq_ev_clear(&ev);
    snd_seq_ev_set_controller(&ev, 0, 64, 127);
    Send(seq, keysPort, ev);
    std::printf("held\n");
    std::fflush(stdout);
    for (;;)
        pause();
}

// The running number a pitch bend carries: 14 bits.
int BendOf(uint32_t number)
{
    return static_cast<int>(number % 16384) - 8192;
}

int Flood(snd_seq_t* seq, int keysPort, double seconds, uint32_t inFlight)
{
    std::vector<pollfd> fds(static_cast<size_t>(snd_seq_poll_descriptors_count(seq, POLLIN)));
    snd_seq_poll_descriptors(seq, fds.data(), static_cast<unsigned>(fds.size()), POLLIN);
    uint32_t sent = 0;
    uint32_t received = 0;
    uint32_t outOfOrder = 0;
    auto receive = [&](int waitMs) {
        if (waitMs > 0)
            poll(fds.data(), fds.size(), waitMs);
        snd_seq_event_t* ev = nullptr;
        while (snd_seq_event_input(seq, &ev) >= 0) {
            if (!ev || ev->type != SND_SEQ_EVENT_PITCHBEND)
                continue;
            if (ev->data.control.value != BendOf(received))
                ++outOfOrder;
            ++received;
        }
    };
    // Until the route is seen to work, a controller now and then (not counted).
    for (bool through = false; !through;) {
        snd_seq_event_t ev;
        snd_seq_ev_clear(&ev);
        snd_seq_ev_set_controller(&ev, 0, 1, 0);
        Send(seq, keysPort, ev);
        poll(fds.data(), fds.size(), 500);
        snd_seq_event_t* in = nullptr;
        while (snd_seq_event_input(seq, &in) >= 0)
            through = through || (in && in->type == SND_SEQ_EVENT_CONTROLLER);
    }
    const Clock::time_point start = Clock::now();
    while (SecondsSince(start) < seconds) {
        while (sent - received < inFlight && SecondsSince(start) < seconds) {
            snd_seq_event_t ev;
            snd_seq_ev_clear(&ev);
            snd_seq_ev_set_pitchbend(&ev, 0, BendOf(sent));
            Send(seq, keysPort, ev);
            ++sent;
        }
        receive(sent - received >= inFlight ? 20 : 0);
    }
    const Clock::time_point drain = Clock::now();
    while (received < sent && SecondsSince(drain) < 30)
        receive(100);
    const uint32_t lost = sent - received;
    std::printf("flood: %u sent in %.0f s, %u received, %u lost, %u out of order\n", sent, seconds, received, lost,
                outOfOrder);
    return lost == 0 && outOfOrder == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    const bool flood = argc == 4 && std::strcmp(argv[1], "flood") == 0;
    int synthClient = -1;
    int synthPort = -1;
    if (!flood && !(argc == 3 && std::strcmp(argv[1], "hold") == 0 &&
                    std::sscanf(argv[2], "%d:%d", &synthClient, &synthPort) == 2)) {
        std::fprintf(stderr, "usage: session_end_peer hold CLIENT:PORT | flood SECONDS IN_FLIGHT\n");
        return 2;
    }
    snd_seq_t* seq = nullptr;
    if (snd_seq_open(&seq, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK) < 0) {
        std::fprintf(stderr, "no sequencer\n");
        return 2;
    }
    snd_seq_set_client_name(seq, "Session End Keys");
    const int client = snd_seq_client_id(seq);
    const int keysPort = snd_seq_create_simple_port(seq, "Keys", SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ,
                                                    SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
    if (flood) {
        // Room for everything on the way, so that a full pool here loses nothing.
        snd_seq_set_client_pool_input(seq, 2000);
        synthClient = client;
        synthPort = snd_seq_create_simple_port(seq, "Synth", SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE,
                                               SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
    }
    if (keysPort < 0 || synthPort < 0 || !WriteDataFolder(client, keysPort, synthClient, synthPort)) {
        std::fprintf(stderr, "could not make the ports or write the data folder\n");
        return 2;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    const Clock::time_point waiting = Clock::now();
    while (Subscribers(seq, client, keysPort) == 0) {
        if (SecondsSince(waiting) > 600) {
            std::fprintf(stderr, "the program never subscribed to the keys\n");
            return 2;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!flood) {
        // Its connection to the synth is made in the same step as ours.
        std::this_thread::sleep_for(std::chrono::seconds(1));
        return Hold(seq, keysPort);
    }
    return Flood(seq, keysPort, std::atof(argv[2]), static_cast<uint32_t>(std::atoi(argv[3])));
}
