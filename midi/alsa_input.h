#pragma once
// The ALSA input thread: reads every event that reaches the client, turns the
// MIDI ones into packets and queues them for the engine; announcements only
// raise `portsChanged`.
#include <optional>
#include <string>

struct snd_seq_event;

namespace Midi {

struct AlsaMidiSession;

// Thread body; started by InitializeAlsaMidiSession, ends when `stopInput` is
// set (within one 100 ms poll), when the session is closed, or after a
// reported polling failure.
void AlsaInputThreadMain();

// The endpoint id an event counts as coming from, or nothing when the event
// comes from a port the program does not know. The caller holds the mutex.
std::optional<std::string> ResolveAlsaEventSource(const AlsaMidiSession& session, const snd_seq_event& event);

} // namespace Midi
