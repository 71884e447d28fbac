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
// (lowest to highest), and the route/baseline ratios; for routers in
// processes of their own also what their threads spent per burst event.
//
// Needs /dev/snd/seq: run it with ../shared/tools/alsa-vm/run-in-alsa-vm where
// the kernel has no sequencer. Keep it out of CI; an emulated VM takes about
// 15 s per round.
//
// By default the route runs inside this benchmark (no window). Given routers,
// it measures programs in processes of their own instead, each through its own
// sender and receiver clients, one at a time (the others are stopped with
// SIGSTOP while it runs), interleaved round by round:
//   --program=LABEL:PATH  the program at PATH from a fresh data folder with one
//                         +12 route from its sender to its receiver; its window
//                         shows on $DISPLAY (measured once it has drawn); the
//                         monitor events it dropped are counted from its log
//   --midish=PATH         midish in batch mode, the same +12 route (fmap, ftransp)
// Both may be given more than once (for example the program before and after
// a change); the work folder is --work=DIR (default: a temporary one).
//
//   alsa_latency [--rounds=R] [--notes=N] [--notes-per-s=F] [--burst=B] [--window=W]
//                [--steady-rate=E] [--steady-events=S] [--program=L:P]... [--midish=P]...
//   alsa_latency --prepare=DIR FROM_CLIENT:PORT,TO_CLIENT:PORT   (only writes DIR/data)
//   defaults: 3 rounds, 500 notes at 500 notes/s, burst 10000 with window 100,
//   8000 events at 4000 events/s
#include <alsa/asoundlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/private_home.h"
#include "core/file_io.h"
#include "core/platform/platform.h"
#include "core/settings.h"
#include "engine/midi_task_queue.h"
#include "engine/route_runtime_state.h"
#include "midi/alsa_session.h"
#include "midi/port_list.h"
#include "midi/port_subscriptions.h"
#include "midi/port_config.h"
#include "model/port.h"
#include "model/routes_document.h"
#include "model/routes_file.h"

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
    // Per note, the note-offs in sending order and how many of them were
    // read: a router that rewrites note-off velocities (midish sends 64 or a
    // note-on with velocity 0) still has its note-offs matched, in order.
    std::array<std::vector<int>, 128> noteOffs;
    std::array<size_t, 128> noteOffsRead{};
    std::atomic<int64_t> received{0};
    std::atomic<int64_t> lastReadNs{0};
    std::atomic<bool> stop{false};
    std::thread thread;

    void Start(Client& c, int expected, int transposeBy)
    {
        client = &c;
        transpose = transposeBy;
        // What a stalled router delivers after the last phase gave up on it
        // was counted lost there; it must not count here.
        snd_seq_event_t* stale = nullptr;
        while (snd_seq_event_input(client->seq, &stale) >= 0) {
        }
        readNs.assign(static_cast<size_t>(expected), 0);
        for (auto& offs : noteOffs)
            offs.clear();
        noteOffsRead = {};
        for (int i = 1; i < expected; i += 2)
            noteOffs[static_cast<size_t>(NoteOf(i))].push_back(i);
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
                if (ev->type == SND_SEQ_EVENT_NOTEOFF || ev->data.note.velocity == 0)
                    MarkNoteOff(ev->data.note.note - transpose, now);
                else
                    MarkCode(CodeOf(ev->data.note.note, ev->data.note.velocity, transpose), now);
                lastReadNs.store(now, std::memory_order_relaxed);
                received.fetch_add(1, std::memory_order_release);
                any = true;
            }
            if (!any)
                poll(client->fds.data(), client->fds.size(), 20);
        }
    }
    // The first unread message with this code (codes repeat every 7,620 messages).
    void MarkCode(int code, int64_t now)
    {
        for (size_t i = static_cast<size_t>(std::max(code, 0)); code >= 0 && i < readNs.size(); i += kCodes) {
            if (readNs[i] == 0) {
                readNs[i] = now;
                return;
            }
        }
    }
    // The first unread note-off of this note.
    void MarkNoteOff(int note, int64_t now)
    {
        if (note < 0 || note > 127)
            return;
        const std::vector<int>& offs = noteOffs[static_cast<size_t>(note)];
        size_t& next = noteOffsRead[static_cast<size_t>(note)];
        while (next < offs.size() && readNs[static_cast<size_t>(offs[next])] != 0)
            ++next;
        if (next < offs.size())
            readNs[static_cast<size_t>(offs[next++])] = now;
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

// With routers in processes of their own the sender only sleeps: at 4000
// events/s the yielding below would keep one of the VM's two vCPUs busy, away
// from the programs measured. Sends then come a little late, never early, and
// keep their average rate.
bool gSenderYields = true;

void SleepUntilNs(int64_t t)
{
    // Sleep most of the way, then yield: the sleep alone overshoots by a
    // scheduler tick on a busy machine.
    for (;;) {
        int64_t left = t - NowNs();
        if (left <= 0)
            return;
        if (!gSenderYields)
            std::this_thread::sleep_for(std::chrono::nanoseconds(left));
        else if (left > 300'000)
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
    // The program's window: monitor events its queue dropped in the latency
    // and burst phases, and at the steady rate.
    int64_t monitorDrops = 0;
    int64_t monitorDropsSteady = 0;
    // A router in a process of its own, per event of the burst that arrived:
    // CPU time of all its threads and of its MIDI threads (the program's
    // input thread and worker, all of midish), and how often those were put
    // on a processor (about one wake-up each).
    double burstCpuUs = 0, burstMidiCpuUs = 0, burstMidiRuns = 0;
};

// The router process measured now (0: the route runs in this benchmark).
pid_t gMeasuredPid = 0;
bool gMeasuredIsMidish = false;

struct ThreadUse {
    double cpuNs = 0, midiCpuNs = 0, midiRuns = 0;
};
// From /proc/PID/task/*/schedstat: time on a processor (ns) and times put on one.
ThreadUse ReadThreadUse(pid_t pid)
{
    ThreadUse use;
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        std::ifstream schedstat(task.path() / "schedstat");
        double runNs = 0, waitNs = 0, runs = 0;
        if (!(schedstat >> runNs >> waitNs >> runs))
            continue;
        std::ifstream commFile(task.path() / "comm");
        std::string comm;
        std::getline(commFile, comm);
        use.cpuNs += runNs;
        if (gMeasuredIsMidish || comm == "Tarnwick Input" || comm == "Tarnwick MIDI") {
            use.midiCpuNs += runNs;
            use.midiRuns += runs;
        }
    }
    return use;
}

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
    const ThreadUse before = gMeasuredPid > 0 ? ReadThreadUse(gMeasuredPid) : ThreadUse{};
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
    if (gMeasuredPid > 0 && got > 0) {
        const ThreadUse after = ReadThreadUse(gMeasuredPid);
        f.burstCpuUs = (after.cpuNs - before.cpuNs) / 1000.0 / static_cast<double>(got);
        f.burstMidiCpuUs = (after.midiCpuNs - before.midiCpuNs) / 1000.0 / static_cast<double>(got);
        f.burstMidiRuns = (after.midiRuns - before.midiRuns) / static_cast<double>(got);
    }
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

// After each phase (latency, burst, steady), for the routers that count what
// their window dropped.
using PhaseDone = void (*)(Figures& f, int phase);

Figures MeasurePath(Path& path, PhaseDone done = nullptr)
{
    Figures f;
    f = MeasureLatency(path, f);
    if (done)
        done(f, 0);
    f = MeasureBurst(path, f);
    if (done)
        done(f, 1);
    f = MeasureSteady(path, f);
    if (done)
        done(f, 2);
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

// [SECTION] Routers in processes of their own

// A router program the benchmark starts itself, with a sender and a receiver
// client of its own: the real program (its window shown on $DISPLAY) or midish.
struct Router {
    std::string label;
    std::string program;
    bool midish = false;
    Path path;
    std::string folder;  // data folder (the program) or script (midish) and the log
    pid_t group = -1;    // process group of the router
    std::vector<Figures> rounds;
    int64_t monitorDrops = 0;
    size_t logRead = 0;
};

std::vector<Router> gRouters;
std::string gWorkFolder;

std::string AddressText(const Client& c)
{
    return std::to_string(c.id) + ":" + std::to_string(c.port);
}

// One +12 route from the sequencer port from (client, port) to the port to,
// written into the data folder under `folder` with the program's own
// writers: config.json with both ports switched on, the routes preset
// "Bench" and settings that load it at start-up.
bool PrepareRouteFolder(const std::string& folder, std::pair<int, int> from, std::pair<int, int> to)
{
    const std::string data = folder + "/data";
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    std::vector<Port> ports;
    auto add = [&](const char* kind, std::pair<int, int> c, uint8_t direction) {
        Port p;
        p.endpointId = MakeAlsaPortId(kind, c.first, c.second);
        p.endpointName = kind;
        p.name = kind;
        p.direction = direction;
        p.enabled = true;
        p.uniqueId = Midi::MakePortKey(p.endpointId, direction);
        ports.push_back(p);
        return p.uniqueId;
    };
    Route route;
    route.name = "Bench +12";
    route.inputs.push_back(add("source", from, PortDirection_Source));
    route.outputs.push_back(add("destination", to, PortDirection_Destination));
    Modifier transpose;
    transpose.type = ModifierType::Transpose;
    transpose.transpose = 12;
    route.modifiers.push_back(transpose);
    GetRoutesDocument().routes = {route};
    const std::filesystem::path dir = GetAppDataDirectory();
    bool ok = !dir.empty() && SaveRoutesFile("Bench") && WriteFileAtomically(dir / "config.json", PortsConfigToText(ports)) &&
              WriteFileAtomically(dir / "settings.json",
                                  R"({"settings": {"startupRoutePreset": "Bench", "checkForUpdatesOnStartup": false,)"
                                  R"( "hideWelcomeOnStartup": true, "numEndpoints": 1}})");
    GetRoutesDocument().routes.clear();
    return ok;
}

bool PrepareProgramFolder(const Router& r)
{
    return PrepareRouteFolder(r.folder, {r.path.sender.id, r.path.sender.port},
                              {r.path.receiver.id, r.path.receiver.port});
}

bool PrepareMidishScript(const Router& r)
{
    std::string script = "dnew 0 \"" + AddressText(r.path.receiver) + "\" wo\n" + "dnew 1 \"" +
                         AddressText(r.path.sender) + "\" ro\n" +
                         "fnew bench\nfmap {any 1} {any 0}\nftransp {any 0} 12\ni\n";
    return WriteFileAtomically(r.folder + "/midishrc", script);
}

// Started in a process group of its own, so stopping and ending it reaches
// every process it starts.
bool StartRouter(Router& r)
{
    const std::string log = r.folder + "/log.txt";
    const std::string data = r.folder + "/data";
    const std::string input = r.midish ? r.folder + "/midishrc" : "/dev/null";
    const std::string shot = r.folder + "/drawn.png";
    pid_t pid = fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        setpgid(0, 0);
        int in = open(input.c_str(), O_RDONLY);
        int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0)
            _exit(127);
        dup2(in, 0);
        dup2(out, 1);
        dup2(out, 2);
        if (r.midish) {
            execlp(r.program.c_str(), r.program.c_str(), "-b", static_cast<char*>(nullptr));
        } else {
            setenv("HOME", (r.folder + "/home").c_str(), 1);
            setenv("XDG_DATA_HOME", data.c_str(), 1);
            setenv("XDG_CONFIG_HOME", (r.folder + "/config").c_str(), 1);
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            setenv("TARNWICK_SCREENSHOT", shot.c_str(), 1);
            unsetenv("DBUS_SESSION_BUS_ADDRESS");
            execl(r.program.c_str(), r.program.c_str(), static_cast<char*>(nullptr));
        }
        _exit(127);
    }
    setpgid(pid, pid);
    r.group = pid;
    return true;
}

void SignalRouter(const Router& r, int signal)
{
    if (r.group > 0)
        kill(-r.group, signal);
}

// Ready when a probe note comes through (and, for the program, its window
// has drawn); then whatever is still on its way is read away.
bool WaitUntilRouterReady(Router& r, int timeoutS)
{
    const auto deadline = Clock::now() + std::chrono::seconds(timeoutS);
    const std::string shot = r.folder + "/drawn.png";
    bool through = false;
    while (Clock::now() < deadline) {
        if (waitpid(r.group, nullptr, WNOHANG) == r.group)
            return false;
        if (!through) {
            r.path.sender.Send(0);
            r.path.sender.Send(1);
        }
        for (int i = 0; i < 50; ++i) {
            snd_seq_event_t* ev = nullptr;
            while (snd_seq_event_input(r.path.receiver.seq, &ev) >= 0)
                through = through || (ev && ev->type == SND_SEQ_EVENT_NOTEON);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (through && (r.midish || std::filesystem::exists(shot))) {
            std::this_thread::sleep_for(std::chrono::seconds(2));
            snd_seq_event_t* ev = nullptr;
            while (snd_seq_event_input(r.path.receiver.seq, &ev) >= 0) {
            }
            return true;
        }
    }
    return false;
}

// "Dropped N events because the lock-free UI event queue is full." lines the
// program logged since the last call, summed.
int64_t NewMonitorDrops(Router& r)
{
    std::ifstream file(r.folder + "/log.txt", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    int64_t sum = 0;
    for (size_t at = text.find("Dropped ", r.logRead); at != std::string::npos; at = text.find("Dropped ", at + 1))
        if (text.find("lock-free UI event queue", at) < text.find('\n', at))
            sum += std::atoll(text.c_str() + at + 8);
    r.logRead = text.size();
    return sum;
}

void AddRouter(std::string label, std::string program, bool midish)
{
    Router& r = gRouters.emplace_back();
    r.label = std::move(label);
    r.program = std::move(program);
    r.midish = midish;
}

bool OpenRouterPath(Router& r, size_t index)
{
    const std::string n = std::to_string(index + 1);
    r.path.transpose = 12;
    return r.path.sender.Open(("Bench Sender " + n).c_str(), kReadable) &&
           r.path.receiver.Open(("Bench Receiver " + n).c_str(), kWritable);
}

// Starts every router, one after the other, each stopped once it is ready.
bool StartRouters()
{
    for (size_t i = 0; i < gRouters.size(); ++i) {
        Router& r = gRouters[i];
        r.folder = gWorkFolder + "/router-" + std::to_string(i + 1);
        std::filesystem::create_directories(r.folder);
        if (!OpenRouterPath(r, i) || !(r.midish ? PrepareMidishScript(r) : PrepareProgramFolder(r)) ||
            !StartRouter(r)) {
            std::fprintf(stderr, "%s could not be started\n", r.label.c_str());
            return false;
        }
        if (!WaitUntilRouterReady(r, 900)) {
            std::fprintf(stderr, "%s did not pass a note within 900 s (log: %s/log.txt)\n", r.label.c_str(),
                         r.folder.c_str());
            return false;
        }
        NewMonitorDrops(r);
        SignalRouter(r, SIGSTOP);
        std::fprintf(stderr, "%s is ready (%s)\n", r.label.c_str(), r.folder.c_str());
    }
    return true;
}

void StopRouters()
{
    for (Router& r : gRouters) {
        if (r.group <= 0)
            continue;
        SignalRouter(r, SIGCONT);
        SignalRouter(r, SIGTERM);
        const auto deadline = Clock::now() + std::chrono::seconds(120);
        while (waitpid(r.group, nullptr, WNOHANG) == 0 && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        SignalRouter(r, SIGKILL);
        waitpid(r.group, nullptr, WNOHANG);
        r.path.sender.Close();
        r.path.receiver.Close();
    }
}

// One round of one router: it alone runs while it is measured. The program
// gets a second afterwards to report what its window's queue dropped.
void BM_Router(benchmark::State& state, size_t index)
{
    Router& r = gRouters[index];
    SignalRouter(r, SIGCONT);
    std::this_thread::sleep_for(std::chrono::seconds(2)); // its window catches up after the stop
    static Router* measured = nullptr;
    measured = r.midish ? nullptr : &r;
    gMeasuredPid = r.group;
    gMeasuredIsMidish = r.midish;
    Figures f;
    for (auto _ : state)
        f = MeasurePath(r.path, [](Figures& figures, int phase) {
            if (!measured)
                return;
            // The program logs a drop on the pump after the one that saw it,
            // which a busy VM may hold back a while.
            std::this_thread::sleep_for(std::chrono::seconds(3));
            (phase == 2 ? figures.monitorDropsSteady : figures.monitorDrops) += NewMonitorDrops(*measured);
        });
    SignalRouter(r, SIGSTOP);
    gMeasuredPid = 0;
    r.rounds.push_back(f);
    Report(state, f);
    state.counters["monitor_drops"] = static_cast<double>(f.monitorDrops);
    state.counters["monitor_drops_steady"] = static_cast<double>(f.monitorDropsSteady);
    state.counters["burst_cpu_us_per_ev"] = f.burstCpuUs;
    state.counters["burst_midi_runs_per_ev"] = f.burstMidiRuns;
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

struct Ratio {
    const char* name;
    double (*get)(const Figures&);
};

// Per-round ratios a/b of each figure, as median [lowest .. highest].
void PrintRatios(const char* title, const std::vector<Figures>& a, const std::vector<Figures>& b)
{
    const Ratio ratios[] = {{"median latency", [](const Figures& f) { return f.medianUs; }},
                            {"p99 latency", [](const Figures& f) { return f.p99Us; }},
                            {"burst throughput", [](const Figures& f) { return f.burstEventsPerS; }}};
    std::printf("per-round ratio %s:", title);
    for (const Ratio& ratio : ratios) {
        std::vector<double> v;
        for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
            if (ratio.get(b[i]) > 0)
                v.push_back(ratio.get(a[i]) / ratio.get(b[i]));
        std::sort(v.begin(), v.end());
        if (!v.empty())
            std::printf(" %s %.2f [%.2f .. %.2f]", ratio.name, v[v.size() / 2], v.front(), v.back());
    }
    std::printf("\n");
}

void PrintSummary()
{
    if (gBaseline.empty())
        return;
    std::printf("\n%zu interleaved rounds; median over the rounds [lowest .. highest]\n", gBaseline.size());
    std::printf("%-22s %-30s %-30s %-36s %-14s %-14s %-14s %s\n", "", "median latency (us)", "p99 latency (us)",
                "burst throughput (events/s)", "lost latency", "lost burst", "lost steady",
                "window drops latency+burst / steady");
    auto row = [](const char* name, const std::vector<Figures>& r) {
        if (r.empty())
            return;
        Spread m = SpreadOf(r, [](const Figures& f) { return f.medianUs; });
        Spread p = SpreadOf(r, [](const Figures& f) { return f.p99Us; });
        Spread b = SpreadOf(r, [](const Figures& f) { return f.burstEventsPerS; });
        Spread l1 = SpreadOf(r, [](const Figures& f) { return double(f.latencyLost); });
        Spread l2 = SpreadOf(r, [](const Figures& f) { return double(f.burstLost); });
        Spread l3 = SpreadOf(r, [](const Figures& f) { return double(f.steadyLost); });
        Spread d = SpreadOf(r, [](const Figures& f) { return double(f.monitorDrops); });
        Spread ds = SpreadOf(r, [](const Figures& f) { return double(f.monitorDropsSteady); });
        std::printf("%-22s %8.1f [%8.1f .. %8.1f] %8.1f [%8.1f .. %8.1f] %10.0f [%10.0f .. %10.0f] %4.0f [%.0f..%.0f] "
                    "%4.0f [%.0f..%.0f] %4.0f [%.0f..%.0f] %4.0f [%.0f..%.0f] / %.0f [%.0f..%.0f]\n",
                    name, m.median, m.low, m.high, p.median, p.low, p.high, b.median, b.low, b.high, l1.median, l1.low,
                    l1.high, l2.median, l2.low, l2.high, l3.median, l3.low, l3.high, d.median, d.low, d.high, ds.median,
                    ds.low, ds.high);
    };
    row("client to client", gBaseline);
    row("through Tarnwick", gRoute);
    for (const Router& r : gRouters)
        row(r.label.c_str(), r.rounds);
    if (!gRouters.empty())
        std::printf("\nburst, per event: CPU us of all threads / of the MIDI threads, times the MIDI threads ran\n");
    for (const Router& r : gRouters) {
        Spread c = SpreadOf(r.rounds, [](const Figures& f) { return f.burstCpuUs; });
        Spread m = SpreadOf(r.rounds, [](const Figures& f) { return f.burstMidiCpuUs; });
        Spread n = SpreadOf(r.rounds, [](const Figures& f) { return f.burstMidiRuns; });
        std::printf("%-22s %6.1f [%6.1f .. %6.1f] / %6.1f [%6.1f .. %6.1f]   %5.2f [%5.2f .. %5.2f]\n", r.label.c_str(),
                    c.median, c.low, c.high, m.median, m.low, m.high, n.median, n.low, n.high);
    }
    if (!gRoute.empty())
        PrintRatios("route/baseline", gRoute, gBaseline);
    for (const Router& a : gRouters)
        for (const Router& b : gRouters)
            if (!a.midish && b.midish)
                PrintRatios((a.label + "/" + b.label).c_str(), a.rounds, b.rounds);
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
    // Only the data folder of one +12 route between two existing ports, for
    // scripts that run the program themselves (bench/window_idle.sh).
    int fromClient = 0, fromPort = 0, toClient = 0, toPort = 0;
    if (argc == 3 && std::strncmp(argv[1], "--prepare=", 10) == 0 &&
        std::sscanf(argv[2], "%d:%d,%d:%d", &fromClient, &fromPort, &toClient, &toPort) == 4)
        return PrepareRouteFolder(argv[1] + 10, {fromClient, fromPort}, {toClient, toPort}) ? 0 : 1;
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
        else if (const char* colon = std::strchr(argv[i], ':'); std::strncmp(argv[i], "--program=", 10) == 0 && colon)
            AddRouter(std::string(static_cast<const char*>(argv[i]) + 10, colon), colon + 1, false);
        else if (std::strncmp(argv[i], "--midish=", 9) == 0)
            AddRouter("midish", argv[i] + 9, true);
        else if (std::strncmp(argv[i], "--work=", 7) == 0)
            gWorkFolder = argv[i] + 7;
        else
            continue;
        for (int j = i; j + 1 < argc; ++j) // ours, not Google Benchmark's
            argv[j] = argv[j + 1];
        --argc;
        --i;
    }
    const PrivateHome home("tarnwick-bench");
    if (gWorkFolder.empty())
        gWorkFolder = home.path;
    gSenderYields = gRouters.empty();
    if (!gRouters.empty() && !StartRouters()) {
        StopRouters();
        return 1;
    }
    for (int r = 1; r <= gRounds; ++r) {
        std::string round = "/round:" + std::to_string(r);
        benchmark::RegisterBenchmark(("ClientToClient" + round).c_str(), BM_ClientToClient)
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
        if (gRouters.empty())
            benchmark::RegisterBenchmark(("ThroughTarnwick" + round).c_str(), BM_ThroughTarnwick)
                ->Iterations(1)
                ->Unit(benchmark::kMillisecond);
        for (size_t i = 0; i < gRouters.size(); ++i)
            benchmark::RegisterBenchmark((gRouters[i].label + round).c_str(), BM_Router, i)
                ->Iterations(1)
                ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    StopRouters();
    PrintSummary();
    return 0;
}
