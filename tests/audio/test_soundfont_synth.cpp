// Synthesizer voices: region choice, pitch, pan, envelopes, exclusive
// classes, voice stealing, block rendering, interpolation, loops, filter.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "audio/bank_builder.h"
#include "audio/soundfont_synth.h"
#include "core/resources.h"

using namespace BankBuilder;

namespace {

// A voices value of 0 or less skips SynthSetMaxVoices and leaves the pool as the loader made it.
// GrowingPoolWithoutLimit relies on this to get a pool that grows on demand.
std::unique_ptr<SoundFontSynth> Load(const Bank& bank, int32_t voices = 64)
{
    auto bytes = Build(bank);
    auto synth = LoadSoundFontMemory(bytes.data(), bytes.size());
    if (synth && voices > 0)
        SynthSetMaxVoices(*synth, voices);
    return synth;
}

// Returns the busy voices in pool order as pointers into synth.voices. Tests hold these pointers
// across later calls to watch the same voices change.
std::vector<SynthVoice*> Active(SoundFontSynth& synth)
{
    std::vector<SynthVoice*> out;
    for (SynthVoice& v : synth.voices)
        if (v.playingPreset != -1)
            out.push_back(&v);
    return out;
}

std::vector<float> RenderMono(SoundFontSynth& synth, int32_t frames)
{
    // Each call switches output back to mono while keeping the synth's current rate and gain, so a
    // test that set another rate keeps it.
    SynthSetOutput(synth, SynthOutputMono, synth.outputSampleRate, synth.globalGainDb);
    std::vector<float> out(size_t(frames), 0.0f);
    SynthRenderFloat(synth, out.data(), frames, false);
    return out;
}

// Instrument gens in milliseconds-friendly timecents.
int Tc(double seconds) { return int(std::lround(1200.0 * std::log2(seconds))); }

} // namespace

TEST(SoundFontSynth, VelocityLayersFollowTheTruncatedMidiVelocity)
{
    Bank bank = SimpleBank(1000);
    bank.instruments[0].zones = {Zone{{VelRange(0, 63), G(17, -500), SampleId(0)}},
                                 Zone{{VelRange(64, 100), G(17, 0), SampleId(0)}},
                                 Zone{{VelRange(101, 127), G(17, 500), SampleId(0)}}};
    auto synth = Load(bank);
    ASSERT_NE(synth, nullptr);
    ASSERT_EQ(synth->presets[0].regions.size(), 3u);
    for (int v = 1; v <= 127; ++v) {
        SynthReset(*synth);
        for (SynthVoice& voice : synth->voices)
            voice.playingPreset = -1;
        // Velocity goes in as v/127 and is truncated back to a MIDI value after multiplying by
        // 127. The expectation repeats the same float truncation, so the layer follows that
        // integer rather than v itself.
        float velocity = float(v) / 127.0f;
        ASSERT_TRUE(SynthNoteOn(*synth, 0, 60, velocity));
        int midi = int(velocity * 127.0f);
        float expectedPan = midi <= 63 ? -0.5f : midi <= 100 ? 0.0f : 0.5f;
        auto active = Active(*synth);
        ASSERT_EQ(active.size(), 1u) << "velocity " << v;
        EXPECT_FLOAT_EQ(active[0]->region->pan, expectedPan) << "velocity " << v;
        EXPECT_EQ(active[0]->ampEnv.midiVelocity, midi);
    }
    // 0.5 is midi velocity 63: the layer from 64 is skipped.
    for (SynthVoice& voice : synth->voices)
        voice.playingPreset = -1;
    // 0.5 x 127 = 63.5 truncates to 63, which falls in the 0 to 63 layer with pan -0.5.
    SynthNoteOn(*synth, 0, 60, 0.5f);
    EXPECT_FLOAT_EQ(Active(*synth)[0]->region->pan, -0.5f);
}

