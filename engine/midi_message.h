#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

// Universal MIDI Packets as the engine carries them: word 0 in the low half of
// `words01`, word 1 in the high half. Sections: packet record and field
// access, value scaling, release and pressure tests, note records and the
// note builder, note names.

// ---------------------------------------------------------------------------
// [SECTION] Packet record and field access

enum UmpMessageType : uint8_t {
    UmpMessageType_SystemRealTime = 1,
    UmpMessageType_Midi1ChannelVoice = 2,
    UmpMessageType_Midi2ChannelVoice = 4,
};

enum MidiStatus : uint8_t {
    MidiStatus_NoteOff = 8,
    MidiStatus_NoteOn = 9,
    MidiStatus_PolyPressure = 10,
    MidiStatus_ControlChange = 11,
    MidiStatus_ProgramChange = 12,
    MidiStatus_ChannelPressure = 13,
    MidiStatus_PitchBend = 14,
};

enum SystemRealTimeStatus : uint8_t {
    SystemRealTime_TimingClock = 0xF8,
    SystemRealTime_Start = 0xFA,
    SystemRealTime_Continue = 0xFB,
    SystemRealTime_Stop = 0xFC,
};

struct MidiMessage {
    uint64_t words01 = 0;   // word 0 low, word 1 high
    uint64_t words23 = 0;   // word 2 low, word 3 high; 0 in everything the engine builds
    uint64_t wordCount = 1; // 1..4

    // Velocity on the 0..127 scale; clamped, non-finite input ignored.
    void SetVelocity(double x);
    // Controller or pressure value on the 0..127 scale.
    double GetValue() const;
    // Clamped to 0..127 and rounded; non-finite input ignored.
    void SetValue(double x);
};

inline uint32_t UmpWord0(uint64_t words01) { return static_cast<uint32_t>(words01); }
inline uint32_t UmpWord1(uint64_t words01) { return static_cast<uint32_t>(words01 >> 32); }
inline uint64_t UmpWords01(uint32_t word0, uint32_t word1) { return uint64_t{word0} | (uint64_t{word1} << 32); }

inline uint8_t UmpType(uint32_t word0) { return static_cast<uint8_t>(word0 >> 28); }
inline uint8_t UmpGroup(uint32_t word0) { return static_cast<uint8_t>((word0 >> 24) & 0xF); }
inline uint8_t UmpStatusByte(uint32_t word0) { return static_cast<uint8_t>((word0 >> 16) & 0xFF); }
inline uint8_t UmpStatus(uint32_t word0) { return static_cast<uint8_t>((word0 >> 20) & 0xF); }
inline uint8_t UmpChannel(uint32_t word0) { return static_cast<uint8_t>((word0 >> 16) & 0xF); }
inline uint8_t UmpData1(uint32_t word0) { return static_cast<uint8_t>((word0 >> 8) & 0x7F); }
inline uint8_t UmpData2(uint32_t word0) { return static_cast<uint8_t>(word0 & 0x7F); }
inline uint16_t UmpVelocity16(uint32_t word1) { return static_cast<uint16_t>(word1 >> 16); }

// Writers keep every other bit; values are masked to their field's width so a
// stray value can never spill into a neighbouring field.
inline uint32_t UmpWithGroup(uint32_t word0, uint8_t group) { return (word0 & ~0x0F000000u) | (uint32_t{group & 0xFu} << 24); }
inline uint32_t UmpWithChannel(uint32_t word0, uint8_t channel) { return (word0 & ~0x000F0000u) | (uint32_t{channel & 0xFu} << 16); }
inline uint32_t UmpWithData1(uint32_t word0, uint8_t data1) { return (word0 & ~0x00007F00u) | (uint32_t{data1 & 0x7Fu} << 8); }
inline uint32_t UmpWithData2(uint32_t word0, uint8_t data2) { return (word0 & ~0x0000007Fu) | uint32_t{data2 & 0x7Fu}; }

// A packet's first two words, read once, and what the route path asks of
// them (computed where asked, so each step pays only for what it reads).
struct UmpFields {
    uint32_t word0 = 0;
    uint32_t word1 = 0;
    uint8_t type = 0;
    uint8_t status = 0;
};

