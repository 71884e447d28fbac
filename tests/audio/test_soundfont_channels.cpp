// The synthesizer's per-channel operations and its other general-purpose
// operations (16-bit rendering, copies, lookups by bank and number).

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "audio/bank_builder.h"
#include "audio/soundfont_synth.h"

using namespace BankBuilder;

namespace {

// Builds a bank whose second preset is a copy of the first, renamed "Second" and given preset
// number 5. Preset index 1 and preset number 5 then differ, so lookups by number can be told apart
// from lookups by index. The pool is fixed at 16 voices.
std::unique_ptr<SoundFontSynth> TwoPresetSynth()
{
    Bank bank = SimpleBank(100000);
    Preset second = bank.presets[0];
    second.name = "Second";
    second.preset = 5;
    bank.presets.push_back(second);
    auto bytes = Build(bank);
    auto synth = LoadSoundFontMemory(bytes.data(), bytes.size());
    SynthSetMaxVoices(*synth, 16);
    return synth;
}

// A voice whose playingPreset is -1 is free. This returns the first busy voice in pool order, or
// nullptr when none is sounding.
SynthVoice* First(SoundFontSynth& synth)
{
    for (SynthVoice& v : synth.voices)
        if (v.playingPreset != -1)
            return &v;
    return nullptr;
}

} // namespace

TEST(SoundFontChannels, NoteOnUsesTheChannelPresetPanVolumeAndPitch)
{
    auto synth = TwoPresetSynth();
    // Bank 0 preset 5 resolves to index 1, its position in synth->presets, while the number read
    // back is the preset's own field.
    ASSERT_TRUE(SynthChannelSetBankPreset(*synth, 3, 0, 5));
    EXPECT_EQ(SynthChannelGetPresetIndex(*synth, 3), 1);
    EXPECT_EQ(SynthChannelGetPresetNumber(*synth, 3), 5);
    // Pan 0 puts the voice fully left (factors 1 and 0), and volume 0.5 becomes 20 log10(0.5) =
    // -6.0206 dB of note gain.
    SynthChannelSetPan(*synth, 3, 0.0f);
    SynthChannelSetVolume(*synth, 3, 0.5f);
    SynthChannelSetPitchWheel(*synth, 3, 16383);
    ASSERT_TRUE(SynthChannelNoteOn(*synth, 3, 60, 1.0f));
    SynthVoice* v = First(*synth);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->playingPreset, 1);
    EXPECT_EQ(v->playingChannel, 3);
    EXPECT_FLOAT_EQ(v->panFactorLeft, 1.0f);
    EXPECT_FLOAT_EQ(v->panFactorRight, 0.0f);
    EXPECT_NEAR(v->noteGainDb, -6.0206f, 1e-3);
    // Key 60 is 6000 cents. With the default 2-semitone range, the top wheel value must add the
    // full 200 cents within 1e-3; scaling by (16383 - 8192) / 8192 of the range would give only
    // 199.98.
    EXPECT_NEAR(v->pitchInputTimecents, 6200.0, 1e-3); // wheel fully up: +2 semitones

    // Changes reach sounding voices.
    SynthChannelSetPitchWheel(*synth, 3, 8192);
    // The same voice pointer is read again, so channel setters reach voices already sounding. 8192
    // is the wheel centre, which brings the pitch back to 6000.
    EXPECT_NEAR(v->pitchInputTimecents, 6000.0, 1e-3);
    // Tuning is in semitones: -1 takes off 100 cents, giving 5900.
    SynthChannelSetTuning(*synth, 3, -1.0f);
    EXPECT_NEAR(v->pitchInputTimecents, 5900.0, 1e-3);
    SynthChannelSetVolume(*synth, 3, 1.0f);
    EXPECT_NEAR(v->noteGainDb, 0.0f, 1e-3);
}

TEST(SoundFontChannels, SustainPedalHoldsReleasedNotes)
{
    auto synth = TwoPresetSynth();
    // Controller 64 at 127 puts the pedal down before the note. The note-off then only marks the
    // voice sustained and leaves its envelope before release; value 0 lifts the pedal and starts
    // the release.
    SynthChannelMidiControl(*synth, 0, 64, 127);
    SynthChannelNoteOn(*synth, 0, 60, 1.0f);
    SynthChannelNoteOff(*synth, 0, 60);
    SynthVoice* v = First(*synth);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->sustained, 1);
    EXPECT_LT(v->ampEnv.segment, SynthSegmentRelease);
    SynthChannelMidiControl(*synth, 0, 64, 0);
    EXPECT_EQ(v->ampEnv.segment, SynthSegmentRelease);
}

