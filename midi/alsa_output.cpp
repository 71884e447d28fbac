#include "midi/alsa_output.h"

#include <alsa/asoundlib.h>

#include <algorithm>

#include "core/ending_clock.h"
#include "engine/engine_time.h"
#include "engine/midi_task_queue.h"
#include "engine/ports_snapshot.h"
#include "engine/route_runtime_state.h"
#include "midi/alsa_event_conversion.h"
#include "midi/alsa_session.h"
#include "midi/send_failures.h"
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

// Lock held. Sets source and destination; false when the message is dropped
// silently (closed session, vanished port, emptied loopback slot).
bool Address(const AlsaMidiSession& s, int32_t loopbackIndex, uint64_t endpointIdHash, snd_seq_event_t& ev)
{
    if (!s.seq || s.outputPort < 0)
        return false;
    if (loopbackIndex >= 0) {
        if (loopbackIndex >= kMaxLoopbackEndpoints)
            return false;
        const auto& endpoint = s.loopbacks[static_cast<size_t>(loopbackIndex)];
        if (!endpoint)
            return false;
        snd_seq_ev_set_source(&ev, endpoint->outputPort);
        snd_seq_ev_set_subs(&ev);
        return true;
    }
    auto it = s.addressesByHash.find(endpointIdHash);
    if (it == s.addressesByHash.end())
        return false;
    snd_seq_ev_set_source(&ev, s.outputPort);
    if (it->second.client < 0)
        snd_seq_ev_set_subs(&ev);
    else
        snd_seq_ev_set_dest(&ev, it->second.client, it->second.port);
    return true;
}

void SetTime(const AlsaMidiSession& s, snd_seq_event_t& ev, uint64_t timestamp)
{
    if (timestamp == 0)
        snd_seq_ev_set_direct(&ev);
    else
        snd_seq_ev_schedule_tick(&ev, s.queueId, 0, static_cast<snd_seq_tick_time_t>(timestamp));
}

void NoteScheduled(AlsaMidiSession& s, uint64_t timestamp)
{
    if (timestamp != 0)
        s.lastScheduledTick = std::max(s.lastScheduledTick, static_cast<uint32_t>(timestamp));
}

// Lock held. The result of one send on its own, or 1 when dropped silently.
int SendNow(AlsaMidiSession& s, const Port& port, snd_seq_event_t& ev, uint64_t timestamp)
{
    if (!Address(s, port.loopbackIndex, port.endpointIdHash, ev))
        return 1;
    SetTime(s, ev, timestamp);
    if (timestamp == 0)
        return snd_seq_event_output_direct(s.seq, &ev);
    int err = snd_seq_event_output(s.seq, &ev);
    if (err >= 0)
        err = snd_seq_drain_output(s.seq);
    if (err >= 0)
        NoteScheduled(s, timestamp);
    else
        snd_seq_drop_output_buffer(s.seq); // a refused event must not hold up later ones
    return err;
}

// What a send's result (0 sent, 1 dropped silently, < 0 ALSA's error) tells
// the port's failure count and the route's activity.
void NoteSendResult(int result, const snd_seq_event_t& ev, uint64_t timestamp, RouteRuntimeState& state,
                    uint64_t sourcePortKey, uint64_t outputPortKey)
{
    if (result == 1)
        return;
    if (result < 0) {
        CountFailedSend(GetSendFailures(), outputPortKey, result);
        return;
    }
    // Our queue takes a scheduled event whether or not the receiver will:
    // only a direct send shows that the receiver takes MIDI.
    if (timestamp == 0)
        CountSuccessfulSend(GetSendFailures(), outputPortKey);
    if (ev.type != SND_SEQ_EVENT_CLOCK)
        StampRouteActivity(state, sourcePortKey, outputPortKey);
}

// [SECTION] Batches of the engine

// One message of a batch, kept until the batch ends. The port is copied by
// what addressing needs: its snapshot may be gone by then.
struct PendingSend {
    snd_seq_event_t ev;
    int32_t loopbackIndex = -1;
    uint64_t endpointIdHash = 0;
    uint64_t timestamp = 0;
    RouteRuntimeState* state = nullptr;  // runtime states live until the session reopens
    uint64_t sourcePortKey = 0;
    uint64_t outputPortKey = 0;
    int result = 0;                      // 0 sent, 1 dropped silently, < 0 ALSA's error
};

// Fits ALSA's output buffer (16 KiB) with room to spare, so buffering never
// drains on its own.
constexpr size_t kPendingCapacity = 256;

struct OutputBatch {
    PendingSend sends[kPendingCapacity];
    size_t count = 0;
};

// Whoever holds the engine opens a batch, around what it routes or ticks: the
// worker for its passes, or the input thread when it routes what it read
// itself. The engine's lock lets one of them in at a time, so one batch
// serves both; OpenBatch is per thread, so a send from a thread that holds no
// batch goes out at once and never lands in another thread's.
OutputBatch& EngineOutputBatch()
{
    static OutputBatch* const batch = new OutputBatch();
    return *batch;
}
thread_local OutputBatch* OpenBatch = nullptr;