TEST(SoundFontSynth, PitchRatioAndPan)
{
    Bank bank = SimpleBank(100000, {}, {G(17, -250)});
    // The sample runs at 22050 Hz with root key 60. Key 72 adds 1200 cents (a factor of 2) and
    // pitchOutputFactor holds 22050 / 44100 = 0.5, so their product is 1: one source sample per
    // output frame.
    bank.samples[0].sampleRate = 22050;
    bank.samples[0].originalPitch = 60;
    auto synth = Load(bank);
    ASSERT_NE(synth, nullptr);
    SynthNoteOn(*synth, 0, 72, 1.0f);
    auto active = Active(*synth);
    ASSERT_EQ(active.size(), 1u);
    SynthVoice& v = *active[0];
    double ratio = std::pow(2.0, v.pitchInputTimecents / 1200.0) * v.pitchOutputFactor;
    EXPECT_NEAR(ratio, 1.0, 1e-9); // an octave up at half the rate
    // A pan a quarter to the left is equal-power: sqrt(0.5 + 0.25) on the left and sqrt(0.5 -
    // 0.25) on the right.
    EXPECT_NEAR(v.panFactorLeft, std::sqrt(0.75f), 1e-6);
    EXPECT_NEAR(v.panFactorRight, std::sqrt(0.25f), 1e-6);
    RenderMono(*synth, 640);
    // At a ratio of 1, 640 frames move the read position by exactly 640 samples.
    EXPECT_NEAR(v.sourceSamplePosition, 640.0, 1e-6);
}

TEST(SoundFontSynth, ZeroVelocityReleasesTheKey)
{
    auto synth = Load(SimpleBank(100000));
    SynthNoteOn(*synth, 0, 60, 0.8f);
    // A second note-on at velocity 0 starts no voice; it releases the one already on key 60.
    SynthNoteOn(*synth, 0, 60, 0.0f);
    auto active = Active(*synth);
    ASSERT_EQ(active.size(), 1u);
    EXPECT_EQ(active[0]->ampEnv.segment, SynthSegmentRelease);
}

TEST(SoundFontSynth, NonFiniteVelocityAndBadPresetAreIgnored)
{
    auto synth = Load(SimpleBank(1000));
    // Ignored note-ons still return true: a NaN velocity and preset indices 5 and -1 start
    // nothing, while an infinite velocity still plays one voice.
    EXPECT_TRUE(SynthNoteOn(*synth, 0, 60, std::nanf("")));
    EXPECT_TRUE(SynthNoteOn(*synth, 5, 60, 1.0f));
    EXPECT_TRUE(SynthNoteOn(*synth, -1, 60, 1.0f));
    EXPECT_EQ(SynthActiveVoiceCount(*synth), 0);
    EXPECT_TRUE(SynthNoteOn(*synth, 0, 60, INFINITY));
    EXPECT_EQ(SynthActiveVoiceCount(*synth), 1);
}

TEST(SoundFontSynth, BrokenSampleRateMakesASilentVoiceNotACrash)
{
    // With sample rate 0 and a far-off root key, the render must stay finite and the voice must
    // have ended within 256 frames.
    Bank bank = SimpleBank(1000, {}, {G(58, 30000)}); // key centre far beyond the keyboard
    bank.samples[0].sampleRate = 0;
    auto synth = Load(bank);
    SynthNoteOn(*synth, 0, 127, 1.0f);
    auto out = RenderMono(*synth, 256);
    for (float f : out)
        EXPECT_TRUE(std::isfinite(f));
    EXPECT_EQ(SynthActiveVoiceCount(*synth), 0);
}

