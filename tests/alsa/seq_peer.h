#pragma once
// Small sequencer clients the ALSA tests play with, and the session fixture.
// Inside the emulated machine programs run 10-30 times slower: waits are
// generous upper bounds and return as soon as their condition holds.
#include <alsa/asoundlib.h>
#include <poll.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/ending_clock.h"
#include "core/settings.h"
#include "engine/midi_task_queue.h"
#include "engine/ports_snapshot.h"
#include "engine/route_runtime_state.h"
#include "midi/alsa_session.h"
#include "midi/log_capture.h"
#include "midi/port_list.h"
#include "midi/send_failures.h"
#include "model/port.h"
#include "support/monitor_queues.h"
#include "support/temp_home.h"

inline constexpr int kWaitMs = 5000;  // for something that must happen
inline constexpr int kQuietMs = 400;  // for something that must not

// Polls `done` every 2 ms until it holds or `timeoutMs` passed.
inline bool WaitUntil(const std::function<bool()>& done, int timeoutMs = kWaitMs)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// One test client of the sequencer.
struct SeqPeer {
    snd_seq_t* seq = nullptr;
    int client = -1;
    std::atomic<int> overruns{0};    // times the input pool overflowed
    std::atomic<int> readError{0};   // the first other failure of a read

    explicit SeqPeer(const char* name)
    {
        if (snd_seq_open(&seq, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK) < 0) {
            seq = nullptr;
            return;
        }
        snd_seq_set_client_name(seq, name);
        client = snd_seq_client_id(seq);
    }
    ~SeqPeer() { Close(); }
    SeqPeer(const SeqPeer&) = delete;
    SeqPeer& operator=(const SeqPeer&) = delete;

    void Close()
    {
        if (seq)
            snd_seq_close(seq);
        seq = nullptr;
    }

