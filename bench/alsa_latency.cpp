// Tarnwick on the real ALSA sequencer against the kernel's own client-to-client
// path, measured in one run with the two paths interleaved round by round.
//
// Each round measures, first client to client and then through one Tarnwick
// route (+12 transpose):
//   latency:  notes at a steady rate (default 500 notes/s, each with its
//             note-off), the time from just before each send to the moment a
//             receiver blocked in poll() reads it; median and p99;
//   burst:    10,000 events sent as fast as a 100-event window allows (the
//             sender never has more than 100 events on their way); events/s
//             from the first send to the last read, and how many were lost;
//   steady:   events at 4000 events/s for two seconds; how many were lost.
// The end prints, per figure, the median over the rounds and the spread
// (lowest to highest), and the route/baseline ratios.
//
// Needs /dev/snd/seq: run it with ../shared/tools/alsa-vm/run-in-alsa-vm where
// the kernel has no sequencer. Keep it out of CI; an emulated VM takes about
// 15 s per round.
//
//   alsa_latency [--rounds=R] [--notes=N] [--notes-per-s=F] [--burst=B] [--window=W]
//                [--steady-rate=E] [--steady-events=S]
//   defaults: 3 rounds, 500 notes at 500 notes/s, burst 10000 with window 100,
//   8000 events at 4000 events/s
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

int gRounds = 3;
int gNotes = 500;
double gNotesPerSecond = 500.0;
int gBurst = 10000;
int gWindow = 100;
double gSteadyRate = 4000.0;
int gSteadyEvents = 8000;

using Clock = std::chrono::steady_clock;
int64_t NowNs()
{
    return Clock::now().time_since_epoch().count();
}

// A message's sequence number rides in its note and velocity, so the receiver
// can tell which one it read whatever was lost on the way.
// Notes 36..95 (48..107 transposed) stay inside the default key range 21..108.
constexpr int kBaseNote = 36;
constexpr int kCodes = 127 * 60;
int NoteOf(int i) { return kBaseNote + (i % kCodes) / 127; }
int VelocityOf(int i) { return 1 + (i % kCodes) % 127; }
int CodeOf(int note, int velocity, int transpose) { return (note - transpose - kBaseNote) * 127 + (velocity - 1); }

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
        // Both test programs hold a whole burst, so what is measured is the
        // path between them, not their own input pools.
        snd_seq_set_client_pool_input(seq, 2000);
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
    // Messages alternate note-on and note-off; message i carries code i.
    bool Send(int i)
    {
        snd_seq_event_t ev;
        snd_seq_ev_clear(&ev);
        if (i % 2 == 0)
            snd_seq_ev_set_noteon(&ev, 0, NoteOf(i), VelocityOf(i));
        else
            snd_seq_ev_set_noteoff(&ev, 0, NoteOf(i), VelocityOf(i));
        snd_seq_ev_set_source(&ev, port);
        snd_seq_ev_set_subs(&ev);
        snd_seq_ev_set_direct(&ev);
        return snd_seq_event_output_direct(seq, &ev) >= 0;
    }
};

// The receiving program: blocked in poll(), stamps each note message it reads
// into the slot of its sequence number.
struct Receiver {
    Client* client = nullptr;
    int transpose = 0;
    std::vector<int64_t> readNs;      // per message, 0 = not read
    std::atomic<int64_t> received{0};
    std::atomic<int64_t> lastReadNs{0};
    std::atomic<bool> stop{false};
    std::thread thread;