// Tc gives timecents as 1200 log2(seconds), so 0.1 s is -3986, 0.05 s is -5186, 1 s is 0 and 0.2 s
// is -2786. At 44100 Hz that is a 4410-sample attack, 2205 hold, 44100 decay and 8820 release;
// looping 1000 to 2000 keeps the voice sounding.
TEST(SoundFontSynth, EnvelopeSegmentsAttackHoldDecaySustainRelease)
{
    // attack 0.1 s, hold 0.05 s, decay 1 s, sustain 6 dB down, release 0.2 s.
    Bank bank = SimpleBank(200000, {},
                           {G(34, Tc(0.1)), G(35, Tc(0.05)), G(36, Tc(1.0)), G(37, 60), G(38, Tc(0.2)), G(54, 1)});
    bank.samples[0].loopStart = 1000;
    bank.samples[0].loopEnd = 2000;
    auto synth = Load(bank);
    SynthNoteOn(*synth, 0, 60, 1.0f);
    SynthVoice& v = *Active(*synth)[0];
    EXPECT_EQ(v.ampEnv.segment, SynthSegmentAttack);
    EXPECT_NEAR(v.ampEnv.samplesUntilNextSegment, 4410, 2);

    // 2240 frames are 35 blocks of 64, and 2240 / 4410 = 0.508 of a linear attack.
    RenderMono(*synth, 2240); // half-way through the attack, in whole blocks
    EXPECT_EQ(v.ampEnv.segment, SynthSegmentAttack);
    EXPECT_NEAR(v.ampEnv.level, 0.5f, 0.02f);

    // 4480 frames are past 4410, so the attack is over and hold keeps the level at 1.
    RenderMono(*synth, 2240);
    EXPECT_EQ(v.ampEnv.segment, SynthSegmentHold);
    EXPECT_FLOAT_EQ(v.ampEnv.level, 1.0f);

    // 6720 frames are past 4410 + 2205 = 6615, where decay begins.
    RenderMono(*synth, 2240);
    EXPECT_EQ(v.ampEnv.segment, SynthSegmentDecay);

    // Decay stops at the sustain level (-6 dB) and holds it.
    RenderMono(*synth, 44100);
    EXPECT_EQ(v.ampEnv.segment, SynthSegmentSustain);
    // A sustain of 60 centibels is 6 dB down, an amplitude of 10^-0.3 = 0.501.
    EXPECT_NEAR(v.ampEnv.level, std::pow(10.0f, -0.3f), 1e-3);

    SynthNoteOff(*synth, 0, 60);
    EXPECT_EQ(v.ampEnv.segment, SynthSegmentRelease);
    EXPECT_NEAR(v.ampEnv.samplesUntilNextSegment, 8820, 2);
    // 4416 frames are about half of the 8820-frame release, yet the level must be under 0.1. The
    // next 4480 frames pass 8820, and the voice is freed.
    RenderMono(*synth, 4416);
    EXPECT_GT(v.ampEnv.level, 0.0f);
    EXPECT_LT(v.ampEnv.level, 0.1f);
    RenderMono(*synth, 4480);
    EXPECT_EQ(SynthActiveVoiceCount(*synth), 0);
}

TEST(SoundFontSynth, KeyScaledHoldAndDecay)
{
    // hold -1200 tc at key 60; 100 tc per key below 60.
    Bank bank = SimpleBank(200000, {}, {G(35, -1200), G(39, 100)});
    auto synth = Load(bank);
    // Key 48 is 12 keys below 60, so key scaling lengthens the hold. No attack time is set, and
    // the voice is already in hold right after note-on.
    SynthNoteOn(*synth, 0, 48, 1.0f);
    SynthVoice& v = *Active(*synth)[0];
    EXPECT_NEAR(v.ampEnv.parameters.hold, 1.0f, 1e-5); // -1200 + 12 x 100 = 0 tc
    EXPECT_EQ(v.ampEnv.segment, SynthSegmentHold);
}

TEST(SoundFontSynth, ModulationEnvelopeAttackScalesWithVelocity)
{
    Bank bank = SimpleBank(200000, {}, {G(26, Tc(0.144)), G(7, 1200)});
    auto synth = Load(bank);
    SynthNoteOn(*synth, 0, 60, 1.0f);
    // Adding 1e-6 to 1/127 makes velocity x 127 truncate to 1 rather than 0, since 0 would release
    // instead of strike. The 0.144 s attack (6350 samples) shrinks to 18/144, about 794 samples,
    // at velocity 127 and stays whole at velocity 1.
    SynthNoteOn(*synth, 0, 61, 1.0f / 127.0f + 1e-6f);
    auto active = Active(*synth);
    ASSERT_EQ(active.size(), 2u);
    const double full = 0.144 * 44100;
    EXPECT_NEAR(active[0]->modEnv.samplesUntilNextSegment, full * 18.0 / 144.0, 2);
    EXPECT_NEAR(active[1]->modEnv.samplesUntilNextSegment, full, 2);
}