inline UmpFields ReadUmpFields(uint64_t words01)
{
    const uint32_t word0 = UmpWord0(words01);
    return UmpFields{word0, UmpWord1(words01), UmpType(word0), UmpStatus(word0)};
}
inline bool IsMidi2ChannelVoice(const UmpFields& f) { return f.type == UmpMessageType_Midi2ChannelVoice; }
inline bool IsChannelVoice(const UmpFields& f)
{
    return IsMidi2ChannelVoice(f) || f.type == UmpMessageType_Midi1ChannelVoice;
}
// A channel voice note-on or note-off.
inline bool IsNote(const UmpFields& f)
{
    return IsChannelVoice(f) && (f.status == MidiStatus_NoteOn || f.status == MidiStatus_NoteOff);
}
// A note-on that sounds (a MIDI 1.0 one of velocity 0 does not).
inline bool IsSoundingNoteOn(const UmpFields& f)
{
    return IsChannelVoice(f) && f.status == MidiStatus_NoteOn &&
           (IsMidi2ChannelVoice(f) ? UmpVelocity16(f.word1) > 0 : UmpData2(f.word0) > 0);
}

// Words a message of this type occupies (1..4).
uint8_t UmpWordCount(uint8_t type);

// A MIDI 1.0 channel voice packet in group 0.
inline MidiMessage MakeMidi1Message(uint8_t status, uint8_t channel, uint8_t data1, uint8_t data2)
{
    uint32_t word0 = (uint32_t{UmpMessageType_Midi1ChannelVoice} << 28) | (uint32_t{status & 0xFu} << 20) |
                     (uint32_t{channel & 0xFu} << 16) | (uint32_t{data1 & 0x7Fu} << 8) | uint32_t{data2 & 0x7Fu};
    return MidiMessage{word0, 0, 1};
}

// A system real-time packet (timing clock, start, continue, stop) in group 0.
inline MidiMessage MakeSystemRealTimeMessage(uint8_t statusByte)
{
    return MidiMessage{(uint32_t{UmpMessageType_SystemRealTime} << 28) | (uint32_t{statusByte} << 16), 0, 1};
}

// ---------------------------------------------------------------------------
// [SECTION] Value scaling between 7-, 16- and 32-bit fields and 0..127

uint16_t Velocity7To16(uint8_t v);
uint8_t Velocity16To7(uint16_t v);
double Velocity16ToReal(uint16_t v);
double Value32ToReal(uint32_t v);
// The real-to-integer conversions clamp to 0..127 first; NaN gives 0.
uint16_t RealToVelocity16(double x);
uint32_t RealToValue32(double x);
uint8_t RealToVelocity7(double x);
uint8_t RealToValue7(double x);

// ---------------------------------------------------------------------------
// [SECTION] Release and pressure tests

// Messages that end something sounding or held; they pass muted ports.
bool IsReleaseMessage(uint64_t words01);
bool IsPressureMessage(uint32_t word0);

// ---------------------------------------------------------------------------
// [SECTION] Note records and the note builder

// What route processing hands voice splitting, and what comes back per voice.
struct VoiceNote {
    uint64_t noteOnCounter = 0; // 0 for a note off
    uint64_t inputPortKey = 0;
    uint8_t channel = 0;
    uint8_t note = 0;
    uint8_t channelOut = 0;
    uint8_t noteOut = 0;
    uint16_t onVelocity = 0;    // 16-bit scale
    uint16_t offVelocity = 0;   // 16-bit scale
    bool isMidi2 = false;
};

// One note's identity and playing values along the output path. A note-off
// finds its note-on by (sourcePortKey, sourceChannel, sourceNote).
struct HeldNote {
    uint64_t sourcePortKey = 0;
    uint64_t inputOrdinal = 0; // 1-based position of the input in the route's inputs
    uint8_t sourceChannel = 0;
    uint8_t sourceNote = 0;
    uint8_t channel = 0;
    uint8_t note = 0;
    uint16_t velocity = 0;     // 16-bit scale
    bool isMidi2 = false;
};

MidiMessage MakeNoteMessage(const VoiceNote& note, bool noteOn);

// ---------------------------------------------------------------------------
// [SECTION] Note names

extern const std::array<const char*, 12> PitchClassNames;

// "%s%d" of the pitch class and note / 12 - 2 (60 is "C3"), cut to the
// buffer and NUL-terminated.
void FormatNoteName(uint8_t note, char* buffer, size_t size = 8);

using NoteNameTable = std::array<std::array<char, 8>, 128>;
// Built once, on first use, from any thread; never freed.
const NoteNameTable& GetNoteNames();
