// Opening and closing the ALSA sequencer client.
//   [SECTION] Opening: InitializeAlsaMidiSession
//   [SECTION] Closing: ShutdownAlsaMidiSession, DisconnectAllPorts
#include "midi/alsa_session.h"

#include <alsa/asoundlib.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>
#include <thread>

#include "core/log.h"
#include "engine/clock.h"
#include "engine/midi_task_queue.h"
#include "engine/timers.h"
#include "midi/alsa_input.h"
#include "midi/alsa_library_messages.h"
#include "midi/alsa_output.h"
#include "midi/alsa_port_kinds.h"
#include "midi/alsa_session_hooks.h"
#include "midi/loopback_endpoints.h"

namespace Midi {

std::atomic<AlsaOpenStep> AlsaOpenFailureForTest{AlsaOpenStep::None};

AlsaMidiSession& GetAlsaMidiSession()
{
    static AlsaMidiSession session;
    return session;
}

namespace {

// A result of ALSA, or -ENODEV when a test asked this step to fail.
int Step(AlsaOpenStep step, int result)
{
    return AlsaOpenFailureForTest.load(std::memory_order_relaxed) == step ? -ENODEV : result;
}

int Fail(const std::string& message)
{
    ReportError(message);
    ShutdownAlsaMidiSession();
    return 1;
}

// The kernel stamps what reaches our input port with the queue's clock as it
// arrives, so the piano keeps the spacing a player gave however late the
// input thread reads it. Without stamps it is timed when routed.
void StampInputArrivals(const AlsaMidiSession& s)
{
    snd_seq_port_info_t* info = nullptr;
    snd_seq_port_info_alloca(&info);
    int err = snd_seq_get_port_info(s.seq, s.inputPort, info);
    if (err >= 0) {
        snd_seq_port_info_set_timestamping(info, 1);
        snd_seq_port_info_set_timestamp_real(info, 1);
        snd_seq_port_info_set_timestamp_queue(info, s.queueId);
        err = snd_seq_set_port_info(s.seq, s.inputPort, info);
    }
    if (err < 0)
        LogDebug(std::string("MIDI input arrives without time stamps: ") + snd_strerror(err));
}

int ReadInputPoolSize(snd_seq_t* seq)
{
    snd_seq_client_pool_t* pool = nullptr;
    if (snd_seq_client_pool_malloc(&pool) < 0)
        return 0;
    int size = snd_seq_get_client_pool(seq, pool) >= 0 ? int(snd_seq_client_pool_get_input_pool(pool)) : 0;
    snd_seq_client_pool_free(pool);
    return size;
}

} // namespace

// [SECTION] Opening

int InitializeAlsaMidiSession()
{
    AlsaMidiSession& s = GetAlsaMidiSession();
    LogDebug("Initializing ALSA MIDI session...");
    s.stopInput.store(false);
    ClearInputStopForQuit();
    ResetEngineStateForNewSession();
    // The engine's timers and processor removals send through this backend.
    Midi::SetEngineOutputCallback(&Midi::AlsaOutputCallback);

    // No lock: no other thread uses the session yet.
    LogAlsaLibraryMessages();
    snd_seq_t* seq = nullptr;
    int err = Step(AlsaOpenStep::Open, 0);
    if (err == 0)
        err = snd_seq_open(&seq, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK);
    else
        seq = nullptr;
    if (err < 0) {
        if (seq)
            snd_seq_close(seq);
        s.seq = nullptr;
        StopLoggingAlsaLibraryMessages();
        ReportError(std::string("Could not open the ALSA sequencer: ") + snd_strerror(err));
        return 1;
    }
    s.seq = seq;
    snd_seq_set_client_name(seq, "Tarnwick");
    // The kernel's default of 200 queued events overflows under a burst, and
    // an overflow throws away everything queued.
    err = snd_seq_set_client_pool_input(seq, kAlsaInputPool);
    if (err < 0)
        LogDebug(std::string("Could not enlarge the ALSA MIDI input pool: ") + snd_strerror(err));
    s.inputPoolSize = ReadInputPoolSize(seq);
    s.inputEventsLost.store(0);

    s.clientId = Step(AlsaOpenStep::ClientId, snd_seq_client_id(seq));
    if (s.clientId < 0)
        return Fail("Could not get the ALSA MIDI client identifier.");

    s.inputPort = snd_seq_create_simple_port(seq, "Tarnwick Input", kOwnInputPortCaps, kOwnPortType);
    s.outputPort = snd_seq_create_simple_port(seq, "Tarnwick Output", kOwnOutputPortCaps, kOwnPortType);
    if (Step(AlsaOpenStep::Ports, 0) < 0) {
        // Drop what was made so the failure is as real as ALSA's own.
        if (s.inputPort >= 0)
            snd_seq_delete_port(seq, s.inputPort);
        s.inputPort = -1;
    }
    if (s.inputPort < 0 || s.outputPort < 0)
        return Fail("Could not create ALSA MIDI input and output ports.");

    s.queueId = Step(AlsaOpenStep::Queue, snd_seq_alloc_named_queue(seq, "Tarnwick MIDI"));
    if (s.queueId < 0)
        return Fail(std::string("Could not create the ALSA MIDI queue: ") + snd_strerror(s.queueId));

    snd_seq_queue_tempo_t* tempo = nullptr;
    err = Step(AlsaOpenStep::TempoAlloc, snd_seq_queue_tempo_malloc(&tempo));
    if (err < 0) {
        if (tempo)
            snd_seq_queue_tempo_free(tempo);
        return Fail(std::string("Could not allocate the ALSA MIDI queue tempo: ") + snd_strerror(err));
    }
    // 500000 us per quarter and 1000 pulses per quarter: one tick is 0.5 ms.
    snd_seq_queue_tempo_set_tempo(tempo, 500000);
    snd_seq_queue_tempo_set_ppq(tempo, 1000);
    err = Step(AlsaOpenStep::TempoApply, snd_seq_set_queue_tempo(seq, s.queueId, tempo));
    snd_seq_queue_tempo_free(tempo);
    if (err < 0)
        return Fail(std::string("Could not configure the ALSA MIDI queue: ") + snd_strerror(err));

    s.queueStartMs = SteadyNowMs();
    err = Step(AlsaOpenStep::QueueStart, snd_seq_control_queue(seq, s.queueId, SND_SEQ_EVENT_START, 0, nullptr));
    if (err >= 0)
        err = snd_seq_drain_output(seq);
    if (err < 0)
        return Fail(std::string("Could not start the ALSA MIDI queue: ") + snd_strerror(err));
    PublishQueueStartTime(s.queueStartMs);
    StampInputArrivals(s);

    err = Step(AlsaOpenStep::Announce,
               snd_seq_connect_from(seq, s.inputPort, SND_SEQ_CLIENT_SYSTEM, SND_SEQ_PORT_SYSTEM_ANNOUNCE));
    if (err < 0) {
        LogWarning("Could not subscribe to ALSA MIDI port notifications.");
        LogDebug(std::string("ALSA port notification subscription failed: ") + snd_strerror(err));
    } else {
        s.announceSubscribed = 1;
    }

    try {
        if (AlsaOpenFailureForTest.load(std::memory_order_relaxed) == AlsaOpenStep::InputThread)
            throw std::system_error(EAGAIN, std::generic_category());
        s.inputEnded.Reset();
        s.inputThread = std::thread(AlsaInputThreadMain);
    } catch (const std::system_error& e) {
        return Fail(std::string("Could not start the ALSA MIDI input thread: ") + std::strerror(e.code().value()));
    }

    // What the worker sends in one batch leaves with one lock and one drain.
    SetWorkerBatchHooks(BeginAlsaOutputBatch, EndAlsaOutputBatch);
    SyncLoopbackEndpoints();
    return 0;
}

// [SECTION] Closing

namespace {

// Freeing the queue discards what is still scheduled on it, among it the
// note-offs that end notes already sounding. Let those out first; the worker
// has stopped by now, so nothing new is scheduled. Bounded, so a stuck queue
// cannot hold up quitting.
void WaitForScheduledEvents(AlsaMidiSession& s)
{
    if (!s.seq || s.queueId < 0 || s.lastScheduledTick == 0)
        return;
    snd_seq_queue_status_t* status = nullptr;
    if (snd_seq_queue_status_malloc(&status) < 0)
        return;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (std::chrono::steady_clock::now() < deadline) {
        if (snd_seq_get_queue_status(s.seq, s.queueId, status) < 0 ||
            snd_seq_queue_status_get_tick_time(status) > s.lastScheduledTick)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    snd_seq_queue_status_free(status);
}

} // namespace

void ShutdownAlsaMidiSession()
{
    AlsaMidiSession& s = GetAlsaMidiSession();
    s.stopInput.store(true);
    SetWorkerBatchHooks(nullptr, nullptr);
    // An input thread stuck in a route (a script that never returns) keeps
    // the session: an ending goes on without closing it.
    if (!JoinWithinEnding(s.inputThread, s.inputEnded, "the MIDI input thread", 500))
        return;
    // So does a worker stuck in a send, which holds it.
    std::unique_lock lock(s.mutex, std::defer_lock);
    if (!LockWithinEnding(lock, "the sequencer", 500))
        return;
    WaitForScheduledEvents(s);
    if (!s.seq)
        return;
    DisconnectAllPorts();
    for (auto& slot : s.loopbacks) {
        if (!slot)
            continue;
        if (slot->inputPort >= 0)
            snd_seq_delete_port(s.seq, slot->inputPort);
        if (slot->outputPort >= 0)
            snd_seq_delete_port(s.seq, slot->outputPort);
        slot.reset();
        s.portsChanged.store(true);
    }
    if (s.announceSubscribed > 0 && s.inputPort >= 0)
        snd_seq_disconnect_from(s.seq, s.inputPort, SND_SEQ_CLIENT_SYSTEM, SND_SEQ_PORT_SYSTEM_ANNOUNCE);
    s.announceSubscribed = -1;
    if (s.queueId >= 0) {
        snd_seq_control_queue(s.seq, s.queueId, SND_SEQ_EVENT_STOP, 0, nullptr);
        snd_seq_drain_output(s.seq);
        snd_seq_free_queue(s.seq, s.queueId);
    }
    s.clientId = -1;
    s.inputPort = -1;
    s.outputPort = -1;
    s.queueId = -1;
    s.lastScheduledTick = 0;
    s.addresses.clear();
    s.sourceHashes.clear();
    s.addressesByHash.clear();
    // Closing the client removes its own two ports.
    snd_seq_close(s.seq);
    s.seq = nullptr;
    // Only on this path: a session kept by a stuck thread still uses ALSA.
    StopLoggingAlsaLibraryMessages();
}

void DisconnectAllPorts()
{
    AlsaMidiSession& s = GetAlsaMidiSession();
    if (s.seq) {
        for (const AlsaConnection& c : s.connectedInputs) {
            if (!c.connected || s.inputPort < 0)
                continue;
            int err = snd_seq_disconnect_from(s.seq, s.inputPort, c.client, c.port);
            if (err < 0)
                LogDebug("Could not disconnect MIDI input " + c.name + ": " + snd_strerror(err));
        }
        for (const AlsaConnection& c : s.connectedOutputs) {
            if (!c.connected || s.outputPort < 0)
                continue;
            int err = snd_seq_disconnect_to(s.seq, s.outputPort, c.client, c.port);
            if (err < 0)
                LogDebug("Could not disconnect MIDI output " + c.name + ": " + snd_strerror(err));
        }
    }
    s.connectedInputs.clear();
    s.connectedOutputs.clear();
}

} // namespace Midi