TEST(SoundFontChannels, MidiControllersTable)
{
    auto synth = TwoPresetSynth();
    SynthChannelNoteOn(*synth, 1, 60, 1.0f);
    SynthVoice* v = First(*synth);
    ASSERT_NE(v, nullptr);

    SynthChannelMidiControl(*synth, 1, 7, 64); // volume, cubed
    // Only the coarse byte changes: (64 x 128 + 127) / 16383 = 0.5078, which cubed is about 0.131.
    float expected = std::pow((64 * 128 + 127) / 16383.0f, 3.0f); // the low 7 bits stay
    EXPECT_NEAR(SynthChannelGetVolume(*synth, 1), expected, 1e-4);
    SynthChannelMidiControl(*synth, 1, 10, 0); // pan hard left
    EXPECT_NEAR(SynthChannelGetPan(*synth, 1), 0.0f, 1e-3);
    // Pitch-bend range through RPN 0 and data entry: 12 semitones.
    SynthChannelMidiControl(*synth, 1, 101, 0);
    SynthChannelMidiControl(*synth, 1, 100, 0);
    SynthChannelMidiControl(*synth, 1, 6, 12);
    EXPECT_NEAR(SynthChannelGetPitchRange(*synth, 1), 12.0f, 1e-4);
    // Reset all controllers.
    SynthChannelMidiControl(*synth, 1, 121, 0);
    // After controller 121 the defaults are back: full volume, centred pan 0.5 and a range of 2.
    EXPECT_NEAR(SynthChannelGetVolume(*synth, 1), 1.0f, 1e-4);
    EXPECT_NEAR(SynthChannelGetPan(*synth, 1), 0.5f, 1e-4);
    EXPECT_EQ(SynthChannelGetPitchRange(*synth, 1), 2.0f);
    // All notes off, then all sound off.
    SynthChannelMidiControl(*synth, 1, 123, 0);
    EXPECT_EQ(v->ampEnv.segment, SynthSegmentRelease);
    // Controller 120 sets the voice's release time to 0 so it stops at once, unlike 123, which
    // starts the normal release.
    SynthChannelMidiControl(*synth, 1, 120, 0);
    EXPECT_EQ(v->ampEnv.parameters.release, 0.0f);
    // A negative channel is refused with false. Reading the wheel of out-of-range channel 40 gives
    // the centre value 8192 instead of failing.
    EXPECT_FALSE(SynthChannelMidiControl(*synth, -1, 7, 0));
    EXPECT_EQ(SynthChannelGetPitchWheel(*synth, 40), 8192);
}

TEST(SoundFontChannels, SixteenBitRenderSaturatesAndMixes)
{
    // Every sample is 1.0, so unclipped output would sit well past full scale; the 16-bit render
    // must clamp it to 32767.
    Bank bank = SimpleBank(1000);
    bank.sampleData = PcmData(1000, [](uint32_t) { return 1.0; });
    auto bytes = Build(bank);
    auto synth = LoadSoundFontMemory(bytes.data(), bytes.size());
    SynthSetMaxVoices(*synth, 4);
    SynthSetOutput(*synth, SynthOutputMono, 44100, 12.0f); // four times full scale
    SynthNoteOn(*synth, 0, 60, 1.0f);
    // The buffer starts at -100 so the test can see a non-mixing render overwrite it.
    std::vector<int16_t> out(600, -100);
    SynthRenderShort(*synth, out.data(), 600, false);
    EXPECT_EQ(out[10], 32767);
    EXPECT_EQ(out[599], 32767); // across the 512-frame chunk
    // Freeing every voice by hand leaves nothing playing, so the mixing render adds zero to 1234.
    for (SynthVoice& v : synth->voices)
        v.playingPreset = -1;
    std::vector<int16_t> mixed(64, 1234); // silence mixed in changes nothing
    SynthRenderShort(*synth, mixed.data(), 64, true);
    EXPECT_EQ(mixed[5], 1234);
}

TEST(SoundFontChannels, CopySharesSamplesAndLookupsByNumber)
{
    auto synth = TwoPresetSynth();
    // The copy points at the same sample data and starts with an empty pool. Its first note grows
    // the pool to 4 voices.
    auto copy = SynthCopy(*synth);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->samples.get(), synth->samples.get());
    EXPECT_EQ(copy->voiceCount, 0);
    EXPECT_STREQ(SynthGetPresetNameByNumber(*copy, 0, 5), "Second");
    EXPECT_EQ(SynthGetPresetNameByNumber(*copy, 9, 9), nullptr);
    EXPECT_TRUE(SynthBankNoteOn(*copy, 0, 5, 60, 1.0f));
    EXPECT_EQ(copy->voiceCount, 4); // a copy's pool grows on demand
    // No preset has bank 3 and number 3, so the note-on reports false.
    EXPECT_FALSE(SynthBankNoteOn(*copy, 3, 3, 60, 1.0f));
    EXPECT_TRUE(SynthBankNoteOff(*copy, 0, 5, 60));
    // After the original is destroyed the copy still renders from the shared samples. The released
    // note is still in its release at frame 20, so the output there is above zero.
    synth.reset(); // the copy keeps the samples alive
    std::vector<float> out(128);
    SynthRenderFloat(*copy, out.data(), 64, false);
    EXPECT_GT(out[20], 0.0f);
}