// Lock held. Sends what the output buffer holds; an event ALSA refuses is
// taken out (and its send marked failed) so the rest still go.
void DrainBuffered(AlsaMidiSession& s, OutputBatch& batch, const size_t* buffered, size_t bufferedCount)
{
    for (;;) {
        // A positive result: the kernel's pool is full for now; what is left
        // goes with the next drain, as with a single send.
        int err = snd_seq_drain_output(s.seq);
        if (err >= 0)
            return;
        size_t left = static_cast<size_t>(snd_seq_event_output_pending(s.seq)) / sizeof(snd_seq_event_t);
        if (left == 0)
            return;
        if (left <= bufferedCount)
            batch.sends[buffered[bufferedCount - left]].result = err;
        snd_seq_extract_output(s.seq, nullptr);
    }
}

void FlushBatch(OutputBatch& batch)
{
    if (batch.count == 0)
        return;
    AlsaMidiSession& s = GetAlsaMidiSession();
    size_t buffered[kPendingCapacity];
    size_t bufferedCount = 0;
    {
        std::lock_guard lock(s.mutex);
        for (size_t i = 0; i < batch.count; ++i) {
            PendingSend& send = batch.sends[i];
            if (!Address(s, send.loopbackIndex, send.endpointIdHash, send.ev)) {
                send.result = 1;
                continue;
            }
            SetTime(s, send.ev, send.timestamp);
            send.result = snd_seq_event_output_buffer(s.seq, &send.ev);
            if (send.result >= 0) {
                send.result = 0;
                buffered[bufferedCount++] = i;
            }
        }
        if (bufferedCount > 0)
            DrainBuffered(s, batch, buffered, bufferedCount);
        for (size_t i = 0; i < bufferedCount; ++i)
            if (batch.sends[buffered[i]].result == 0)
                NoteScheduled(s, batch.sends[buffered[i]].timestamp);
    }
    for (size_t i = 0; i < batch.count; ++i) {
        const PendingSend& send = batch.sends[i];
        NoteSendResult(send.result, send.ev, send.timestamp, *send.state, send.sourcePortKey, send.outputPortKey);
    }
    batch.count = 0;
}

} // namespace

void BeginAlsaOutputBatch()
{
    OpenBatch = &EngineOutputBatch();
}

void EndAlsaOutputBatch()
{
    if (OpenBatch == nullptr)
        return;
    FlushBatch(*OpenBatch);
    OpenBatch = nullptr;
}

void SendAlsaMidiOutput(const Port& port, RouteRuntimeState& state, uint64_t sourcePortKey, uint64_t outputPortKey,
                        uint64_t words01, uint64_t words23, uint64_t timestamp)
{
    (void)words23;
    snd_seq_event_t ev;
    if (!UmpToAlsaEvent(words01, ev))
        return;
    if (OpenBatch != nullptr) {
        if (OpenBatch->count == kPendingCapacity)
            FlushBatch(*OpenBatch);
        PendingSend& send = OpenBatch->sends[OpenBatch->count++];
        send.ev = ev;
        send.loopbackIndex = port.loopbackIndex;
        send.endpointIdHash = port.endpointIdHash;
        send.timestamp = timestamp;
        send.state = &state;
        send.sourcePortKey = sourcePortKey;
        send.outputPortKey = outputPortKey;
        send.result = 0;
        return;
    }
    AlsaMidiSession& s = GetAlsaMidiSession();
    int result;
    {
        std::lock_guard lock(s.mutex);
        result = SendNow(s, port, ev, timestamp);
    }
    NoteSendResult(result, ev, timestamp, state, sourcePortKey, outputPortKey);
}

void AlsaOutputCallback(const Port& port, const Route&, RouteRuntimeState& state, uint64_t sourcePortKey,
                        uint64_t outputPortKey, uint64_t words01, uint64_t words23, uint64_t, uint64_t timestamp)
{
    SendAlsaMidiOutput(port, state, sourcePortKey, outputPortKey, words01, words23, timestamp);
}

bool ReleaseNotesWithoutTheWorker()
{
    AlsaMidiSession& s = GetAlsaMidiSession();
    // The worker may hold the session while it is stuck; it may also let go.
    std::unique_lock lock(s.mutex, std::defer_lock);
    if (!LockWithinEnding(lock, "the sequencer", 300) || !s.seq || s.outputPort < 0)
        return false;
    // A destination that does not read must not hold the ending up.
    snd_seq_nonblock(s.seq, 1);
    auto sendAll = [&](int source, int client, int port) {
        snd_seq_event_t ev;
        for (int channel = 0; channel < 16; ++channel) {
            for (unsigned controller : {64u, 123u}) {
                snd_seq_ev_clear(&ev);
                snd_seq_ev_set_source(&ev, source);
                if (client < 0)
                    snd_seq_ev_set_subs(&ev);
                else
                    snd_seq_ev_set_dest(&ev, client, port);
                snd_seq_ev_set_direct(&ev);
                snd_seq_ev_set_controller(&ev, channel, controller, 0);
                snd_seq_event_output_direct(s.seq, &ev);
            }
        }
    };
    sendAll(s.outputPort, -1, -1);
    for (const auto& [hash, address] : s.addressesByHash)
        if (address.client >= 0)
            sendAll(s.outputPort, address.client, address.port);
    for (const auto& endpoint : s.loopbacks)
        if (endpoint && endpoint->outputPort >= 0)
            sendAll(endpoint->outputPort, -1, -1);
    return true;
}

} // namespace Midi
