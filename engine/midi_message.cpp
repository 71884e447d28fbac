/*
 * Reads and rewrites fields of Universal MIDI Packets whose first two 32-bit words are packed into
 * one 64-bit value, and converts velocities and values between 7-, 16- and 32-bit fields and a
 * real 0..127 scale. The setters unpack both words, change one field chosen by packet type and
 * status, and repack them. MIDI 2.0 channel voice packets keep velocity in the top 16 bits of word
 * 1 and values in all of word 1, while MIDI 1.0 ones keep 7-bit data in word 0. The release tests,
 * the note builder and the note-name table read the same fields.
 */
#include "engine/midi_message.h"

#include <cmath>
#include <cstdio>

// ---------------------------------------------------------------------------
// Packet record

uint8_t UmpWordCount(uint8_t type)
{
    // Indexed by the packet's type nibble; the 0xF mask keeps any input inside the table, e.g.
    // type 2 gives 1 word and type 4 gives 2.
    static constexpr uint8_t kCounts[16] = {1, 1, 1, 2, 2, 4, 1, 1, 2, 2, 2, 3, 3, 4, 4, 4};
    return kCounts[type & 0xF];
}

void MidiMessage::SetVelocity(double x)
{
    // Non-finite input leaves the packet untouched; finite values are clamped by the conversions
    // below.
    if (!std::isfinite(x))
        return;
    uint32_t word0 = UmpWord0(words01);
    uint32_t word1 = UmpWord1(words01);
    // Only the top 16 bits of word 1 change; its low 16 bits are kept.
    if (UmpType(word0) == UmpMessageType_Midi2ChannelVoice)
        word1 = (word1 & 0xFFFFu) | (uint32_t{RealToVelocity16(x)} << 16);
    else
        word0 = UmpWithData2(word0, RealToVelocity7(x));
    words01 = UmpWords01(word0, word1);
}

double MidiMessage::GetValue() const
{
    uint32_t word0 = UmpWord0(words01);
    uint8_t type = UmpType(word0);
    if (type == UmpMessageType_Midi2ChannelVoice)
        return Value32ToReal(UmpWord1(words01));
    // MIDI 1.0 channel pressure carries its value in data1; every other MIDI 1.0 message reads
    // data2.
    if (type == UmpMessageType_Midi1ChannelVoice && UmpStatus(word0) == MidiStatus_ChannelPressure)
        return UmpData1(word0);
    return UmpData2(word0);
}

void MidiMessage::SetValue(double x)
{
    if (!std::isfinite(x))
        return;
    uint32_t word0 = UmpWord0(words01);
    uint32_t word1 = UmpWord1(words01);
    uint8_t type = UmpType(word0);
    if (type == UmpMessageType_Midi2ChannelVoice)
        word1 = RealToValue32(x);
    else if (type == UmpMessageType_Midi1ChannelVoice && UmpStatus(word0) == MidiStatus_ChannelPressure)
        word0 = UmpWithData1(word0, RealToValue7(x));
    else
        word0 = UmpWithData2(word0, RealToValue7(x));
    words01 = UmpWords01(word0, word1);
}

// ---------------------------------------------------------------------------
// Scaling

namespace {

double ClampReal(double x)
{
    // Comparisons with NaN are false, so zero, negatives and NaN all fall to 0.
    if (!(x > 0.0)) // also NaN
        return 0.0;
    return x > 127.0 ? 127.0 : x;
}

} // namespace

uint16_t Velocity7To16(uint8_t v)
{
    // Adding 63, about half of 127, rounds to nearest: 64 gives (64*65535+63)/127 = 33026, and 127
    // gives 65535.
    return static_cast<uint16_t>((uint32_t{v} * 65535u + 63u) / 127u);
}

uint8_t Velocity16To7(uint16_t v)
{
    // Adding 32767 rounds to nearest, so 33026 comes back as 64 and the round trip keeps every
    // 7-bit value.
    return static_cast<uint8_t>((uint32_t{v} * 127u + 32767u) / 65535u);
}

double Velocity16ToReal(uint16_t v)
{
    return v * 127.0 / 65535.0;
}

double Value32ToReal(uint32_t v)
{
    return v * 127.0 / 4294967295.0;
}

uint16_t RealToVelocity16(double x)
{
    return static_cast<uint16_t>(std::lround(ClampReal(x) * 65535.0 / 127.0));
}

uint32_t RealToValue32(double x)
{
    // After the clamp the result is at most 4294967295; going through uint64 keeps that value
    // whole in the conversion.
    return static_cast<uint32_t>(static_cast<uint64_t>(std::llround(ClampReal(x) * 4294967295.0 / 127.0)));
}

