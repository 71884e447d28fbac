// Latency of one note through one Tarnwick route on the real ALSA sequencer,
// against the same note sent client to client without Tarnwick, in one run.
//
// A test client sends a note from its port; another test client, reading in
// its own thread blocked in poll() as a receiving program does, stamps the
// time it read it. A sample is the time from just before the send to that
// read; the next message goes out 0.5 ms after the previous one arrived.
// Needs /dev/snd/seq: run it with ../shared/tools/alsa-vm/run-in-alsa-vm
// where the kernel has no sequencer. Each benchmark reports the median and
// p99 in microseconds; the end prints both and the route/baseline ratio.
//
//   alsa_latency [--notes=N] [--gap-us=U]   (default 10000 note-ons, each with its note-off; 500 us)
#include <alsa/asoundlib.h>
#include <poll.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/settings.h"
#include "engine/midi_task_queue.h"
#include "engine/route_runtime_state.h"
#include "midi/alsa_session.h"
#include "midi/port_list.h"
#include "midi/port_subscriptions.h"
#include "model/port.h"

namespace {

int gNotes = 10000;
int gGapUs = 500; // pause before each message

struct Client {
    snd_seq_t* seq = nullptr;
    int id = -1;
    int port = -1;
    std::vector<pollfd> fds;

