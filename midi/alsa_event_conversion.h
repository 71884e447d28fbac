#pragma once
// Pure conversions between sequencer events and Universal MIDI Packet words.
#include <alsa/asoundlib.h>

#include <cstdint>
#include <optional>

namespace Midi {

// The MIDI 1.0 (group 0) or system real-time word of a sequencer event, or
// nothing for event types the program does not take in.
std::optional<uint32_t> AlsaEventToUmpWord(const snd_seq_event_t& event);

// Announcements of clients and ports coming, going or changing.
bool IsAlsaPortAnnouncement(const snd_seq_event_t& event);

// Fills type, channel and data of `event` (everything else zeroed) from a
// packet; false for messages that are not sent (MIDI 2.0 program change, pitch
// bend and per-note messages, system messages other than clock and transport,
// other message types).
bool UmpToAlsaEvent(uint64_t words01, snd_seq_event_t& event);

// The MIDI 1.0 status byte and data bytes a packet is sent as; false when the
// packet is not sent.
struct Midi1Bytes {
    uint8_t status = 0;
    uint8_t data1 = 0;
    uint8_t data2 = 0;
};
bool NormalizeToMidi1(uint64_t words01, Midi1Bytes& out);

} // namespace Midi
