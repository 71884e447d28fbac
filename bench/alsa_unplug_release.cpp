// How long a note hangs when the keyboard it came from leaves with the key
// down: the time from closing the sending client to the note-off at the synth,
// measured against the running program (its window shown or not) inside the
// sequencer VM. scripts: bench/unplug_release.sh runs it.
//
//   alsa_unplug_release prepare   open the synth client, write config.json and
//                                 the "Default" routes preset into the data
//                                 folder ($XDG_DATA_HOME/Tarnwick) for a route
//                                 keys -> synth, then measure:
//   [--rounds=N]                  rounds (default 5), each: a keys client
//                                 appears, is connected by the program, plays a
//                                 note and leaves; one line per round.
// The program must be started after "ready" is printed: it takes the client
// number after the synth's, the keys client the one after that.
#include <alsa/asoundlib.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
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

double MsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

snd_seq_t* OpenClient(const char* name, int& client, int& port, unsigned caps)
{
    snd_seq_t* seq = nullptr;
    if (snd_seq_open(&seq, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK) < 0)
        return nullptr;
    snd_seq_set_client_name(seq, name);
    client = snd_seq_client_id(seq);
    port = snd_seq_create_simple_port(seq, name, caps, SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
    return seq;
}

// The next note event on `seq` of this kind (a note-on of velocity 0 is an
// off), or false after `timeoutMs`.
bool WaitForNote(snd_seq_t* seq, bool on, int timeoutMs)
{
    std::vector<pollfd> fds(static_cast<size_t>(snd_seq_poll_descriptors_count(seq, POLLIN)));
    snd_seq_poll_descriptors(seq, fds.data(), static_cast<unsigned>(fds.size()), POLLIN);
    const Clock::time_point start = Clock::now();
    for (;;) {
        snd_seq_event_t* ev = nullptr;
        while (snd_seq_event_input(seq, &ev) >= 0) {
            if (!ev || (ev->type != SND_SEQ_EVENT_NOTEON && ev->type != SND_SEQ_EVENT_NOTEOFF))
                continue;
            const bool isOn = ev->type == SND_SEQ_EVENT_NOTEON && ev->data.note.velocity > 0;
            if (isOn == on)
                return true;
        }
        const int left = timeoutMs - static_cast<int>(MsSince(start));
        if (left <= 0)
            return false;
        poll(fds.data(), fds.size(), left);
    }
}

} // namespace

int main(int argc, char** argv)
{
    int rounds = 5;
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--rounds=", 9) == 0)
            rounds = std::max(1, std::atoi(argv[i] + 9));

    int synthClient = -1, synthPort = -1;
    snd_seq_t* synth = OpenClient("Unplug Synth", synthClient, synthPort,
                                  SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE);
    if (!synth || synthPort < 0) {
        std::fprintf(stderr, "no sequencer\n");
        return 2;
    }
    const int keysClient = synthClient + 2;
    const Port in = EnabledPort(MakeAlsaPortId("source", keysClient, 0), PortDirection_Source);
    const Port out = EnabledPort(MakeAlsaPortId("destination", synthClient, synthPort), PortDirection_Destination);
    MasterPortList = {in, out};
    Route route;
    route.inputs = {in.uniqueId};
    route.outputs = {out.uniqueId};
    GetRoutesDocument().routes = {route};
    if (!SavePortsConfig() || !SaveRoutesFile("Default")) {
        std::fprintf(stderr, "could not write the data folder\n");
        return 2;
    }
    std::printf("ready\n");
    std::fflush(stdout);

    // The program's client comes next; the keys may appear only after it.
    snd_seq_client_info_t* info = nullptr;
    snd_seq_client_info_alloca(&info);
    const Clock::time_point started = Clock::now();
    while (snd_seq_get_any_client_info(synth, synthClient + 1, info) < 0) {
        if (MsSince(started) > 300'000) {
            std::fprintf(stderr, "the program never opened its client\n");
            return 2;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }

    std::vector<double> times;
    for (int round = 0; round < rounds; ++round) {
        int client = -1, port = -1;
        snd_seq_t* keys = OpenClient("Unplug Keys", client, port, SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ);
        if (!keys || client != keysClient || port != 0) {
            std::fprintf(stderr, "the keys client got %d:%d, not %d:0\n", client, port, keysClient);
            return 2;
        }
        const Clock::time_point waitStart = Clock::now();
        while (Subscribers(keys, client, port) == 0 && MsSince(waitStart) < 120'000)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        snd_seq_event_t ev;
        snd_seq_ev_clear(&ev);
        snd_seq_ev_set_noteon(&ev, 0, 60, 100);
        snd_seq_ev_set_source(&ev, port);
        snd_seq_ev_set_subs(&ev);
        snd_seq_ev_set_direct(&ev);
        snd_seq_event_output_direct(keys, &ev);
        if (!WaitForNote(synth, true, 60'000)) {
            std::fprintf(stderr, "round %d: the note never arrived\n", round + 1);
            return 2;
        }
        const Clock::time_point left = Clock::now();
        snd_seq_close(keys);
        const bool ended = WaitForNote(synth, false, 120'000);
        const double ms = MsSince(left);
        std::printf("round %d: note-off %s %.1f ms after the sender left\n", round + 1, ended ? "came" : "missing",
                    ms);
        std::fflush(stdout);
        times.push_back(ended ? ms : 1e9);
        // The program refreshes its port list before the next keys client comes.
        std::this_thread::sleep_for(std::chrono::seconds(2));
    }
    std::sort(times.begin(), times.end());
    std::printf("release after unplug: median %.1f ms, lowest %.1f ms, highest %.1f ms (%d rounds)\n",
                times[times.size() / 2], times.front(), times.back(), rounds);
    snd_seq_close(synth);
    return 0;
}