TEST(SoundFontSynth, ExclusiveClassCutsTheOtherKeyQuickly)
{
    Bank bank = SimpleBank(200000);
    bank.samples[0].loopStart = 100;
    bank.samples[0].loopEnd = 1000;
    // Both zones share exclusive class 1. Key 60 lands in the first zone with a 2400 tc (4 s)
    // release and key 62 in the second, so the second note cuts the first.
    bank.instruments[0].zones = {Zone{{KeyRange(0, 60), G(57, 1), G(54, 1), G(38, 2400), SampleId(0)}},
                                 Zone{{KeyRange(61, 127), G(57, 1), G(54, 1), SampleId(0)}}};
    auto synth = Load(bank);
    SynthNoteOn(*synth, 0, 60, 1.0f);
    RenderMono(*synth, 2000);
    SynthVoice* first = Active(*synth)[0];
    SynthNoteOn(*synth, 0, 62, 1.0f);
    EXPECT_EQ(first->ampEnv.segment, SynthSegmentRelease);
    EXPECT_NEAR(first->ampEnv.samplesUntilNextSegment, 441, 1); // 0.01 s, not its own 4 s
    EXPECT_LT(first->loopStart, first->loopEnd);           // still looping while it fades
    // 512 frames pass the 441-sample quick release, so the first voice is freed and only the key
    // 62 voice remains.
    RenderMono(*synth, 512);
    EXPECT_EQ(first->playingPreset, -1);
    EXPECT_EQ(SynthActiveVoiceCount(*synth), 1);
}

TEST(SoundFontSynth, NoteOffReleasesOnlyTheOldestStrike)
{
    auto synth = Load(SimpleBank(200000));
    SynthNoteOn(*synth, 0, 60, 1.0f);
    SynthNoteOn(*synth, 0, 60, 1.0f);
    auto active = Active(*synth);
    ASSERT_EQ(active.size(), 2u);
    // Of two equal voices on one key, the first in pool order is released and the second keeps
    // sounding.
    SynthNoteOff(*synth, 0, 60);
    EXPECT_EQ(active[0]->ampEnv.segment, SynthSegmentRelease);
    EXPECT_NE(active[1]->ampEnv.segment, SynthSegmentRelease);
}

TEST(SoundFontSynth, FullPoolStealsTheVoiceFurthestIntoRelease)
{
    // A release of 1200 tc is 2 s, so released voices stay busy for the whole test.
    Bank bank = SimpleBank(400000, {}, {G(38, 1200)}); // release 2 s
    auto synth = Load(bank);
    for (int k = 0; k < 64; ++k)
        SynthNoteOn(*synth, 0, k, 1.0f);
    EXPECT_EQ(SynthActiveVoiceCount(*synth), 64);
    // None releasing: the note is dropped.
    SynthNoteOn(*synth, 0, 100, 1.0f);
    EXPECT_EQ(SynthActiveVoiceCount(*synth), 64);
    for (SynthVoice& v : synth->voices)
        EXPECT_NE(v.playingKey, 100);

    // Key 10 is released 640 frames before key 20, so it is further into its release and gives up
    // its voice to key 100. The pool stays at its 64-voice limit.
    SynthNoteOff(*synth, 0, 10);
    RenderMono(*synth, 640);
    SynthNoteOff(*synth, 0, 20); // later, so less far into its release
    SynthNoteOn(*synth, 0, 100, 1.0f);
    bool key10 = false, key20 = false, key100 = false;
    for (SynthVoice& v : synth->voices) {
        key10 |= v.playingPreset != -1 && v.playingKey == 10;
        key20 |= v.playingPreset != -1 && v.playingKey == 20;
        key100 |= v.playingPreset != -1 && v.playingKey == 100;
    }
    EXPECT_FALSE(key10);
    EXPECT_TRUE(key20);
    EXPECT_TRUE(key100);
    EXPECT_EQ(synth->voiceCount, 64);
}