    void Start(Client& c, int expected, int transposeBy)
    {
        client = &c;
        transpose = transposeBy;
        readNs.assign(static_cast<size_t>(expected), 0);
        received = 0;
        stop = false;
        thread = std::thread([this] { Run(); });
    }
    void Run()
    {
        while (!stop.load(std::memory_order_relaxed)) {
            snd_seq_event_t* ev = nullptr;
            bool any = false;
            while (snd_seq_event_input(client->seq, &ev) >= 0) {
                if (!ev || (ev->type != SND_SEQ_EVENT_NOTEON && ev->type != SND_SEQ_EVENT_NOTEOFF))
                    continue;
                int64_t now = NowNs();
                int code = CodeOf(ev->data.note.note, ev->data.note.velocity, transpose);
                // The first unread message with this code (codes repeat every 7,620 messages).
                for (size_t i = static_cast<size_t>(std::max(code, 0)); code >= 0 && i < readNs.size(); i += kCodes) {
                    if (readNs[i] == 0) {
                        readNs[i] = now;
                        break;
                    }
                }
                lastReadNs.store(now, std::memory_order_relaxed);
                received.fetch_add(1, std::memory_order_release);
                any = true;
            }
            if (!any)
                poll(client->fds.data(), client->fds.size(), 20);
        }
    }
    // Waits until `expected` messages were read or nothing came for `quietMs`.
    void WaitFor(int64_t expected, int quietMs)
    {
        int64_t last = received.load();
        auto lastChange = Clock::now();
        while (received.load() < expected && Clock::now() - lastChange < std::chrono::milliseconds(quietMs)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (received.load() != last) {
                last = received.load();
                lastChange = Clock::now();
            }
        }
    }
    void Stop()
    {
        stop = true;
        thread.join();
    }
};

