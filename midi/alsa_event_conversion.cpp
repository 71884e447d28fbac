/*
 * Translates between ALSA sequencer events and Universal MIDI Packet words. Channel voice events
 * become MIDI 1.0 channel voice words (type 2) and clock, start, continue and stop become system
 * real-time words (type 1), both in group 0; other events give none. Outgoing words are first
 * reduced to MIDI 1.0 bytes, with MIDI 2.0 (type 4) values scaled to 7 bits, then written into an
 * event. A 64-bit argument carries word 0 in its low half, word 1 in its high half.
 */
#include "midi/alsa_event_conversion.h"

#include <algorithm>
#include <cmath>

namespace Midi {

namespace {

// Example: note-on, channel 3, note 60, velocity 100 packs as 0x20933C64; the masks hold channel
// to 4 bits and data to 7.
uint32_t ChannelVoiceWord(uint32_t statusNibble, uint8_t channel, uint32_t data1, uint32_t data2)
{
    return 0x20000000u | (statusNibble << 20) | (uint32_t{channel & 0x0Fu} << 16) | ((data1 & 0x7Fu) << 8) |
           (data2 & 0x7Fu);
}

// A 32-bit MIDI 2.0 value on the 0..127 scale, rounded to 7 bits.
uint8_t Value32To7(uint32_t w)
{
    // Full scale 0xFFFFFFFF gives 127, and 0x80000000 gives 64.
    double x = std::clamp(static_cast<double>(w) * 127.0 / 4294967295.0, 0.0, 127.0);
    return static_cast<uint8_t>(std::lround(x));
}

} // namespace

bool IsAlsaPortAnnouncement(const snd_seq_event_t& event)
{
    // Relies on ALSA numbering client and port start, exit and change events consecutively.
    return event.type >= SND_SEQ_EVENT_CLIENT_START && event.type <= SND_SEQ_EVENT_PORT_CHANGE;
}

std::optional<uint32_t> AlsaEventToUmpWord(const snd_seq_event_t& e)
{
    switch (e.type) {
    case SND_SEQ_EVENT_NOTEON:
        // A velocity of 0 stays a note-on: the engine treats it as a release.
        return ChannelVoiceWord(0x9, e.data.note.channel, e.data.note.note, e.data.note.velocity);
    case SND_SEQ_EVENT_NOTEOFF:
        return ChannelVoiceWord(0x8, e.data.note.channel, e.data.note.note, e.data.note.velocity);
    case SND_SEQ_EVENT_KEYPRESS:
        return ChannelVoiceWord(0xA, e.data.note.channel, e.data.note.note, e.data.note.velocity);
    case SND_SEQ_EVENT_CONTROLLER:
        return ChannelVoiceWord(0xB, e.data.control.channel, e.data.control.param,
                                static_cast<uint32_t>(e.data.control.value));
    case SND_SEQ_EVENT_PGMCHANGE:
        return ChannelVoiceWord(0xC, e.data.control.channel, static_cast<uint32_t>(e.data.control.value), 0);
    case SND_SEQ_EVENT_CHANPRESS:
        return ChannelVoiceWord(0xD, e.data.control.channel, static_cast<uint32_t>(e.data.control.value), 0);
    case SND_SEQ_EVENT_PITCHBEND: {
        // ALSA's bend is signed around 0; adding 8192 gives the clamped 14-bit 0..16383 value, low
        // 7 bits to data1 and high 7 to data2, so a bend of 0 becomes data1 0, data2 64.
        int64_t m = std::clamp<int64_t>(int64_t{e.data.control.value} + 8192, 0, 16383);
        return ChannelVoiceWord(0xE, e.data.control.channel, static_cast<uint32_t>(m & 0x7F),
                                static_cast<uint32_t>(m >> 7));
    }
    case SND_SEQ_EVENT_START: return 0x10FA0000u;
    case SND_SEQ_EVENT_CONTINUE: return 0x10FB0000u;
    case SND_SEQ_EVENT_STOP: return 0x10FC0000u;
    case SND_SEQ_EVENT_CLOCK: return 0x10F80000u;
    default: return std::nullopt;
    }
}

bool NormalizeToMidi1(uint64_t words01, Midi1Bytes& out)
{
    const uint32_t w0 = static_cast<uint32_t>(words01);
    const uint32_t w1 = static_cast<uint32_t>(words01 >> 32);
    const uint32_t type = w0 >> 28;
    const uint8_t status = static_cast<uint8_t>(w0 >> 16);
    const uint8_t data1 = static_cast<uint8_t>((w0 >> 8) & 0x7F);
    const uint8_t data2 = static_cast<uint8_t>(w0 & 0x7F);
    // Bytes come from word 0; a type 2 word keeps them as they are.
    out = {status, data1, data2};
    switch (type) {
    case 2: return true;
    case 4:
        switch (status >> 4) {
        case 0x8:
        case 0x9: {
            // Velocity is word 1's top 16 bits rounded to 7: 0x8000 gives 64, 0xFFFF gives 127.
            uint32_t v = w1 >> 16;
            out.data2 = static_cast<uint8_t>((v * 127u + 32767u) / 65535u);
            return true;
        }
        case 0xB: out.data2 = Value32To7(w1); return true;
        case 0xA: out.data2 = Value32To7(w1); return true;
        case 0xD:
            out.data1 = Value32To7(w1);
            out.data2 = 0;
            return true;
        // Other MIDI 2.0 channel voice messages, program change and pitch bend among them, give no
        // bytes.
        default: return false;
        }
    // Of system words, only the four real-time messages built on input pass.
    case 1: return status == 0xF8 || status == 0xFA || status == 0xFB || status == 0xFC;
    default: return false;
    }
}

bool UmpToAlsaEvent(uint64_t words01, snd_seq_event_t& e)
{
    Midi1Bytes m;
    if (!NormalizeToMidi1(words01, m))
        return false;
    snd_seq_ev_clear(&e);
    const uint8_t channel = m.status & 0x0F;
    switch (m.status >> 4) {
    case 0x8: snd_seq_ev_set_noteoff(&e, channel, m.data1, m.data2); return true;
    case 0x9: snd_seq_ev_set_noteon(&e, channel, m.data1, m.data2); return true;
    case 0xA: snd_seq_ev_set_keypress(&e, channel, m.data1, m.data2); return true;
    case 0xB: snd_seq_ev_set_controller(&e, channel, m.data1, m.data2); return true;
    case 0xC: snd_seq_ev_set_pgmchange(&e, channel, m.data1); return true;
    case 0xD: snd_seq_ev_set_chanpress(&e, channel, m.data1); return true;
    // Rebuilds the signed bend from the 14-bit value: data1 0, data2 64 gives 0.
    case 0xE: snd_seq_ev_set_pitchbend(&e, channel, (m.data1 + m.data2 * 128) - 8192); return true;
    default: break;
    }
    // System messages have no channel nibble, so they match on the whole status byte.
    switch (m.status) {
    case 0xF8: e.type = SND_SEQ_EVENT_CLOCK; return true;
    case 0xFA: e.type = SND_SEQ_EVENT_START; return true;
    case 0xFB: e.type = SND_SEQ_EVENT_CONTINUE; return true;
    case 0xFC: e.type = SND_SEQ_EVENT_STOP; return true;
    default: return false;
    }
}

} // namespace Midi