TEST(SoundFontSynth, GrowingPoolWithoutLimit)
{
    // With no limit the pool starts empty and grows in steps of four: the first note makes 4
    // voices and the fifth makes 8.
    auto synth = Load(SimpleBank(1000), 0);
    EXPECT_EQ(synth->voiceCount, 0);
    EXPECT_TRUE(SynthNoteOn(*synth, 0, 60, 1.0f));
    EXPECT_EQ(synth->voiceCount, 4);
    for (int k = 0; k < 5; ++k)
        SynthNoteOn(*synth, 0, 61 + k, 1.0f);
    EXPECT_EQ(synth->voiceCount, 8);
    EXPECT_EQ(SynthActiveVoiceCount(*synth), 6);
}

TEST(SoundFontSynth, EnvelopeGainIsHeldOverBlocksOfSixtyFourFrames)
{
    Bank bank = SimpleBank(200000, {}, {G(34, Tc(0.05))}); // linear attack
    auto synth = Load(bank);
    SynthNoteOn(*synth, 0, 60, 1.0f);
    // 200 frames are three full 64-frame blocks plus an 8-frame rest (192 to 199). The gain is
    // fixed within each block, the partial one included, and steps up between blocks while the
    // 0.05 s attack rises.
    auto out = RenderMono(*synth, 200);
    // Constant within a block, a step between blocks.
    EXPECT_FLOAT_EQ(out[1], out[63]);
    EXPECT_FLOAT_EQ(out[64], out[127]);
    EXPECT_GT(out[64], out[63]);
    EXPECT_FLOAT_EQ(out[192], out[199]);
}

TEST(SoundFontSynth, LinearInterpolationBetweenSamples)
{
    Bank bank = SimpleBank(8);
    bank.sampleData = PcmData(8, [](uint32_t i) { return i * 0.1; });
    // The ramp 0, 0.1, ... 0.7 plays at half speed, advancing 0.5 samples a frame, so odd frames
    // fall half-way between samples: frame 1 is (0 + 0.1) / 2.
    bank.samples[0].sampleRate = 22050; // half speed at the key centre
    auto synth = Load(bank);
    SynthSetOutput(*synth, SynthOutputMono, 44100, 0);
    SynthNoteOn(*synth, 0, 60, 1.0f);
    auto out = RenderMono(*synth, 16);
    const float expected[] = {0.0f, 0.05f, 0.1f, 0.15f, 0.2f};
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(out[size_t(i)], expected[i], 1e-3) << i;
    // The last sample's partner lies past the array and reads as 0.
    EXPECT_NEAR(out[15], 0.35f, 1e-3);
    // 16 frames bring the position to 8, the end of the sample, so the voice is freed.
    EXPECT_EQ(SynthActiveVoiceCount(*synth), 0);
}

// Each mode first plays 20000 frames, far past the 3000-sample end, and must still sit between the
// loop points. After note-off, mode 1 keeps looping through its 5 s release, while mode 3 runs on
// to the end and stops within 4000 frames.
TEST(SoundFontSynth, LoopsKeepPlayingAndUntilReleasePlaysToTheEnd)
{
    for (int mode : {1, 3}) {
        Bank bank = SimpleBank(3000, {}, {G(54, mode), G(38, Tc(5.0))});
        bank.samples[0].loopStart = 1000;
        bank.samples[0].loopEnd = 2001; // region loop end 2000
        auto synth = Load(bank);
        SynthNoteOn(*synth, 0, 60, 1.0f);
        SynthVoice& v = *Active(*synth)[0];
        RenderMono(*synth, 20000);
        ASSERT_EQ(v.playingPreset, 0) << mode;
        EXPECT_GE(v.sourceSamplePosition, 1000.0);
        EXPECT_LT(v.sourceSamplePosition, 2001.0);
        SynthNoteOff(*synth, 0, 60);
        RenderMono(*synth, 4000);
        if (mode == 1)
            EXPECT_EQ(v.playingPreset, 0) << "continuous loop keeps looping in release";
        else
            EXPECT_EQ(v.playingPreset, -1) << "loop until release plays on to the end";
    }
}