    bool Open(const char* name, unsigned caps)
    {
        if (snd_seq_open(&seq, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK) < 0)
            return false;
        snd_seq_set_client_name(seq, name);
        id = snd_seq_client_id(seq);
        port = snd_seq_create_simple_port(seq, name, caps,
                                          SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
        fds.resize(static_cast<size_t>(snd_seq_poll_descriptors_count(seq, POLLIN)));
        snd_seq_poll_descriptors(seq, fds.data(), static_cast<unsigned>(fds.size()), POLLIN);
        return port >= 0;
    }
    void Close()
    {
        if (seq)
            snd_seq_close(seq);
        seq = nullptr;
    }
    void Send(int type, int note, int velocity)
    {
        snd_seq_event_t ev;
        snd_seq_ev_clear(&ev);
        if (type == SND_SEQ_EVENT_NOTEON)
            snd_seq_ev_set_noteon(&ev, 0, note, velocity);
        else
            snd_seq_ev_set_noteoff(&ev, 0, note, 0);
        snd_seq_ev_set_source(&ev, port);
        snd_seq_ev_set_subs(&ev);
        snd_seq_ev_set_direct(&ev);
        snd_seq_event_output_direct(seq, &ev);
    }
    // Receiver side: reads in its own thread until `stop`, stamping every
    // note event it reads.
    void ReadNotes(std::atomic<bool>& stop, std::atomic<uint64_t>& received, std::atomic<int64_t>& lastReadNs)
    {
        while (!stop.load(std::memory_order_relaxed)) {
            snd_seq_event_t* ev = nullptr;
            bool any = false;
            while (snd_seq_event_input(seq, &ev) >= 0) {
                if (ev && (ev->type == SND_SEQ_EVENT_NOTEON || ev->type == SND_SEQ_EVENT_NOTEOFF)) {
                    lastReadNs.store(std::chrono::steady_clock::now().time_since_epoch().count(),
                                     std::memory_order_relaxed);
                    received.fetch_add(1, std::memory_order_release);
                    any = true;
                }
            }
            if (!any)
                poll(fds.data(), fds.size(), 100);
        }
    }
};

constexpr unsigned kReadable = SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ;
constexpr unsigned kWritable = SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE;

struct Result {
    double medianUs = 0;
    double p99Us = 0;
    size_t samples = 0;
    size_t lost = 0;
};
Result gBaseline;
Result gRoute;

// Sends gNotes note-ons (each followed by its note-off) and times each message.
Result Measure(benchmark::State& state, Client& sender, Client& receiver)
{
    std::vector<double> samples;
    samples.reserve(static_cast<size_t>(gNotes) * 2);
    size_t lost = 0;
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> received{0};
    std::atomic<int64_t> lastReadNs{0};
    std::thread reader([&] { receiver.ReadNotes(stop, received, lastReadNs); });
    for (auto _ : state) {
        for (int i = 0; i < gNotes; ++i) {
            int note = 36 + i % 48;
            for (int type : {SND_SEQ_EVENT_NOTEON, SND_SEQ_EVENT_NOTEOFF}) {
                // Notes a player plays are apart: every thread on the way is
                // asleep when the next one comes, as on stage.
                std::this_thread::sleep_for(std::chrono::microseconds(gGapUs));
                uint64_t before = received.load(std::memory_order_acquire);
                auto start = std::chrono::steady_clock::now();
                sender.Send(type, note, 100);
                auto deadline = start + std::chrono::seconds(2);
                bool got = true;
                while (received.load(std::memory_order_acquire) == before) {
                    if (std::chrono::steady_clock::now() > deadline) {
                        got = false;
                        break;
                    }
                    std::this_thread::yield();
                }
                if (got)
                    samples.push_back((lastReadNs.load(std::memory_order_relaxed) -
                                       start.time_since_epoch().count()) / 1000.0);
                else
                    ++lost;
            }
        }
    }
    stop = true;
    reader.join();
    Result r;
    r.samples = samples.size();
    r.lost = lost;
    if (!samples.empty()) {
        std::sort(samples.begin(), samples.end());
        r.medianUs = samples[samples.size() / 2];
        r.p99Us = samples[std::min(samples.size() - 1, samples.size() * 99 / 100)];
    }
    state.counters["median_us"] = r.medianUs;
    state.counters["p99_us"] = r.p99Us;
    state.counters["messages"] = static_cast<double>(r.samples);
    state.counters["lost"] = static_cast<double>(r.lost);
    state.SetItemsProcessed(static_cast<int64_t>(r.samples));
    return r;
}

void BM_ClientToClientBaseline(benchmark::State& state)
{
    Client sender, receiver;
    if (!sender.Open("Bench Sender", kReadable) || !receiver.Open("Bench Receiver", kWritable) ||
        snd_seq_connect_to(sender.seq, sender.port, receiver.id, receiver.port) < 0) {
        state.SkipWithError("no ALSA sequencer");
        return;
    }
    gBaseline = Measure(state, sender, receiver);
    sender.Close();
    receiver.Close();
}

void BM_ThroughOneTarnwickRoute(benchmark::State& state)
{
    Client sender, receiver;
    if (!sender.Open("Bench Sender", kReadable) || !receiver.Open("Bench Receiver", kWritable)) {
        state.SkipWithError("no ALSA sequencer");
        return;
    }
    GlobalAppSettings.numEndpoints = 1;
    if (Midi::InitializeAlsaMidiSession() != 0) {
        state.SkipWithError("the ALSA session did not open");
        return;
    }
    Midi::RefreshAlsaMidiPorts();
    Route route;
    for (Port& p : MasterPortList) {
        if (p.endpointId == MakeAlsaPortId("source", sender.id, sender.port) && p.direction == 1) {
            p.enabled = true;
            route.inputs.push_back(p.uniqueId);
        }
        if (p.endpointId == MakeAlsaPortId("destination", receiver.id, receiver.port) && p.direction == 2) {
            p.enabled = true;
            route.outputs.push_back(p.uniqueId);
        }
    }
    Midi::SyncPortConnections();
    PublishPortList();
    StoreRoutesSnapshot(std::make_shared<const std::vector<Route>>(std::vector<Route>{route}));
    Midi::StartBackendWorker();

    gRoute = Measure(state, sender, receiver);

    Midi::StopBackendWorker();
    Midi::ShutdownAlsaMidiSession();
    sender.Close();
    receiver.Close();
}

} // namespace

BENCHMARK(BM_ClientToClientBaseline)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThroughOneTarnwickRoute)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--notes=", 8) == 0) {
            gNotes = std::max(1, std::atoi(argv[i] + 8));
        } else if (std::strncmp(argv[i], "--gap-us=", 9) == 0) {
            gGapUs = std::max(0, std::atoi(argv[i] + 9));
        } else {
            continue;
        }
        for (int j = i; j + 1 < argc; ++j) // ours, not Google Benchmark's
            argv[j] = argv[j + 1];
        --argc;
        --i;
    }
    // Never touch a real user's files.
    std::string home = (std::filesystem::temp_directory_path() / "tarnwick-bench-XXXXXX").string();
    if (mkdtemp(home.data())) {
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (gBaseline.samples && gRoute.samples) {
        std::printf("\nnote messages: %zu baseline, %zu through the route (lost: %zu, %zu)\n", gBaseline.samples,
                    gRoute.samples, gBaseline.lost, gRoute.lost);
        std::printf("client to client:    median %8.1f us   p99 %8.1f us\n", gBaseline.medianUs, gBaseline.p99Us);
        std::printf("one Tarnwick route:  median %8.1f us   p99 %8.1f us\n", gRoute.medianUs, gRoute.p99Us);
        std::printf("ratio route/baseline: median %.2f   p99 %.2f   added p99 %.1f us\n",
                    gRoute.medianUs / gBaseline.medianUs, gRoute.p99Us / gBaseline.p99Us,
                    gRoute.p99Us - gBaseline.p99Us);
    }
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
    return 0;
}
