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
// kAlsaInputBatch events per lock, and queues each batch at once.
void AlsaInputThreadMain();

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

} // namespace Midi