uint8_t RealToVelocity7(double x)
{
    // Truncates, while RealToValue7 rounds: 64.7 gives velocity 64 but value 65.
    return static_cast<uint8_t>(ClampReal(x));
}

uint8_t RealToValue7(double x)
{
    return static_cast<uint8_t>(std::lround(ClampReal(x)));
}

// ---------------------------------------------------------------------------
// Release and pressure tests

namespace {

bool IsSustainLikeController(uint8_t controller)
{
    return controller == 64 || controller == 66 || controller == 69;
}

} // namespace

bool IsReleaseMessage(uint64_t words01)
{
    uint32_t word0 = UmpWord0(words01);
    uint32_t word1 = UmpWord1(words01);
    uint8_t type = UmpType(word0);
    uint8_t status = UmpStatus(word0);
    if (type == UmpMessageType_Midi1ChannelVoice) {
        switch (status) {
        case MidiStatus_NoteOff: return true;
        case MidiStatus_NoteOn:
        // A MIDI 1.0 note-on of velocity 0 ends its note, and pressure of 0 ends the pressure.
        case MidiStatus_PolyPressure: return UmpData2(word0) == 0;
        case MidiStatus_ChannelPressure: return UmpData1(word0) == 0;
        case MidiStatus_ControlChange: return UmpData2(word0) == 0 && IsSustainLikeController(UmpData1(word0));
        default: return false;
        }
    }
    if (type == UmpMessageType_Midi2ChannelVoice) {
        switch (status) {
        case MidiStatus_NoteOff: return true;
        // Only the 16-bit velocity field counts here, while pressure and controllers need all of
        // word 1 at zero.
        case MidiStatus_NoteOn: return UmpVelocity16(word1) == 0;
        case MidiStatus_PolyPressure:
        case MidiStatus_ChannelPressure: return word1 == 0;
        case MidiStatus_ControlChange: return word1 == 0 && IsSustainLikeController(UmpData1(word0));
        default: return false;
        }
    }
    return false;
}

bool IsPressureMessage(uint32_t word0)
{
    uint8_t type = UmpType(word0);
    if (type != UmpMessageType_Midi1ChannelVoice && type != UmpMessageType_Midi2ChannelVoice)
        return false;
    uint8_t status = UmpStatus(word0);
    return status == MidiStatus_PolyPressure || status == MidiStatus_ChannelPressure;
}

// ---------------------------------------------------------------------------
// Note builder

MidiMessage MakeNoteMessage(const VoiceNote& note, bool noteOn)
{
    uint16_t velocity = noteOn ? note.onVelocity : note.offVelocity;
    uint8_t status = noteOn ? MidiStatus_NoteOn : MidiStatus_NoteOff;
    uint8_t type = note.isMidi2 ? UmpMessageType_Midi2ChannelVoice : UmpMessageType_Midi1ChannelVoice;
    // Group is left at 0; each field is masked to its width so a stray note or channel cannot
    // spill into its neighbour.
    uint32_t word0 = (uint32_t{type} << 28) | (uint32_t{status} << 20) | (uint32_t{note.channelOut & 0xFu} << 16) |
                     (uint32_t{note.noteOut & 0x7Fu} << 8);
    uint32_t word1 = 0;
    if (note.isMidi2)
        word1 = uint32_t{velocity} << 16;
    else
        word0 |= Velocity16To7(velocity) & 0x7Fu;
    // words23 stays 0; the count follows the type, 1 for MIDI 1.0 and 2 for MIDI 2.0.
    return MidiMessage{UmpWords01(word0, word1), 0, UmpWordCount(type)};
}

// ---------------------------------------------------------------------------
// Note names

const std::array<const char*, 12> PitchClassNames = {"C", "C#", "D", "D#", "E", "F",
                                                      "F#", "G", "G#", "A", "A#", "B"};

void FormatNoteName(uint8_t note, char* buffer, size_t size)
{
    if (buffer == nullptr || size == 0)
        return;
    // Note 0 gives "C-2", 60 gives "C3" and 127 gives "G8"; snprintf cuts the text to size and
    // always ends it with NUL.
    std::snprintf(buffer, size, "%s%d", PitchClassNames[note % 12], note / 12 - 2);
}

const NoteNameTable& GetNoteNames()
{
    // A function-local static is initialised exactly once, thread-safely.
    static const NoteNameTable* const table = [] {
        // The table is never deleted, so the returned reference stays valid even while other
        // statics are destroyed at exit.
        auto* names = new NoteNameTable{};
        for (int note = 0; note < 128; ++note)
            FormatNoteName(static_cast<uint8_t>(note), (*names)[note].data(), (*names)[note].size());
        return names;
    }();
    return *table;
}
