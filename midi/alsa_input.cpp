#include "midi/alsa_input.h"

#include <alsa/asoundlib.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/log.h"
#include "core/piano_events.h"
#include "core/platform/platform.h"
#include "core/platform/realtime.h"
#include "engine/engine_time.h"
#include "engine/midi_task_queue.h"
#include "midi/alsa_event_conversion.h"
#include "midi/alsa_output.h"
#include "midi/alsa_session.h"
#include "model/port.h"

namespace Midi {

namespace {

std::atomic<bool> InputStoppedForQuit{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

bool InputStopped(const AlsaMidiSession& s)
{
    return s.stopInput.load(std::memory_order_relaxed) || InputStoppedForQuit.load(std::memory_order_relaxed);
}

std::optional<uint64_t> LoopbackWhere(const AlsaMidiSession& s, bool byOutputPort, int port)
{
    for (const auto& slot : s.loopbacks) {
        if (slot && (byOutputPort ? slot->outputPort : slot->inputPort) == port)
            return slot->idHash;
    }
    return std::nullopt;
}

uint64_t SteadyNs()
{
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

// What one lock's worth of reading gives the engine. Lives on the input
// thread's stack: nothing is allocated per event.
struct InputBatch {
    uint64_t sources[kAlsaInputBatch];
    uint32_t words[kAlsaInputBatch];
    uint64_t arrivals[kAlsaInputBatch]; // the queue's time when it reached our port, then the steady clock's; 0 = none
    size_t count = 0;
    std::vector<uint64_t> vanished; // endpoint id hashes announced gone, after the events
};

// Vanished: an exit announcement ended the batch; its endpoints follow the
// events read before it, and reading goes on.
enum class ReadEnd { Empty, Full, Vanished, Failed, Closed };

// Lock held. The endpoints a client or port exit takes away, as the last
// refresh listed them (a port that came after it never carried anything).
// Our own client's ports are the loopback endpoints, which leave only when
// the UI removes them and refreshes at once.
void NoteVanishedEndpoints(const AlsaMidiSession& s, const snd_seq_event_t& event, std::vector<uint64_t>& out)
{
    const bool clientExit = event.type == SND_SEQ_EVENT_CLIENT_EXIT;
    if (!clientExit && event.type != SND_SEQ_EVENT_PORT_EXIT)
        return;
    const int client = event.data.addr.client;
    if (client == s.clientId)
        return;
    for (const auto& [hash, address] : s.addressesByHash)
        if (address.client == client && (clientExit || address.port == event.data.addr.port))
            out.push_back(hash);
}

// Lock held. Reads until the input is empty or the batch full; converts and
// attributes each MIDI event while its memory is still ALSA's.
ReadEnd ReadPending(AlsaMidiSession& s, InputBatch& batch, int& error, int& overflows)
{
    while (batch.count < kAlsaInputBatch) {
        if (InputStopped(s))
            return ReadEnd::Closed;
        snd_seq_event_t* event = nullptr;
        int result = snd_seq_event_input(s.seq, &event);
        if (result == -EAGAIN)
            return ReadEnd::Empty;
        if (result == -ENOSPC) {
            ++overflows;
            continue;
        }
        if (result < 0) {
            error = result;
            return ReadEnd::Failed;
        }
        if (!event)
            continue;
        if (IsAlsaPortAnnouncement(*event)) {
            s.portsChanged.store(true);
            NoteVanishedEndpoints(s, *event, batch.vanished);
            if (!batch.vanished.empty())
                return ReadEnd::Vanished;
            continue;
        }
        std::optional<uint32_t> word = AlsaEventToUmpWord(*event);
        if (!word)
            continue;
        std::optional<uint64_t> source = ResolveAlsaEventSource(s, *event);
        if (!source)
            continue;
        batch.sources[batch.count] = *source;
        batch.words[batch.count] = *word;
        const bool stamped = snd_seq_ev_is_real(event) && event->queue == s.queueId;
        batch.arrivals[batch.count] =
            stamped ? uint64_t(event->time.time.tv_sec) * 1'000'000'000u + event->time.time.tv_nsec : 0;
        ++batch.count;
    }
    return ReadEnd::Full;
}

// Lock held. Turns the batch's queue times into steady-clock times: the
// queue's and the steady clock's now are read together, and each event keeps
// its age. False when the queue cannot say its time.
bool ArrivalsToSteadyClock(const AlsaMidiSession& s, InputBatch& batch)
{
    snd_seq_queue_status_t* status = nullptr;
    snd_seq_queue_status_alloca(&status);
    if (snd_seq_get_queue_status(s.seq, s.queueId, status) < 0)
        return false;
    const uint64_t steadyNow = PianoFeedNowNs();
    const snd_seq_real_time_t* queueTime = snd_seq_queue_status_get_real_time(status);
    const uint64_t queueNow = uint64_t(queueTime->tv_sec) * 1'000'000'000u + queueTime->tv_nsec;
    for (size_t i = 0; i < batch.count; ++i) {
        if (batch.arrivals[i] == 0)
            continue;
        const uint64_t age = queueNow > batch.arrivals[i] ? queueNow - batch.arrivals[i] : 0;
        batch.arrivals[i] = steadyNow - std::min(age, steadyNow);
    }
    return true;
}

} // namespace

std::optional<uint64_t> ResolveAlsaEventSource(const AlsaMidiSession& s, const snd_seq_event& event)
{
    if (event.dest.port == s.inputPort && s.inputPort >= 0) {
        if (event.source.client == s.clientId) {
            if (auto id = LoopbackWhere(s, true, event.source.port))
                return id;
        }
        auto it = s.sourceHashes.find(AlsaAddressKey(event.source.client, event.source.port));
        if (it == s.sourceHashes.end())
            return std::nullopt;
        return it->second;
    }
    if (event.dest.client == s.clientId)
        return LoopbackWhere(s, false, event.dest.port);
    return std::nullopt;
}

uint64_t NoteInputOverflow(InputOverflowEpisode& episode, int poolSize, double nowMs)
{
    if (episode.lost == 0)
        episode.startedMs = nowMs;
    // The kernel held a full pool when it refused the next event, and drops
    // it all: at least that many, plus the refused one.
    uint64_t lost = static_cast<uint64_t>(poolSize > 0 ? poolSize : 0) + 1;
    episode.lost += lost;
    return lost;
}

bool EndInputWakeUp(InputOverflowEpisode& episode, bool overflowedThisWakeUp, double nowMs)
{
    if (episode.lost == 0)
        return false;
    if (overflowedThisWakeUp && nowMs - episode.startedMs < 1000.0)
        return false;
    LogWarning("Incoming MIDI came faster than it could be read: at least " + std::to_string(episode.lost) +
               " events were lost.");
    episode = InputOverflowEpisode{};
    return true;
}

uint64_t InputBurstPauseNs(InputBurstGather& gather, uint64_t nowNs)
{
    const bool burst = gather.readOnNs != 0 && nowNs < gather.readOnNs + kInputBurstGapNs;
    const uint64_t pauseNs = burst ? kInputBurstPauseNs : 0;
    gather.readOnNs = nowNs + pauseNs;
    return pauseNs;
}

void StopReadingInputForQuit()
{
    InputStoppedForQuit.store(true, std::memory_order_relaxed);
}

void ClearInputStopForQuit()
{
    InputStoppedForQuit.store(false, std::memory_order_relaxed);
}

void AlsaInputThreadMain()
{
    AlsaMidiSession& s = GetAlsaMidiSession();
    ThreadEnd::OnExit ended{s.inputEnded};
    Tarnwick::Platform::SetCurrentThreadName("Tarnwick Input");
    Tarnwick::Platform::MakeCurrentThreadRealtime("The MIDI input thread");
    int count = 0;
    {
        std::lock_guard lock(s.mutex);
        if (!s.seq)
            return;
        count = snd_seq_poll_descriptors_count(s.seq, POLLIN);
    }
    if (count <= 0) {
        ReportError("ALSA did not provide MIDI input poll descriptors.");
        return;
    }
    std::vector<pollfd> fds(static_cast<size_t>(count), pollfd{});
    int filled = 0;
    {
        std::lock_guard lock(s.mutex);
        if (!s.seq)
            return;
        filled = snd_seq_poll_descriptors(s.seq, fds.data(), static_cast<unsigned>(count), POLLIN);
    }
    if (filled < 0) {
        ReportError(std::string("Could not initialize ALSA MIDI input polling: ") + snd_strerror(filled));
        return;
    }

    InputBatch batch;
    batch.vanished.reserve(64);
    InputOverflowEpisode episode;
    InputBurstGather gather;
    while (!InputStopped(s)) {
        Tarnwick::Platform::RestIfBusyTooLong();
        int ready = poll(fds.data(), fds.size(), 100);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            ReportError(std::string("ALSA MIDI input polling failed: ") + std::strerror(errno));
            return;
        }
        if (ready == 0)
            continue;
        int overflows = 0;
        bool readEvents = false;
        for (;;) {
            // A flood keeps this loop reading full batches without a poll.
            Tarnwick::Platform::RestIfBusyTooLong();
            batch.count = 0;
            int error = 0;
            ReadEnd end;
            bool arrivals = false;
            {
                std::lock_guard lock(s.mutex);
                if (!s.seq)
                    return;
                end = ReadPending(s, batch, error, overflows);
                // Only the piano plays by when things came: the rest pays nothing for it.
                arrivals = batch.count > 0 && GetPianoFeed().open.load(std::memory_order_relaxed) &&
                           ArrivalsToSteadyClock(s, batch);
            }
            if (end == ReadEnd::Closed)
                break;
            readEvents = readEvents || batch.count > 0;
            RouteMidiEvents(batch.sources, batch.words, batch.count, true, AlsaOutputCallback,
                            arrivals ? batch.arrivals : nullptr);
            // The worker releases what the vanished endpoints held now; the
            // UI's refresh of the port list follows whenever it runs.
            for (uint64_t hash : batch.vanished)
                EnqueueEndpointGone(hash);
            batch.vanished.clear();
            if (end == ReadEnd::Failed)
                LogWarning(std::string("Could not read ALSA MIDI input: ") + snd_strerror(error));
            if (end != ReadEnd::Full && end != ReadEnd::Vanished)
                break;
        }
        const double nowMs = static_cast<double>(EngineNowMs());
        for (int i = 0; i < overflows; ++i)
            s.inputEventsLost.fetch_add(NoteInputOverflow(episode, s.inputPoolSize, nowMs));
        EndInputWakeUp(episode, overflows > 0, nowMs);
        if (readEvents)
            if (const uint64_t pauseNs = InputBurstPauseNs(gather, SteadyNs()))
                std::this_thread::sleep_for(std::chrono::nanoseconds(pauseNs));
    }
}

} // namespace Midi