void SleepUntilNs(int64_t t)
{
    // Sleep most of the way, then yield: the sleep alone overshoots by a
    // scheduler tick on a busy machine.
    for (;;) {
        int64_t left = t - NowNs();
        if (left <= 0)
            return;
        if (left > 300'000)
            std::this_thread::sleep_for(std::chrono::nanoseconds(left - 200'000));
        else
            std::this_thread::yield();
    }
}

struct Figures {
    double medianUs = 0, p99Us = 0;
    int latencyLost = 0;
    double burstEventsPerS = 0;
    int burstLost = 0;
    int steadyLost = 0;
};

struct Path {
    Client sender, receiver;
    int transpose = 0;
};

Figures MeasureLatency(Path& path, Figures f)
{
    const int messages = gNotes * 2;
    Receiver r;
    r.Start(path.receiver, messages, path.transpose);
    std::vector<int64_t> sentNs(static_cast<size_t>(messages), 0);
    const int64_t periodNs = static_cast<int64_t>(1e9 / (gNotesPerSecond * 2));
    int64_t start = NowNs() + 1'000'000;
    for (int i = 0; i < messages; ++i) {
        SleepUntilNs(start + periodNs * i);
        sentNs[static_cast<size_t>(i)] = NowNs();
        path.sender.Send(i);
    }
    r.WaitFor(messages, 500);
    r.Stop();
    std::vector<double> samples;
    for (int i = 0; i < messages; ++i) {
        if (r.readNs[static_cast<size_t>(i)] != 0)
            samples.push_back((r.readNs[static_cast<size_t>(i)] - sentNs[static_cast<size_t>(i)]) / 1000.0);
    }
    f.latencyLost = messages - static_cast<int>(samples.size());
    if (!samples.empty()) {
        std::sort(samples.begin(), samples.end());
        f.medianUs = samples[samples.size() / 2];
        f.p99Us = samples[std::min(samples.size() - 1, samples.size() * 99 / 100)];
    }
    return f;
}

Figures MeasureBurst(Path& path, Figures f)
{
    Receiver r;
    r.Start(path.receiver, gBurst, path.transpose);
    int64_t start = NowNs();
    for (int i = 0; i < gBurst; ++i) {
        auto deadline = Clock::now() + std::chrono::seconds(1);
        // Past the window: wait for the receiver (a lost event frees its place after a second).
        while (i - r.received.load(std::memory_order_acquire) >= gWindow && Clock::now() < deadline)
            std::this_thread::yield();
        path.sender.Send(i);
    }
    r.WaitFor(gBurst, 1000);
    r.Stop();
    int64_t got = r.received.load();
    int64_t end = r.lastReadNs.load();
    f.burstLost = gBurst - static_cast<int>(got);
    f.burstEventsPerS = end > start ? static_cast<double>(got) * 1e9 / static_cast<double>(end - start) : 0.0;
    return f;
}

Figures MeasureSteady(Path& path, Figures f)
{
    Receiver r;
    r.Start(path.receiver, gSteadyEvents, path.transpose);
    const int64_t periodNs = static_cast<int64_t>(1e9 / gSteadyRate);
    int64_t start = NowNs() + 1'000'000;
    for (int i = 0; i < gSteadyEvents; ++i) {
        SleepUntilNs(start + periodNs * i);
        path.sender.Send(i);
    }
    r.WaitFor(gSteadyEvents, 1000);
    r.Stop();
    f.steadyLost = gSteadyEvents - static_cast<int>(r.received.load());
    return f;
}

Figures MeasurePath(Path& path)
{
    Figures f;
    f = MeasureLatency(path, f);
    f = MeasureBurst(path, f);
    f = MeasureSteady(path, f);
    return f;
}

constexpr unsigned kReadable = SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ;
constexpr unsigned kWritable = SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE;

std::vector<Figures> gBaseline;
std::vector<Figures> gRoute;

void Report(benchmark::State& state, const Figures& f)
{
    state.counters["median_us"] = f.medianUs;
    state.counters["p99_us"] = f.p99Us;
    state.counters["burst_ev_per_s"] = f.burstEventsPerS;
    state.counters["lost_latency"] = f.latencyLost;
    state.counters["lost_burst"] = f.burstLost;
    state.counters["lost_steady"] = f.steadyLost;
}

void BM_ClientToClient(benchmark::State& state)
{
    Path path;
    if (!path.sender.Open("Bench Sender", kReadable) || !path.receiver.Open("Bench Receiver", kWritable) ||
        snd_seq_connect_to(path.sender.seq, path.sender.port, path.receiver.id, path.receiver.port) < 0) {
        state.SkipWithError("no ALSA sequencer");
        return;
    }
    Figures f;
    for (auto _ : state)
        f = MeasurePath(path);
    gBaseline.push_back(f);
    Report(state, f);
    path.sender.Close();
    path.receiver.Close();
}

void BM_ThroughTarnwick(benchmark::State& state)
{
    Path path;
    path.transpose = 12;
    if (!path.sender.Open("Bench Sender", kReadable) || !path.receiver.Open("Bench Receiver", kWritable)) {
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
    Modifier transpose;
    transpose.type = ModifierType::Transpose;
    transpose.transpose = 12;
    route.modifiers.push_back(transpose);
    for (Port& p : MasterPortList) {
        if (p.endpointId == MakeAlsaPortId("source", path.sender.id, path.sender.port) && p.direction == 1) {
            p.enabled = true;
            route.inputs.push_back(p.uniqueId);
        }
        if (p.endpointId == MakeAlsaPortId("destination", path.receiver.id, path.receiver.port) &&
            p.direction == 2) {
            p.enabled = true;
            route.outputs.push_back(p.uniqueId);
        }
    }
    Midi::SyncPortConnections();
    PublishPortList();
    StoreRoutesSnapshot(std::make_shared<const std::vector<Route>>(std::vector<Route>{route}));
    Midi::StartBackendWorker();

    Figures f;
    for (auto _ : state)
        f = MeasurePath(path);
    gRoute.push_back(f);
    Report(state, f);

    Midi::StopBackendWorker();
    Midi::ShutdownAlsaMidiSession();
    path.sender.Close();
    path.receiver.Close();
}

struct Spread {
    double median = 0, low = 0, high = 0;
};
template <typename Get> Spread SpreadOf(const std::vector<Figures>& rounds, Get get)
{
    std::vector<double> v;
    for (const Figures& f : rounds)
        v.push_back(get(f));
    std::sort(v.begin(), v.end());
    if (v.empty())
        return {};
    return {v[v.size() / 2], v.front(), v.back()};
}

void PrintSummary()
{
    if (gBaseline.empty() || gRoute.empty())
        return;
    std::printf("\n%zu interleaved rounds; median over the rounds [lowest .. highest]\n", gRoute.size());
    std::printf("%-22s %-30s %-30s %-36s %-14s %-14s %-14s\n", "", "median latency (us)", "p99 latency (us)",
                "burst throughput (events/s)", "lost latency", "lost burst", "lost steady");
    auto row = [](const char* name, const std::vector<Figures>& r) {
        Spread m = SpreadOf(r, [](const Figures& f) { return f.medianUs; });
        Spread p = SpreadOf(r, [](const Figures& f) { return f.p99Us; });
        Spread b = SpreadOf(r, [](const Figures& f) { return f.burstEventsPerS; });
        Spread l1 = SpreadOf(r, [](const Figures& f) { return double(f.latencyLost); });
        Spread l2 = SpreadOf(r, [](const Figures& f) { return double(f.burstLost); });
        Spread l3 = SpreadOf(r, [](const Figures& f) { return double(f.steadyLost); });
        std::printf("%-22s %8.1f [%8.1f .. %8.1f] %8.1f [%8.1f .. %8.1f] %10.0f [%10.0f .. %10.0f] %4.0f [%.0f..%.0f] "
                    "%4.0f [%.0f..%.0f] %4.0f [%.0f..%.0f]\n",
                    name, m.median, m.low, m.high, p.median, p.low, p.high, b.median, b.low, b.high, l1.median, l1.low,
                    l1.high, l2.median, l2.low, l2.high, l3.median, l3.low, l3.high);
    };
    row("client to client", gBaseline);
    row("through Tarnwick", gRoute);
    std::vector<double> medianRatio, burstRatio;
    for (size_t i = 0; i < std::min(gBaseline.size(), gRoute.size()); ++i) {
        medianRatio.push_back(gRoute[i].medianUs / gBaseline[i].medianUs);
        burstRatio.push_back(gRoute[i].burstEventsPerS / gBaseline[i].burstEventsPerS);
    }
    std::sort(medianRatio.begin(), medianRatio.end());
    std::sort(burstRatio.begin(), burstRatio.end());
    std::printf("per-round ratio route/baseline: median latency %.2f [%.2f .. %.2f], burst throughput %.2f [%.2f .. "
                "%.2f]\n",
                medianRatio[medianRatio.size() / 2], medianRatio.front(), medianRatio.back(),
                burstRatio[burstRatio.size() / 2], burstRatio.front(), burstRatio.back());
}

bool TakeOption(const char* arg, const char* name, double& value)
{
    size_t n = std::strlen(name);
    if (std::strncmp(arg, name, n) != 0)
        return false;
    value = std::atof(arg + n);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        double v = 0;
        if (TakeOption(argv[i], "--rounds=", v))
            gRounds = std::max(1, int(v));
        else if (TakeOption(argv[i], "--notes=", v))
            gNotes = std::max(1, int(v));
        else if (TakeOption(argv[i], "--notes-per-s=", v))
            gNotesPerSecond = std::max(1.0, v);
        else if (TakeOption(argv[i], "--burst=", v))
            gBurst = std::max(1, int(v));
        else if (TakeOption(argv[i], "--window=", v))
            gWindow = std::max(1, int(v));
        else if (TakeOption(argv[i], "--steady-rate=", v))
            gSteadyRate = std::max(1.0, v);
        else if (TakeOption(argv[i], "--steady-events=", v))
            gSteadyEvents = std::max(1, int(v));
        else
            continue;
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
    for (int r = 1; r <= gRounds; ++r) {
        std::string round = "/round:" + std::to_string(r);
        benchmark::RegisterBenchmark(("ClientToClient" + round).c_str(), BM_ClientToClient)
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("ThroughTarnwick" + round).c_str(), BM_ThroughTarnwick)
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PrintSummary();
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
    return 0;
}
