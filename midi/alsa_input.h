#pragma once
// The ALSA input thread: reads every event that reaches the client, turns the
// MIDI ones into packets and queues them for the engine. Announcements raise
// `portsChanged` for the UI's refresh; a client or port exit also has the
// worker release at once what the vanished endpoints held.
#include <cstdint>
#include <optional>

struct snd_seq_event;

namespace Midi {

struct AlsaMidiSession;

// Events read per lock and handed to the engine as one batch.
inline constexpr int kAlsaInputBatch = 256;

// Thread body; started by InitializeAlsaMidiSession, ends when `stopInput` is
// set (within one 100 ms poll), when the session is closed, or after a
// reported polling failure. Each wake-up reads everything pending, up to
// kAlsaInputBatch events per lock, and hands each batch to the engine at
// once; within a burst it then pauses (InputBurstPauseNs).
void AlsaInputThreadMain();

// For a quit signal's handler (one lock-free store): the input thread reads
// nothing more, so that a flood stops taking the processor from the thread
// that quits. What it routed is released at the shutdown, as at any quit.
void StopReadingInputForQuit();
// When a session opens: its input is read again.
void ClearInputStopForQuit();

// The endpoint id hash an event counts as coming from, or nothing when the
// event comes from a port the program does not know. The caller holds the
// mutex.
std::optional<uint64_t> ResolveAlsaEventSource(const AlsaMidiSession& session, const snd_seq_event& event);

// Input overflow bookkeeping: the kernel throws away everything it held for
// us when its input pool overflows, and says so once by the next read.
// Episodes are logged once, with the number lost, when the input has been
// read empty again without a new overflow (or after a second of overflows).
struct InputOverflowEpisode {
    uint64_t lost = 0;           // in this episode so far
    double startedMs = 0;
};
// Records one overflow of `poolSize` events at time `nowMs`; returns the
// number it counts as lost.
uint64_t NoteInputOverflow(InputOverflowEpisode& episode, int poolSize, double nowMs);
// At the end of a wake-up; logs the episode and starts a new one when it is
// over. True when it logged.
bool EndInputWakeUp(InputOverflowEpisode& episode, bool overflowedThisWakeUp, double nowMs);

// Bursts are read in batches: a wake-up that reads events soon after the
// last one that did pauses a moment before it reads again, so what comes
// meanwhile is read, routed and sent as one batch (one wake-up, one drain)
// instead of each event waking this real-time thread on its own and
// preempting the sender. An event after a quiet spell, like an isolated note,
// never waits.
inline constexpr uint64_t kInputBurstGapNs = 300'000;
inline constexpr uint64_t kInputBurstPauseNs = 300'000;
struct InputBurstGather {
    uint64_t readOnNs = 0; // when reading went on after the last wake-up that read events
};
// At the end of a wake-up that read events, at `nowNs`: how long to pause
// before reading again (0 = not in a burst).
uint64_t InputBurstPauseNs(InputBurstGather& gather, uint64_t nowNs);

} // namespace Midi