TEST(SoundFontSynth, FilterBypassedAtOrAboveCutoffLimit)
{
    struct Case {
        int fc;
        bool active;
    };
    // At 44100 Hz a cutoff of 13500 cents skips the filter, while 13000 and 8000 switch it on.
    for (Case c : {Case{13500, false}, Case{13000, true}, Case{8000, true}}) {
        auto synth = Load(SimpleBank(1000, {}, {G(8, c.fc)}));
        SynthNoteOn(*synth, 0, 60, 1.0f);
        EXPECT_EQ(Active(*synth)[0]->lowpass.active, c.active) << c.fc;
    }
    // Unfiltered output equals the sample times the gain.
    auto synth = Load(SimpleBank(1000, {}, {G(8, 13500)}));
    SynthNoteOn(*synth, 0, 60, 1.0f);
    auto out = RenderMono(*synth, 64);
    EXPECT_NEAR(out[10], 0.5f, 1e-3);
    // A low cutoff at the output rate bypasses too: 0.499 of the rate.
    synth = Load(SimpleBank(1000, {}, {G(8, 13000)}));
    // 13000 cents is 8.176 x 2^(13000/1200), about 14900 Hz, which is above 0.499 x 20000 = 9980
    // Hz.
    SynthSetOutput(*synth, SynthOutputMono, 20000, 0);
    SynthNoteOn(*synth, 0, 60, 1.0f);
    EXPECT_FALSE(Active(*synth)[0]->lowpass.active);
}

TEST(SoundFontSynth, OutputModesPlaceChannels)
{
    auto synth = Load(SimpleBank(1000, {}, {G(17, 500)})); // hard right
    SynthSetOutput(*synth, SynthOutputStereoInterleaved, 44100, 0);
    SynthNoteOn(*synth, 0, 60, 1.0f);
    std::vector<float> inter(128, 0.0f);
    // Interleaved stereo puts left at even indices and right at odd ones, so with hard right pan,
    // frame 10 gives 0 at index 20 and 0.5 at index 21.
    SynthRenderFloat(*synth, inter.data(), 64, false);
    EXPECT_NEAR(inter[20], 0.0f, 1e-6);
    EXPECT_NEAR(inter[21], 0.5f, 1e-3);

    // Planar output writes all 64 left values first and the right ones from index 64. The same
    // voice keeps sounding across both renders.
    SynthSetOutput(*synth, SynthOutputStereoPlanar, 44100, 0);
    std::vector<float> planar(128, 0.0f);
    SynthRenderFloat(*synth, planar.data(), 64, false);
    EXPECT_NEAR(planar[10], 0.0f, 1e-6);
    EXPECT_NEAR(planar[64 + 10], 0.5f, 1e-3);
}

namespace {

// Fundamental by the autocorrelation peak, refined between lags.
double EstimatePitch(const std::vector<float>& x, double rate)
{
    auto corr = [&](int lag) {
        double sum = 0;
        for (size_t i = 0; i + size_t(lag) < x.size(); ++i)
            sum += double(x[i]) * x[i + size_t(lag)];
        return sum;
    };
    int bestLag = 0;
    double best = -1e300;
    // Lags from rate/2000 to rate/50 cover 2000 Hz down to 50 Hz, which is 22 to 882 frames at
    // 44100.
    for (int lag = int(rate / 2000); lag <= int(rate / 50); ++lag)
        if (double c = corr(lag); c > best) {
            best = c;
            bestLag = lag;
        }
    double l = corr(bestLag - 1), r = corr(bestLag + 1);
    // A parabola through the peak and its two neighbours places the peak between whole lags.
    double shift = 0.5 * (l - r) / (l - 2 * best + r);
    return rate / (bestLag + shift);
}

} // namespace