    // A readable port (the program's input) or a writable one (its output).
    int AddSource(const char* name)
    {
        return snd_seq_create_simple_port(seq, name, SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ,
                                          SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
    }
    int AddDestination(const char* name)
    {
        return snd_seq_create_simple_port(seq, name, SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE,
                                          SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
    }
    int AddDuplex(const char* name)
    {
        return snd_seq_create_simple_port(seq, name,
                                          SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ |
                                              SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE,
                                          SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
    }

    // Sends from `port` to its subscribers, or to client:port when given.
    int Send(snd_seq_event_t ev, int port, int destClient = -1, int destPort = 0)
    {
        snd_seq_ev_set_source(&ev, port);
        if (destClient < 0)
            snd_seq_ev_set_subs(&ev);
        else
            snd_seq_ev_set_dest(&ev, destClient, destPort);
        snd_seq_ev_set_direct(&ev);
        return snd_seq_event_output_direct(seq, &ev);
    }

    // A sink that must take every event holds as many as the program's input
    // does: with the default pool (about 200 events) a reader the loaded
    // machine holds off for a moment overflows, and the kernel then throws
    // away all it held. 0 or ALSA's error.
    int EnlargeInputPool() { return snd_seq_set_client_pool_input(seq, Midi::kAlsaInputPool); }

    // Takes the next event: true with one, false when none is waiting or the
    // read failed. An overflow is counted, never passed over unseen.
    bool Read(snd_seq_event_t*& ev)
    {
        for (;;) {
            ev = nullptr;
            const int result = snd_seq_event_input(seq, &ev);
            if (result == -ENOSPC) {
                ++overruns;
                continue;
            }
            if (result < 0 && result != -EAGAIN) {
                int none = 0;
                readError.compare_exchange_strong(none, result);
            }
            return result >= 0;
        }
    }

    // The next event for which `match` holds; others are skipped.
    std::optional<snd_seq_event_t> WaitFor(const std::function<bool(const snd_seq_event_t&)>& match,
                                           int timeoutMs = kWaitMs)
    {
        std::vector<pollfd> fds(static_cast<size_t>(snd_seq_poll_descriptors_count(seq, POLLIN)));
        snd_seq_poll_descriptors(seq, fds.data(), static_cast<unsigned>(fds.size()), POLLIN);
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            snd_seq_event_t* ev = nullptr;
            while (Read(ev)) {
                if (ev && match(*ev))
                    return *ev;
            }
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return std::nullopt;
            poll(fds.data(), fds.size(), static_cast<int>(left.count()) + 1);
        }
    }
    std::optional<snd_seq_event_t> WaitForType(int type, int timeoutMs = kWaitMs)
    {
        return WaitFor([type](const snd_seq_event_t& e) { return e.type == type; }, timeoutMs);
    }
    // Every note event that arrives within `ms`.
    std::vector<snd_seq_event_t> CollectNotes(int ms)
    {
        std::vector<snd_seq_event_t> notes;
        WaitFor(
            [&](const snd_seq_event_t& e) {
                if (e.type == SND_SEQ_EVENT_NOTEON || e.type == SND_SEQ_EVENT_NOTEOFF)
                    notes.push_back(e);
                return false;
            },
            ms);
        return notes;
    }
};

inline snd_seq_event_t NoteOn(int channel, int note, int velocity)
{
    snd_seq_event_t ev;
    snd_seq_ev_clear(&ev);
    snd_seq_ev_set_noteon(&ev, channel, note, velocity);
    return ev;
}
inline snd_seq_event_t NoteOff(int channel, int note, int velocity)
{
    snd_seq_event_t ev;
    snd_seq_ev_clear(&ev);
    snd_seq_ev_set_noteoff(&ev, channel, note, velocity);
    return ev;
}

// The port record of MasterPortList with this endpoint id and direction.
inline Port* FindListedPort(const std::string& endpointId, uint8_t direction)
{
    for (Port& p : MasterPortList)
        if (p.endpointId == endpointId && p.direction == direction)
            return &p;
    return nullptr;
}

// A fresh home, the settings' defaults and an open session; closed again at the end.
class AlsaSessionTest : public TempHome {
protected:
    void SetUp() override
    {
        TempHome::SetUp();
        if (!std::filesystem::exists("/dev/snd/seq"))
            GTEST_SKIP() << "no ALSA sequencer here (/dev/snd/seq); run scripts/test-alsa";
        GlobalAppSettings.numEndpoints = 1;
        MasterPortList.clear();
        Midi::WarnedUnavailablePorts().clear();
        // Tests that take tasks themselves need a queue that accepts them and
        // holds nothing from an earlier test.
        MidiTaskQueue& q = GetMidiTaskQueue();
        while (q.semaphore.TryAcquire())
            while (!q.ring.TryPop())
                std::this_thread::yield();
        q.accepting.store(true);
        Midi::ClearSendFailures(Midi::GetSendFailures());
        log.Clear();
        ASSERT_EQ(Midi::InitializeAlsaMidiSession(), 0);
        opened = true;
    }
    void TearDown() override
    {
        ResetEndingClock(); // a test's ending, even one cut short, ends with it
        if (workerStarted)
            Midi::StopBackendWorker();
        if (opened)
            Midi::ShutdownAlsaMidiSession();
        StoreRoutesSnapshot(nullptr);
        MasterPortList.clear();
        EmptyMonitorQueues();
        TempHome::TearDown();
    }

    Midi::AlsaMidiSession& Session() { return Midi::GetAlsaMidiSession(); }

    void StartWorker()
    {
        Midi::StartBackendWorker();
        workerStarted = true;
    }
    void Publish(std::vector<Route> routes)
    {
        StoreRoutesSnapshot(std::make_shared<const std::vector<Route>>(std::move(routes)));
    }
    // Takes one queued task without running it (the worker is not started).
    std::optional<MidiTask> TakeQueuedTask(int timeoutMs = kWaitMs)
    {
        std::optional<MidiTask> task;
        WaitUntil([&] {
            MidiTaskQueue& q = GetMidiTaskQueue();
            if (!q.semaphore.TryAcquire())
                return false;
            while (!(task = q.ring.TryPop()))
                std::this_thread::yield();
            return true;
        }, timeoutMs);
        return task;
    }

    LogCapture log;
    bool opened = false;
    bool workerStarted = false;
};
