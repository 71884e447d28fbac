/*
 * Checks the MidiMessage helpers on raw UMP words: word counts per message type, conversion
 * between 7-bit, 16-bit, 32-bit and real values, and the setters' clamping and rounding. It also
 * covers which messages count as releases or pressure, building note messages for either protocol,
 * and note names. A local Midi2 helper packs MIDI 2.0 channel voice messages by hand, so those
 * inputs do not depend on the builders under test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <thread>

#include "engine/midi_message.h"

namespace {

// Packs a MIDI 2.0 channel voice message: message type 4 in the top nibble, group 0, the four-bit
// status in bits 20–23, the channel in bits 16–19 and data1 in bits 8–15. word1 becomes the whole
// second word, and the word count is 2.
MidiMessage Midi2(uint8_t status, uint8_t channel, uint8_t data1, uint32_t word1)
{
    uint32_t word0 = (4u << 28) | (uint32_t{status} << 20) | (uint32_t{channel} << 16) | (uint32_t{data1} << 8);
    return MidiMessage{UmpWords01(word0, word1), 0, 2};
}

} // namespace

TEST(Packets, UmpWordCountFollowsTheStandardSizes)
{
    // The table is indexed by message type, the top nibble of word 0. For example, type 2 is one
    // word and type 4, MIDI 2.0 channel voice, is two.
    const uint8_t expected[16] = {1, 1, 1, 2, 2, 4, 1, 1, 2, 2, 2, 3, 3, 4, 4, 4};
    for (uint8_t type = 0; type < 16; ++type)
        EXPECT_EQ(UmpWordCount(type), expected[type]) << int(type);
}

TEST(Packets, VelocityScalingBetweenSevenAndSixteenBits)
{
    // Going up, 1 maps to 516, about 65535/127, and 127 maps to the full 65535. Going back down,
    // the step from 0 to 1 falls between 258 and 259, about half of 516, so the conversion rounds.
    // The loop then checks that every 7-bit value survives the round trip.
    EXPECT_EQ(Velocity7To16(1), 516);
    EXPECT_EQ(Velocity7To16(127), 65535);
    EXPECT_EQ(Velocity7To16(0), 0);
    EXPECT_EQ(Velocity16To7(258), 0);
    EXPECT_EQ(Velocity16To7(259), 1);
    for (int v = 0; v < 128; ++v)
        EXPECT_EQ(Velocity16To7(Velocity7To16(static_cast<uint8_t>(v))), v);
    EXPECT_DOUBLE_EQ(Velocity16ToReal(65535), 127.0);
    EXPECT_DOUBLE_EQ(Value32ToReal(4294967295u), 127.0);
}

TEST(Packets, SetVelocityTruncatesButSetValueRounds)
{
    MidiMessage note = MakeMidi1Message(MidiStatus_NoteOn, 0, 60, 100);
    // SetVelocity drops the fraction, so 63.99 gives 63, while SetValue rounds, so 63.5 gives 64.
    // The note number and channel in the same word are left as they were.
    note.SetVelocity(63.99);
    EXPECT_EQ(UmpData2(UmpWord0(note.words01)), 63);
    EXPECT_EQ(UmpData1(UmpWord0(note.words01)), 60); // other bits stay

    MidiMessage cc = MakeMidi1Message(MidiStatus_ControlChange, 3, 7, 0);
    cc.SetValue(63.5);
    EXPECT_EQ(UmpData2(UmpWord0(cc.words01)), 64);
    EXPECT_EQ(UmpChannel(UmpWord0(cc.words01)), 3);
}

TEST(Packets, VelocityIsClampedForBothProtocols)
{
    struct Case {
        double x;
        uint8_t midi1;
        uint16_t midi2;
    } cases[] = {{-5, 0, 0}, {300, 127, 65535}, {1, 1, 516}, {127, 127, 65535}};
    for (const Case& c : cases) {
        MidiMessage m1 = MakeMidi1Message(MidiStatus_NoteOn, 0, 60, 100);
        m1.SetVelocity(c.x);
        EXPECT_EQ(UmpData2(UmpWord0(m1.words01)), c.midi1) << c.x;
        MidiMessage m2 = Midi2(MidiStatus_NoteOn, 0, 60, 0x1234);
        m2.SetVelocity(c.x);
        EXPECT_EQ(UmpVelocity16(UmpWord1(m2.words01)), c.midi2) << c.x;
        EXPECT_EQ(UmpWord1(m2.words01) & 0xFFFF, 0x1234u) << "attribute kept";
    }
}

TEST(Packets, NonFiniteInputLeavesTheMessageAlone)
{
    // NaN and both infinities must change nothing, both for a note and for a MIDI 2.0 controller
    // whose second word stays 99. The raw converters return 0 for NaN.
    const double bad[] = {std::nan(""), std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity()};
    for (double x : bad) {
        MidiMessage note = MakeMidi1Message(MidiStatus_NoteOn, 0, 60, 100);
        MidiMessage before = note;
        note.SetVelocity(x);
        note.SetValue(x);
        EXPECT_EQ(note.words01, before.words01);
        MidiMessage m2 = Midi2(MidiStatus_ControlChange, 0, 7, 99);
        m2.SetValue(x);
        m2.SetVelocity(x);
        EXPECT_EQ(UmpWord1(m2.words01), 99u);
    }
    EXPECT_EQ(RealToVelocity16(std::nan("")), 0);
    EXPECT_EQ(RealToValue7(std::nan("")), 0);
}

TEST(Packets, Midi2ControllerValueUsesTheWholeSecondWord)
{
    // In MIDI 2.0 the controller value takes all 32 bits of the second word, so 127 fills it with
    // ones and reads back as 127.0.
    MidiMessage cc = Midi2(MidiStatus_ControlChange, 0, 7, 5);
    cc.SetValue(127);
    EXPECT_EQ(UmpWord1(cc.words01), 4294967295u);
    EXPECT_DOUBLE_EQ(cc.GetValue(), 127.0);
    cc.SetValue(0);
    EXPECT_EQ(UmpWord1(cc.words01), 0u);
}

TEST(Packets, ChannelPressureKeepsItsValueInDataOne)
{
    // MIDI 1.0 channel pressure has a single data byte, so its value sits in data1 and data2 stays
    // 0. Poly pressure keeps the note in data1 and the value in data2.
    MidiMessage pressure = MakeMidi1Message(MidiStatus_ChannelPressure, 0, 40, 0);
    EXPECT_DOUBLE_EQ(pressure.GetValue(), 40.0);
    pressure.SetValue(90);
    EXPECT_EQ(UmpData1(UmpWord0(pressure.words01)), 90);
    EXPECT_EQ(UmpData2(UmpWord0(pressure.words01)), 0);

    MidiMessage poly = MakeMidi1Message(MidiStatus_PolyPressure, 0, 60, 40);
    EXPECT_DOUBLE_EQ(poly.GetValue(), 40.0);
    poly.SetValue(90);
    EXPECT_EQ(UmpData2(UmpWord0(poly.words01)), 90);
    EXPECT_EQ(UmpData1(UmpWord0(poly.words01)), 60);
}

TEST(Packets, ReleaseAndPressureTests)
{
    struct Case {
        const char* what;
        MidiMessage message;
        bool release;
        bool pressure;
    } cases[] = {
        {"note off", MakeMidi1Message(MidiStatus_NoteOff, 0, 60, 64), true, false},
        {"note on 0", MakeMidi1Message(MidiStatus_NoteOn, 0, 60, 0), true, false},
        {"note on 1", MakeMidi1Message(MidiStatus_NoteOn, 0, 60, 1), false, false},
        {"poly pressure 0", MakeMidi1Message(MidiStatus_PolyPressure, 0, 60, 0), true, true},
        {"poly pressure 5", MakeMidi1Message(MidiStatus_PolyPressure, 0, 60, 5), false, true},
        {"channel pressure 0", MakeMidi1Message(MidiStatus_ChannelPressure, 0, 0, 9), true, true},
        {"channel pressure 9", MakeMidi1Message(MidiStatus_ChannelPressure, 0, 9, 0), false, true},
        {"cc 64 0", MakeMidi1Message(MidiStatus_ControlChange, 0, 64, 0), true, false},
        {"cc 66 0", MakeMidi1Message(MidiStatus_ControlChange, 0, 66, 0), true, false},
        {"cc 69 0", MakeMidi1Message(MidiStatus_ControlChange, 0, 69, 0), true, false},
        {"cc 64 1", MakeMidi1Message(MidiStatus_ControlChange, 0, 64, 1), false, false},
        {"cc 65 0", MakeMidi1Message(MidiStatus_ControlChange, 0, 65, 0), false, false},
        {"program 0", MakeMidi1Message(MidiStatus_ProgramChange, 0, 0, 0), false, false},
        {"midi2 note off", Midi2(MidiStatus_NoteOff, 0, 60, 0xFFFF0000u), true, false},
        {"midi2 note on 0", Midi2(MidiStatus_NoteOn, 0, 60, 0x0000FFFFu), true, false},
        {"midi2 note on", Midi2(MidiStatus_NoteOn, 0, 60, 0x10000u), false, false},
        {"midi2 poly 0", Midi2(MidiStatus_PolyPressure, 0, 60, 0), true, true},
        {"midi2 chan pressure", Midi2(MidiStatus_ChannelPressure, 0, 0, 1), false, true},
        {"midi2 cc 64 0", Midi2(MidiStatus_ControlChange, 0, 64, 0), true, false},
        {"midi2 cc 65 0", Midi2(MidiStatus_ControlChange, 0, 65, 0), false, false},
        {"clock", MakeSystemRealTimeMessage(SystemRealTime_TimingClock), false, false},
        {"stop", MakeSystemRealTimeMessage(SystemRealTime_Stop), false, false},
    };
    // Note-offs, zero-velocity note-ons and zero pressure count as releases. Channel pressure is
    // judged by data1, so data1 0 with data2 9 is a release. Of the controllers, 64, 66 and 69 at
    // 0 are releases but 65 is not. MIDI 2.0 velocity is read from the upper 16 bits of word 1, so
    // 0x0000FFFF is a release. Real-time messages are neither.
    for (const Case& c : cases) {
        EXPECT_EQ(IsReleaseMessage(c.message.words01), c.release) << c.what;
        EXPECT_EQ(IsPressureMessage(UmpWord0(c.message.words01)), c.pressure) << c.what;
    }
}

TEST(Packets, MakeNoteMessageForBothProtocols)
{
    VoiceNote note;
    // onVelocity is a 16-bit value, so 516 becomes 1 in a MIDI 1.0 note-on. A MIDI 2.0 note-off
    // puts offVelocity 300 in the upper 16 bits of word 1 and leaves data2 at 0.
    note.channelOut = 5;
    note.noteOut = 64;
    note.onVelocity = 516;
    note.offVelocity = 0;
    MidiMessage on = MakeNoteMessage(note, true);
    uint32_t w0 = UmpWord0(on.words01);
    EXPECT_EQ(UmpType(w0), 2);
    EXPECT_EQ(UmpGroup(w0), 0);
    EXPECT_EQ(UmpStatus(w0), MidiStatus_NoteOn);
    EXPECT_EQ(UmpChannel(w0), 5);
    EXPECT_EQ(UmpData1(w0), 64);
    EXPECT_EQ(UmpData2(w0), 1);
    EXPECT_EQ(on.wordCount, 1u);
    EXPECT_EQ(on.words23, 0u);

    note.isMidi2 = true;
    note.offVelocity = 300;
    MidiMessage off = MakeNoteMessage(note, false);
    w0 = UmpWord0(off.words01);
    EXPECT_EQ(UmpType(w0), 4);
    EXPECT_EQ(UmpStatus(w0), MidiStatus_NoteOff);
    EXPECT_EQ(UmpData2(w0), 0);
    EXPECT_EQ(UmpWord1(off.words01), 300u << 16);
    EXPECT_EQ(off.wordCount, 2u);
}

TEST(Packets, NoteNames)
{
    struct Case {
        uint8_t note;
        const char* name;
    } cases[] = {{0, "C-2"}, {60, "C3"}, {61, "C#3"}, {127, "G8"}, {23, "B-1"}};
    for (const Case& c : cases) {
        char buffer[8];
        FormatNoteName(c.note, buffer);
        EXPECT_STREQ(buffer, c.name);
        EXPECT_STREQ(GetNoteNames()[c.note].data(), c.name);
    }
    char tiny[3];
    // A three-byte buffer cuts the name to two characters plus the terminator, so 61 gives "C#"
    // without its octave.
    FormatNoteName(61, tiny, sizeof tiny);
    EXPECT_STREQ(tiny, "C#");
}

TEST(Packets, NoteNameTableIsBuiltOnceAcrossThreads)
{
    // Four threads ask for the table at once, and each must get the same address, so the table is
    // built once and shared.
    const NoteNameTable* seen[4] = {};
    std::thread threads[4];
    for (int i = 0; i < 4; ++i)
        threads[i] = std::thread([&seen, i] { seen[i] = &GetNoteNames(); });
    for (auto& t : threads)
        t.join();
    for (const NoteNameTable* table : seen)
        EXPECT_EQ(table, &GetNoteNames());
}