TEST(SoundFontSynth, ShippedPianoPlaysAtConcertPitch)
{
    auto bytes = LoadResource(kResourcePianoBank);
    ASSERT_FALSE(bytes.empty());
    auto synth = LoadSoundFontMemory(bytes.data(), bytes.size());
    ASSERT_NE(synth, nullptr);
    SynthSetMaxVoices(*synth, 8);
    double pitch[2] = {};
    for (int k = 0; k < 2; ++k) {
        const int key = k == 0 ? 57 : 69;
        for (SynthVoice& v : synth->voices)
            v.playingPreset = -1;
        SynthNoteOn(*synth, 0, key, 0.8f);
        // The first 4096 frames are thrown away and only the next 4096 are measured. Keys 57 and
        // 69 should sound at 220 and 440 Hz, and 2% is about 34 cents.
        RenderMono(*synth, 4096); // past the hammer noise
        pitch[k] = EstimatePitch(RenderMono(*synth, 4096), 44100);
    }
    // The bank's samples sit a little sharp (a reference synthesizer measures
    // 223.3 and 444.4 Hz the same way): within 35 cents, and an octave apart.
    EXPECT_NEAR(pitch[0], 220.0, 220.0 * 0.02);
    EXPECT_NEAR(pitch[1], 440.0, 440.0 * 0.02);
    EXPECT_NEAR(pitch[1] / pitch[0], 2.0, 0.01);
}

namespace {

double RmsDb(const std::vector<float>& x)
{
    double sum = 0;
    for (float v : x)
        sum += double(v) * v;
    // Mean power in decibels, so halving the amplitude lowers the result by 6.02 dB.
    return 10.0 * std::log10(sum / double(x.size()));
}

// Frequency from the upward zero crossings, interpolated between frames.
double ZeroCrossingHz(const std::vector<float>& x, double rate)
{
    double first = -1, last = -1;
    int count = 0;
    for (size_t i = 1; i < x.size(); ++i)
        if (x[i - 1] < 0 && x[i] >= 0) {
            // Places the upward crossing between frames i-1 and i by linear interpolation: values
            // -0.2 and 0.6 give i - 1 + 0.25.
            double t = double(i - 1) + x[i - 1] / (x[i - 1] - x[i]);
            if (first < 0)
                first = t;
            last = t;
            ++count;
        }
    // count crossings span count - 1 periods between the first and the last; fewer than two
    // crossings give 0.
    return count > 1 ? rate * (count - 1) / (last - first) : 0;
}

// A looping sine of 441 Hz (100 frames a period) at key 60, with extra
// instrument generators.
Bank SineBank(std::vector<Gen> instGens)
{
    Bank bank = SimpleBank(4400, {}, std::move(instGens));
    // 100 frames a period at 44100 Hz is 441 Hz, and 4400 frames hold exactly 44 periods, so the 0
    // to 4400 loop joins without a jump.
    bank.sampleData = PcmData(4400, [](uint32_t i) { return 0.5 * std::sin(2 * M_PI * i / 100.0); });
    bank.samples[0].loopStart = 0;
    bank.samples[0].loopEnd = 4400;
    // Continuous looping goes first in the zone's generators so the sine sounds for the whole
    // render.
    bank.instruments[0].zones[0].gens.insert(bank.instruments[0].zones[0].gens.begin(), G(54, 1));
    return bank;
}

} // namespace

TEST(SoundFontSynth, AttenuationIsFourTenthsOfTheCentibels)
{
    double level[2] = {};
    for (int k = 0; k < 2; ++k) {
        // 140 centibels would be 14 dB, but the measured drop is 0.4 x 14 = 5.6 dB.
        auto synth = Load(SineBank(k == 0 ? std::vector<Gen>{} : std::vector<Gen>{G(48, 140)}));
        ASSERT_NE(synth, nullptr);
        SynthNoteOn(*synth, 0, 60, 1.0f);
        level[k] = RmsDb(RenderMono(*synth, 4410));
    }
    EXPECT_NEAR(level[0] - level[1], 5.6, 0.5);
}

TEST(SoundFontSynth, VelocityFollowsTheDefaultConcaveModulator)
{
    // 40 log10(127 / velocity) dB below full velocity.
    const struct {
        int velocity;
        double belowDb;
    } cases[] = {{127, 0.0}, {64, 11.9}, {16, 36.0}, {1, 84.1}};
    // One voice is measured at a time. The expected drops follow 40 log10(127/v): 11.9 dB at 64,
    // 36.0 at 16 and 84.1 at 1.
    auto synth = Load(SineBank({}));
    ASSERT_NE(synth, nullptr);
    SynthNoteOn(*synth, 0, 60, 1.0f);
    const double full = RmsDb(RenderMono(*synth, 4410));
    for (const auto& c : cases) {
        for (SynthVoice& v : synth->voices)
            v.playingPreset = -1;
        SynthNoteOn(*synth, 0, 60, float(c.velocity) / 127.0f);
        EXPECT_NEAR(full - RmsDb(RenderMono(*synth, 4410)), c.belowDb, 0.3) << "velocity " << c.velocity;
    }
}

TEST(SoundFontSynth, VelocityLowersTheCutoffUnlessTheBankSaysOtherwise)
{
    // A 441 Hz sine under a 440 Hz low-pass: soft notes move the cutoff down
    // by up to 2400 cents and lose level; a bank modulator from velocity to
    // cutoff switches that off.
    Bank plain = SineBank({G(8, 6900)});
    Bank switchedOff = plain;
    // This zone modulator makes the loader report velocityToFilterFc as 0 instead of -2400.
    switchedOff.instruments[0].zones[0].mods = {Mod{0x0102, 8, 0, 0x0D02, 0}};
    for (int k = 0; k < 2; ++k) {
        auto synth = Load(k == 0 ? plain : switchedOff);
        ASSERT_NE(synth, nullptr);
        EXPECT_EQ(synth->presets[0].regions[0].velocityToFilterFc, k == 0 ? -2400 : 0);
        SynthNoteOn(*synth, 0, 60, 1.0f);
        const double loud = RmsDb(RenderMono(*synth, 4410));
        for (SynthVoice& v : synth->voices)
            v.playingPreset = -1;
        SynthNoteOn(*synth, 0, 60, 32.0f / 127.0f);
        const double soft = RmsDb(RenderMono(*synth, 4410));
        // 40 log10(127 / 32) = 23.9 dB comes from velocity gain alone. Under the 6900-cent (about
        // 440 Hz) cutoff, the plain bank must lose more than 6 dB beyond that, while the
        // switched-off bank stays within 0.3 dB of it.
        const double velocityOnly = 40.0 * std::log10(127.0 / 32.0);
        if (k == 0)
            EXPECT_GT(loud - soft, velocityOnly + 6.0);
        else
            EXPECT_NEAR(loud - soft, velocityOnly, 0.3);
    }
}

TEST(SoundFontSynth, ScaleTuningScalesOnlyTheKeyDistance)
{
    // Coarse tune +1 with scaleTuning 50: the root key sounds one semitone
    // above the sample, and each key above it adds 50 cents.
    auto synth = Load(SineBank({G(51, 1), G(56, 50)}));
    ASSERT_NE(synth, nullptr);
    for (int distance = 0; distance <= 4; ++distance) {
        for (SynthVoice& v : synth->voices)
            v.playingPreset = -1;
        SynthNoteOn(*synth, 0, 60 + distance, 1.0f);
        const double hz = ZeroCrossingHz(RenderMono(*synth, 44100), 44100);
        const double cents = 1200.0 * std::log2(hz / 441.0);
        // The coarse tune of +1 adds 100 cents and each key above 60 adds 50, so key 62 sounds 200
        // cents above 441 Hz, about 495 Hz.
        EXPECT_NEAR(cents, 100.0 + 50.0 * distance, 2.0) << "key distance " << distance;
    }
    // A drum-kit style scaleTuning 0 keeps its coarse tune on every key.
    auto flat = Load(SineBank({G(51, -2), G(56, 0)}));
    ASSERT_NE(flat, nullptr);
    for (int key : {40, 60, 90}) {
        for (SynthVoice& v : flat->voices)
            v.playingPreset = -1;
        SynthNoteOn(*flat, 0, key, 1.0f);
        const double hz = ZeroCrossingHz(RenderMono(*flat, 44100), 44100);
        // With scale tuning 0, keys 40, 60 and 90 all sound 200 cents below the sample's 441 Hz.
        EXPECT_NEAR(1200.0 * std::log2(hz / 441.0), -200.0, 2.0) << "key " << key;
    }
}
