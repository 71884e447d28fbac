// SoundFont synthesizer voices: note-on, note-off, envelopes, oscillators,
// filter and the render loop, plus the small operations around them.
//
// Index
//   [SECTION] Conversions
//   [SECTION] Envelopes
//   [SECTION] Note on and note off
//   [SECTION] Rendering
//   [SECTION] Synthesizer operations
//
// Note-on and render never allocate once the voice pool has a fixed size
// (SynthSetMaxVoices); only a synthesizer without a voice limit grows its
// pool from SynthNoteOn.

#include "audio/soundfont_synth.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

// ---------------------------------------------------------------------------
// [SECTION] Conversions
// ---------------------------------------------------------------------------

namespace {

// Release length used in place of a zero release time; 0.01 s at 44100 Hz is 441 frames.
constexpr float QuickReleaseSeconds = 0.01f;
// Frames per render block. Modulators, envelopes and filter coefficients are updated once per
// block, and the scratch buffer in RenderSynthVoice has this size.
constexpr int32_t BlockFrames = 64;
// Frame count of the sustain segment. It is the largest int32_t, so sustain lasts until a release
// replaces it.
constexpr int32_t SustainFrames = 2147483647;
// Frame count given to a finished envelope. When it runs out, AdvanceEnvelopeSegment lands in Done
// again.
constexpr int32_t DoneFrames = 134217727;
constexpr int32_t FilterBypassCents = 13500;

// Float to frame count without undefined behaviour: NaN and negatives give
// 0, huge values saturate.
int32_t ToFrames(double value)
{
    // The test is written negated so that NaN fails it and gives 0.
    if (!(value > 0))
        return 0;
    if (value >= 2147483647.0)
        return 2147483647;
    return int32_t(value);
}

// For example, -6 dB gives 10^-0.3 ≈ 0.501. Anything at or below -100 dB is silent, and so are
// -inf and NaN.
float DecibelsToGain(float db) { return db > -100.0f ? std::pow(10.0f, db * 0.05f) : 0.0f; }
// 8.176 Hz is MIDI key 0, so 6900 cents gives 8.176 × 2^5.75 ≈ 440 Hz.
double CentsToHertz(double cents) { return 8.176 * std::exp2(cents / 1200.0); }

float ScaledTimecentsToSeconds(float timecents)
{
    // -1200 timecents is 0.5 s; values below -10000 count as instant.
    return timecents < -10000.0f ? 0.0f : std::pow(2.0f, timecents / 1200.0f);
}

} // namespace

// SoundFont's default velocity modulator: 960 cB times the concave curve of
// the falling velocity, which is 40 log10(1 / velocity) dB, capped at 96 dB.
float SynthVelocityAttenuationDb(float velocity)
{
    // NaN, 0 and negative velocities all give the 96 dB cap.
    if (!(velocity > 0.0f))
        return 96.0f;
    // Velocity 0.5 gives -40 × log10(0.5) ≈ 12 dB of attenuation; velocity 1 gives 0 dB.
    return std::min(96.0f, -40.0f * std::log10(std::min(velocity, 1.0f)));
}

// SoundFont's default velocity to cutoff modulator: -2400 cents, linear in
// the falling velocity.
float SynthVelocityFilterCents(const SynthRegion& region, float velocity)
{
    // With the default -2400, velocity 0.25 lowers the cutoff by 1800 cents, and velocity 1 leaves
    // it unchanged.
    return float(region.velocityToFilterFc) * (1.0f - std::clamp(velocity, 0.0f, 1.0f));
}

// Root key plus the key distance scaled by scaleTuning; coarse and fine tune
// are added unscaled.
double SynthRegionPitchCents(const SynthRegion& region, int32_t key)
{
    // With keycenter 60 and key 62, keytrack 100 gives 6200 cents and keytrack 50 gives 6100.
    return region.pitchKeycenter * 100.0 + double(region.pitchKeytrack) * (key - region.pitchKeycenter) +
           region.transpose * 100.0 + region.tune;
}

// ---------------------------------------------------------------------------
// [SECTION] Envelopes
// ---------------------------------------------------------------------------

namespace {

bool IsAmplitude(const SynthVoiceEnvelope& e) { return e.flags & SynthEnvelope_Amplitude; }

void SetExponential(SynthVoiceEnvelope& e, bool on)
{
    // The cast back to uint8_t is needed because the bit operations promote to int.
    e.flags = uint8_t(on ? (e.flags | SynthEnvelope_Exponential) : (e.flags & ~SynthEnvelope_Exponential));
}

void EnterRelease(SynthVoiceEnvelope& e, float rate)
{
    // A release time of 0 falls back to QuickReleaseSeconds, so every release fades over at least
    // one frame.
    float seconds = e.parameters.release > 0 ? e.parameters.release : QuickReleaseSeconds;
    e.segment = SynthSegmentRelease;
    e.samplesUntilNextSegment = std::max(1, ToFrames(double(rate) * seconds));
    if (IsAmplitude(e)) {
        // Amplitude releases are exponential. Since exp(-9.226) ≈ 1e-4, the level falls by about
        // 80 dB over the release frames from whatever level it had.
        e.slope = std::exp(-9.226f / float(e.samplesUntilNextSegment));
        SetExponential(e, true);
    } else {
        // The modulation envelope falls linearly from its current level to 0 in the same number of
        // frames.
        e.slope = -e.level / float(e.samplesUntilNextSegment);
        SetExponential(e, false);
    }
}

void ReleaseVoice(SynthVoice& v, float rate)
{
    EnterRelease(v.ampEnv, rate);
    EnterRelease(v.modEnv, rate);
    // Loop mode 2 loops only until release. Making loopEnd equal to loopStart fails the loopStart
    // < loopEnd test in RenderSynthVoice, so playback runs on to the region's end.
    if (v.region && v.region->loopMode == 2)
        v.loopEnd = v.loopStart;
}

void QuickReleaseVoice(SynthVoice& v, float rate)
{
    // Zeroing the release times makes EnterRelease use the quick release. SynthReset recognises
    // voices already in a quick release by this zero.
    v.ampEnv.parameters.release = 0;
    v.modEnv.parameters.release = 0;
    EnterRelease(v.ampEnv, rate);
    EnterRelease(v.modEnv, rate);
}

} // namespace

// Leaves the segment activeSegment. Each case sets up the next segment and falls through when that
// segment has zero length, so one call can skip several empty segments. To start an envelope, pass
// SynthSegmentNone.
void AdvanceEnvelopeSegment(SynthVoiceEnvelope& e, uint8_t activeSegment, float rate)
{
    const SynthEnvelopeParams& p = e.parameters;
    // Only the decay and release of the amplitude envelope are exponential. Every other segment
    // set up here is linear or flat.
    SetExponential(e, false);
    switch (activeSegment) {
    case SynthSegmentNone:
        e.segment = SynthSegmentDelay;
        e.samplesUntilNextSegment = ToFrames(double(p.delay) * rate);
        if (e.samplesUntilNextSegment > 0) {
            e.level = 0;
            e.slope = 0;
            return;
        }
        [[fallthrough]];
    case SynthSegmentDelay: {
        e.segment = SynthSegmentAttack;
        double frames = double(p.attack) * rate;
        if (!IsAmplitude(e))
            frames *= (145.0 - e.midiVelocity) / 144.0;
        e.samplesUntilNextSegment = ToFrames(frames);
        if (e.samplesUntilNextSegment > 0) {
            e.level = 0;
            e.slope = 1.0f / float(e.samplesUntilNextSegment);
            return;
        }
        [[fallthrough]];
    }
    case SynthSegmentAttack:
        e.segment = SynthSegmentHold;
        e.samplesUntilNextSegment = ToFrames(double(p.hold) * rate);
        if (e.samplesUntilNextSegment > 0) {
            e.level = 1;
            e.slope = 0;
            return;
        }
        [[fallthrough]];
    case SynthSegmentHold:
        e.segment = SynthSegmentDecay;
        e.samplesUntilNextSegment = ToFrames(double(p.decay) * rate);
        if (e.samplesUntilNextSegment > 0) {
            e.level = 1;
            if (IsAmplitude(e)) {
                // Decay is the time to fall to silence; it stops at the sustain level.
                float slopeLog = -9.226f / float(e.samplesUntilNextSegment);
                e.slope = std::exp(slopeLog);
                SetExponential(e, true);
                // Decay over 44100 frames gives slopeLog ≈ -2.09e-4. Sustain 0.5 then needs
                // ln(0.5)/slopeLog ≈ 3313 frames to reach the sustain level. With sustain 0, the
                // full decay time runs.
                if (p.sustain > 0)
                    e.samplesUntilNextSegment = ToFrames(std::log(double(p.sustain)) / slopeLog);
            } else {
                e.slope = -1.0f / float(e.samplesUntilNextSegment);
                // A linear slope of -1/N reaches the sustain level after (1 - sustain) of the N
                // decay frames.
                e.samplesUntilNextSegment = ToFrames((1.0 - p.sustain) * p.decay * rate);
            }
            return;
        }
        [[fallthrough]];
    case SynthSegmentDecay:
        e.segment = SynthSegmentSustain;
        e.level = p.sustain;
        e.slope = 0;
        e.samplesUntilNextSegment = SustainFrames;
        return;
    case SynthSegmentSustain:
        // Reached only when the sustain count of SustainFrames runs out.
        EnterRelease(e, rate);
        return;
    // Release and Done both end here. The envelope rests at level 0, and Done makes
    // RenderSynthVoice free the voice.
    default:
        e.segment = SynthSegmentDone;
        e.level = 0;
        e.slope = 0;
        e.samplesUntilNextSegment = DoneFrames;
        return;
    }
}

namespace {

void StartEnvelope(SynthVoiceEnvelope& e, const SynthEnvelopeParams& params, int32_t key, int32_t midiVelocity,
                   bool amplitude, float rate)
{
    e.parameters = params;
    // Key scaling: hold and decay are still in timecents here and become seconds after (60 - key)
    // × the scaling is added. For example, key 72 with keynumToDecay 100 subtracts 1200 timecents,
    // which halves the decay.
    if (params.keynumToHold != 0)
        e.parameters.hold = ScaledTimecentsToSeconds(params.hold + float(60 - key) * params.keynumToHold);
    if (params.keynumToDecay != 0)
        e.parameters.decay = ScaledTimecentsToSeconds(params.decay + float(60 - key) * params.keynumToDecay);
    // Clamped so that the attack scaling in AdvanceEnvelopeSegment stays within 0..127.
    e.midiVelocity = uint16_t(std::clamp(midiVelocity, 0, 127));
    // Replacing the flags clears any exponential bit left from the voice's previous note.
    e.flags = amplitude ? SynthEnvelope_Amplitude : SynthEnvelope_None;
    e.level = 0;
    e.slope = 0;
    AdvanceEnvelopeSegment(e, SynthSegmentNone, rate);
}

// Advances a whole block in one step: an exponential level is multiplied by slope^frames, and a
// linear one gains slope × frames. Segment changes are seen only at block boundaries.
void AdvanceEnvelopeBlock(SynthVoiceEnvelope& e, int32_t frames, float rate)
{
    if (e.slope != 0) {
        if (e.flags & SynthEnvelope_Exponential)
            e.level *= std::pow(e.slope, float(frames));
        else
            e.level += e.slope * float(frames);
    }
    e.samplesUntilNextSegment -= frames;
    if (e.samplesUntilNextSegment <= 0)
        AdvanceEnvelopeSegment(e, e.segment, rate);
}

// ---------------------------------------------------------------------------
// [SECTION] Note on and note off
// ---------------------------------------------------------------------------

void SetupLowpass(SynthVoiceLowpass& f, double cutoffFraction)
{
    // tan grows without bound near Nyquist, so from 0.499 of the rate up the filter is switched
    // off instead.
    f.active = cutoffFraction < 0.499;
    if (!f.active)
        return;
    // Bilinear-transform low-pass with the cutoff prewarped by tan. At fraction 0.25 with qInv 1,
    // k = 1, giving a0 = 1/3, a1 = 2/3, b1 = 0 and b2 = 1/3, with DC gain (4/3)/(4/3) = 1.
    double k = std::tan(M_PI * cutoffFraction);
    double kk = k * k;
    double norm = 1.0 / (1.0 + k * f.qInv + kk);
    f.a0 = kk * norm;
    f.a1 = 2.0 * f.a0;
    f.b1 = 2.0 * (kk - 1.0) * norm;
    f.b2 = (1.0 - k * f.qInv + kk) * norm;
}

void StartLfo(SynthVoiceLfo& lfo, float delaySeconds, int32_t freqCents, float rate)
{
    lfo.samplesUntil = ToFrames(double(rate) * delaySeconds);
    lfo.level = 0;
    // The triangle moves 4 units per cycle (0, 1, 0, -1, 0), so a step of 4 × f / rate per frame
    // gives f cycles a second. 0 cents gives 8.176 Hz.
    lfo.delta = float(4.0 * CentsToHertz(freqCents) / rate);
}

void StartVoice(SoundFontSynth& synth, SynthVoice& v, const SynthRegion& region, int32_t presetIndex, int32_t key,
                float velocity, int32_t midiVelocity, uint32_t playIndex)
{
    const float rate = synth.outputSampleRate;
    v.playingPreset = presetIndex;
    v.playingKey = key;
    // The channel is left at -1 here; SynthNoteOn applies the active channel after StartVoice.
    v.playingChannel = -1;
    v.sustained = 0;
    v.region = &region;
    v.playIndex = playIndex;

    // Gain in dB, combining synthesizer gain, region attenuation and velocity attenuation.
    // RenderSynthVoice converts it to linear.
    v.noteGainDb = synth.globalGainDb - region.attenuation - SynthVelocityAttenuationDb(velocity);

    const double center = region.pitchKeycenter;
    v.pitchInputTimecents = SynthRegionPitchCents(region, key);
    // Together with pitchInputTimecents, this gives a step of 2^((cents - keycenter × 100)/1200) ×
    // sampleRate / outputRate. At the root key, a 22050 Hz sample played at 44100 Hz advances 0.5
    // source samples per frame.
    v.pitchOutputFactor = region.sampleRate / (double(rate) * std::pow(2.0, center * 100.0 / 1200.0));
    // Equal-power pan over pan -0.5..0.5: pan 0 gives 0.707 on each side, and -0.5 gives 1 left
    // and 0 right.
    v.panFactorLeft = std::sqrt(std::max(0.0f, 0.5f - region.pan));
    v.panFactorRight = std::sqrt(std::max(0.0f, 0.5f + region.pan));

    v.sourceSamplePosition = region.offset;
    // A loop is used only when the region asks for one and its bounds are in order.
    bool loop = region.loopMode != 0 && region.loopStart < region.loopEnd;
    v.loopStart = loop ? region.loopStart : 0;
    v.loopEnd = loop ? region.loopEnd : 0;

    StartEnvelope(v.ampEnv, region.ampEnv, key, midiVelocity, true, rate);
    StartEnvelope(v.modEnv, region.modEnv, key, midiVelocity, false, rate);

    // Clears the filter history left by the voice's previous note before qInv is set.
    v.lowpass = SynthVoiceLowpass{};
    // initialFilterQ is in centibels: 200 (20 dB) gives qInv 0.1, and 0 gives 1.
    v.lowpass.qInv = 1.0 / std::pow(10.0, (region.initialFilterQ / 10.0) / 20.0);
    v.filterFc = float(region.initialFilterFc) + SynthVelocityFilterCents(region, velocity);
    // 13500 cents is the "no filter" value of SoundFont banks: bypass from there up.
    if (v.filterFc < float(FilterBypassCents))
        SetupLowpass(v.lowpass, CentsToHertz(v.filterFc) / rate);

    StartLfo(v.modLfo, region.delayModLfo, region.freqModLfo, rate);
    StartLfo(v.vibLfo, region.delayVibLfo, region.freqVibLfo, rate);
}

// The releasing voice furthest into its release, or null.
SynthVoice* FindStealableVoice(SoundFontSynth& synth)
{
    SynthVoice* best = nullptr;
    int64_t bestProgress = 0;
    for (SynthVoice& v : synth.voices) {
        if (v.playingPreset == -1 || v.ampEnv.segment != SynthSegmentRelease)
            continue;
        float release = v.ampEnv.parameters.release > 0 ? v.ampEnv.parameters.release : QuickReleaseSeconds;
        // Progress is the number of frames already spent in release: the full release length, with
        // the same quick-release fallback as EnterRelease, minus what remains. It is held in 64
        // bits so the subtraction cannot overflow.
        int64_t progress = int64_t(ToFrames(double(synth.outputSampleRate) * release)) - v.ampEnv.samplesUntilNextSegment;
        // When two voices have equal progress, the one earlier in the pool wins.
        if (!best || progress > bestProgress) {
            best = &v;
            bestProgress = progress;
        }
    }
    return best;
}

} // namespace

bool SynthNoteOn(SoundFontSynth& synth, int32_t presetIndex, int32_t key, float velocity)
{
    // Unknown preset indices are ignored and count as success; false is returned only when the
    // pool fails to grow.
    if (presetIndex < 0 || presetIndex >= synth.presetCount || size_t(presetIndex) >= synth.presets.size())
        return true;
    if (std::isnan(velocity))
        return true;
    // A velocity of 0 or less is treated as a note-off, as in MIDI.
    if (velocity <= 0) {
        SynthNoteOff(synth, presetIndex, key);
        return true;
    }
    velocity = std::min(velocity, 1.0f);
    // One playIndex covers every region this call starts, so SynthNoteOff releases all layers of
    // the note together.
    const uint32_t playIndex = synth.playCounter++;
    // 1.0 maps to 127 and 0.5 to 63 (truncated); region velocity ranges are tested against this
    // value.
    const int32_t midiVelocity = int32_t(velocity * 127.0f);
    const SynthPreset& preset = synth.presets[size_t(presetIndex)];

    for (const SynthRegion& region : preset.regions) {
        if (key < region.loKey || key > region.hiKey || midiVelocity < region.loVel || midiVelocity > region.hiVel)
            continue;
        SynthVoice* voice = nullptr;
        // The search stops at the first free voice unless the region has an exclusive class. In
        // that case the whole pool is scanned, and sounding voices of the same preset and class
        // get a quick release.
        for (SynthVoice& v : synth.voices) {
            if (v.playingPreset == -1) {
                if (!voice)
                    voice = &v;
                if (region.exclusiveClass == 0)
                    break;
            } else if (region.exclusiveClass != 0 && v.playingPreset == presetIndex &&
                       v.region->exclusiveClass == region.exclusiveClass) {
                QuickReleaseVoice(v, synth.outputSampleRate);
            }
        }
        if (!voice) {
            // With a fixed pool, the voice furthest into its release is reused. If no voice is
            // releasing, this region is dropped while the call still returns true.
            if (synth.voiceLimit != 0) {
                voice = FindStealableVoice(synth);
                if (!voice)
                    continue;
                voice->playingPreset = -1;
            } else {
                // The pool grows by four voices. Because resize can move the pool, the voice
                // pointer is taken only after it.
                try {
                    size_t old = synth.voices.size();
                    synth.voices.resize(old + 4);
                    synth.voiceCount = int32_t(synth.voices.size());
                    voice = &synth.voices[old];
                } catch (const std::bad_alloc&) {
                    return false;
                }
            }
        }
        StartVoice(synth, *voice, region, presetIndex, key, velocity, midiVelocity, playIndex);
        if (synth.activeChannel >= 0 && size_t(synth.activeChannel) < synth.channels.size())
            SynthApplyChannelToVoice(synth, *voice, synth.activeChannel);
    }
    return true;
}

void SynthNoteOff(SoundFontSynth& synth, int32_t presetIndex, int32_t key)
{
    // Finds the earliest-started voice still sounding for this preset and key, then releases every
    // voice sharing its playIndex. Two note-ons of one key therefore need two note-offs, which
    // release them in start order.
    SynthVoice* oldest = nullptr;
    for (SynthVoice& v : synth.voices) {
        // A segment of Release or above means the voice is already releasing or done, so it is
        // skipped.
        if (v.playingPreset != presetIndex || v.playingKey != key || v.ampEnv.segment >= SynthSegmentRelease)
            continue;
        if (!oldest || v.playIndex < oldest->playIndex)
            oldest = &v;
    }
    if (!oldest)
        return;
    const uint32_t playIndex = oldest->playIndex;
    for (SynthVoice& v : synth.voices) {
        if (v.playingPreset != presetIndex || v.playingKey != key || v.playIndex != playIndex ||
            v.ampEnv.segment >= SynthSegmentRelease)
            continue;
        ReleaseVoice(v, synth.outputSampleRate);
    }
}

// ---------------------------------------------------------------------------
// [SECTION] Rendering
// ---------------------------------------------------------------------------

namespace {

void AdvanceLfo(SynthVoiceLfo& lfo, int32_t frames)
{
    // While the delay lasts the level stays put; the block that ends the delay advances in full.
    if (lfo.samplesUntil > frames) {
        lfo.samplesUntil -= frames;
        return;
    }
    lfo.level += float(frames) * lfo.delta;
    // Reflects at ±1: for example, a level of 1.2 becomes 0.8 and the direction flips.
    if (lfo.level > 1.0f) {
        lfo.level = 2.0f - lfo.level;
        lfo.delta = -lfo.delta;
    } else if (lfo.level < -1.0f) {
        lfo.level = -2.0f - lfo.level;
        lfo.delta = -lfo.delta;
    }
}

} // namespace

namespace {

// Positions in 32.32 fixed point: the read position advances by an integer
// add per frame instead of a dependent floating-point add.
constexpr double FixedOne = 4294967296.0;
// Ratios past this are nonsense from a broken bank; they also keep 64 frames
// of advance well inside 64 bits.
constexpr double MaxPitchRatio = 1048576.0;
// Sample arrays of 2^31 samples or more are not played, which keeps end << 32 below 2^63.
constexpr uint64_t MaxRenderSamples = uint64_t(1) << 31;

// Per-call view of the sample array and the loop in 32.32 fixed point, built by RenderSynthVoice
// and read by InterpolateBlock.
struct SampleCursor {
    const float* samples;
    uint64_t sampleCount;
    uint64_t endFixed;   // the region's end
    bool loop;
    uint32_t loopStart, loopEnd;
    uint64_t loopWrapAt; // (loopEnd + 1) in fixed point
    // Subtracting this maps loopEnd + 1 to loopStart. With loopStart 100 and loopEnd 199 the
    // length is 100, so position 200.25 becomes 100.25.
    uint64_t loopLength; // (loopEnd - loopStart + 1) in fixed point
};

// Pass 1: interpolated samples of one block into tmp; returns the frames
// made (fewer when the region's end is reached).
int32_t InterpolateBlock(const SampleCursor& c, uint64_t& pos, uint64_t step, float* tmp, int32_t block)
{
    const float* s = c.samples;
    constexpr float FracScale = float(1.0 / FixedOne);
    // Fast path: the whole block stays before the loop end, the array's last
    // sample and the region's end.
    const uint64_t last = pos + step * uint64_t(block - 1);
    const uint64_t lastIndex = last >> 32;
    // Only the block's last frame is tested: positions only rise within the block, so every
    // earlier frame passes too.
    if (last < c.endFixed && lastIndex + 1 < c.sampleCount && (!c.loop || lastIndex < c.loopEnd)) {
        for (int32_t f = 0; f < block; ++f) {
            const uint64_t i = pos >> 32;
            const float a = float(uint32_t(pos)) * FracScale;
            const float v = s[i];
            tmp[f] = v + (s[i + 1] - v) * a;
            pos += step;
        }
        if (c.loop && pos >= c.loopWrapAt)
            pos -= c.loopLength;
        return block;
    }
    int32_t f = 0;
    for (; f < block && pos < c.endFixed; ++f) {
        const uint64_t i = pos >> 32;
        // On the loop's last sample the interpolation partner is loopStart, so the step across the
        // loop join is interpolated too. A partner past the array reads as 0.
        const uint64_t partner = (c.loop && i >= c.loopEnd) ? c.loopStart : i + 1;
        const float a = float(uint32_t(pos)) * FracScale;
        const float v = s[i];
        const float next = partner < c.sampleCount ? s[partner] : 0.0f;
        tmp[f] = v + (next - v) * a;
        pos += step;
        if (c.loop && pos >= c.loopWrapAt)
            pos -= c.loopLength;
    }
    return f;
}

// Pass 2: the low-pass in place, in double. Two frames per step: y[n+1] is
// written in terms of y[n-1] and y[n-2], so the two outputs do not wait on
// each other.
void FilterBlock(SynthVoiceLowpass& lp, float* tmp, int32_t frames)
{
    const double a0 = lp.a0, a1 = lp.a1, b1 = lp.b1, b2 = lp.b2;
    // From y[n] = f[n] - b1 y[n-1] - b2 y[n-2], substituting y[n] into y[n+1] gives y[n+1] =
    // f[n+1] - b1 f[n] + (b1² - b2) y[n-1] + b1 b2 y[n-2]; these are c1 and c2.
    const double c1 = b1 * b1 - b2, c2 = b1 * b2;
    double x1 = lp.x1, x2 = lp.x2, y1 = lp.y1, y2 = lp.y2;
    int32_t f = 0;
    for (; f + 1 < frames; f += 2) {
        const double xa = tmp[f], xb = tmp[f + 1];
        const double fa = a0 * xa + a1 * x1 + a0 * x2; // feed-forward of frame f
        const double fb = a0 * xb + a1 * xa + a0 * x1; // and of frame f + 1
        const double ya = (fa - b2 * y2) - b1 * y1;
        const double yb = (fb - b1 * fa + c2 * y2) + c1 * y1;
        tmp[f] = float(ya);
        tmp[f + 1] = float(yb);
        x2 = xa;
        x1 = xb;
        y2 = ya;
        y1 = yb;
    }
    // With an odd frame count, the last frame uses the direct recurrence.
    if (f < frames) {
        const double x = tmp[f];
        const double y = a0 * x + a1 * x1 + a0 * x2 - b1 * y1 - b2 * y2;
        tmp[f] = float(y);
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
    }
    // The history is saved so that the next block continues the filter without a jump.
    lp.x1 = x1;
    lp.x2 = x2;
    lp.y1 = y1;
    lp.y2 = y2;
}

// Pass 3: the block mixed into the output.
void MixBlock(float* output, int32_t frameCount, int32_t done, int32_t mode, const float* tmp, int32_t frames,
              float gain, float gainLeft, float gainRight)
{
    switch (mode) {
    case SynthOutputStereoInterleaved: {
        float* out = output + size_t(done) * 2;
        for (int32_t f = 0; f < frames; ++f) {
            out[2 * f] += gainLeft * tmp[f];
            out[2 * f + 1] += gainRight * tmp[f];
        }
        break;
    }
    case SynthOutputStereoPlanar: {
        float* left = output + done;
        // In planar mode, output holds 2 × frameCount floats, and the right plane starts
        // frameCount floats after the left.
        float* right = output + frameCount + done;
        for (int32_t f = 0; f < frames; ++f) {
            left[f] += gainLeft * tmp[f];
            right[f] += gainRight * tmp[f];
        }
        break;
    }
    default: {
        // Mono ignores the pan factors and uses the plain gain.
        float* out = output + done;
        for (int32_t f = 0; f < frames; ++f)
            out[f] += gain * tmp[f];
        break;
    }
    }
}

} // namespace

void RenderSynthVoice(SoundFontSynth& synth, SynthVoice& voice, float* output, int32_t frameCount)
{
    if (voice.playingPreset == -1 || !voice.region || !synth.samples || frameCount <= 0)
        return;
    const SynthRegion& region = *voice.region;
    const uint64_t sampleCount = synth.samples->size();
    const float rate = synth.outputSampleRate;
    const int32_t mode = synth.outputMode;

    // These flags are decided once per call from the region. Parts that do not change are not
    // recomputed per block.
    const bool dynamicFilter = region.modLfoToFilterFc != 0 || region.modEnvToFilterFc != 0;
    const bool dynamicPitch = region.modLfoToPitch != 0 || region.vibLfoToPitch != 0 || region.modEnvToPitch != 0;
    const bool dynamicGain = region.modLfoToVolume != 0;
    const bool runModLfo = voice.modLfo.delta != 0 &&
                           (region.modLfoToPitch != 0 || region.modLfoToFilterFc != 0 || region.modLfoToVolume != 0);
    const bool runVibLfo = voice.vibLfo.delta != 0 && region.vibLfoToPitch != 0;
    const bool runModEnv = region.modEnvToPitch != 0 || region.modEnvToFilterFc != 0;

    double pitchRatio = std::pow(2.0, voice.pitchInputTimecents / 1200.0) * voice.pitchOutputFactor;
    float noteGain = DecibelsToGain(voice.noteGainDb);

    // Addresses are clamped by the loader; clamp again so that a region from
    // anywhere can never index past the array.
    const uint64_t end = std::min<uint64_t>(region.end, sampleCount);
    SampleCursor cursor{};
    cursor.samples = synth.samples->data();
    cursor.sampleCount = sampleCount;
    cursor.endFixed = end << 32;
    cursor.loopStart = voice.loopStart;
    cursor.loopEnd = voice.loopEnd;
    // The loop is used only when it lies within the array; otherwise the voice plays without
    // looping.
    cursor.loop = voice.loopStart < voice.loopEnd && voice.loopEnd <= sampleCount;
    cursor.loopWrapAt = (uint64_t(voice.loopEnd) + 1) << 32;
    cursor.loopLength = (uint64_t(voice.loopEnd) - voice.loopStart + 1) << 32;

    // A start position that is negative, NaN, or at or past the end finishes the voice without
    // writing anything.
    bool finished = sampleCount >= MaxRenderSamples || !(voice.sourceSamplePosition >= 0) ||
                    !(voice.sourceSamplePosition < double(end));
    uint64_t pos = finished ? 0 : uint64_t(voice.sourceSamplePosition * FixedOne);
    SynthVoiceLowpass& filter = voice.lowpass;
    float tmp[BlockFrames];

    int32_t done = 0;
    while (!finished && done < frameCount) {
        const int32_t block = std::min(BlockFrames, frameCount - done);
        if (dynamicFilter) {
            double fc = voice.filterFc + voice.modLfo.level * region.modLfoToFilterFc +
                        voice.modEnv.level * region.modEnvToFilterFc;
            double fraction = CentsToHertz(fc) / rate;
            if (fc >= FilterBypassCents || !(fraction < 0.499))
                filter.active = false;
            else
                SetupLowpass(filter, fraction);
        }
        if (dynamicPitch) {
            double cents = voice.pitchInputTimecents + voice.modLfo.level * region.modLfoToPitch +
                           voice.vibLfo.level * region.vibLfoToPitch + voice.modEnv.level * region.modEnvToPitch;
            pitchRatio = std::pow(2.0, cents / 1200.0) * voice.pitchOutputFactor;
        }
        // modLfoToVolume is in centibels; the factor 0.1 converts it to dB.
        if (dynamicGain)
            noteGain = DecibelsToGain(voice.noteGainDb + voice.modLfo.level * region.modLfoToVolume * 0.1f);
        // A broken sample rate or key centre can make the ratio 0, NaN or
        // huge: such a voice would sit on one sample or never reach an index,
        // so it ends at once.
        if (!(pitchRatio > 0 && pitchRatio < MaxPitchRatio)) {
            finished = true;
            break;
        }

        // Gain is read before the envelope advances, so each block uses the level at its start.
        const float gain = noteGain * voice.ampEnv.level;
        AdvanceEnvelopeBlock(voice.ampEnv, block, rate);
        if (runModEnv)
            AdvanceEnvelopeBlock(voice.modEnv, block, rate);
        if (runModLfo)
            AdvanceLfo(voice.modLfo, block);
        if (runVibLfo)
            AdvanceLfo(voice.vibLfo, block);

        // The step stays fixed for the block; a ratio of 0.5 gives 2^31.
        const uint64_t step = uint64_t(pitchRatio * FixedOne);
        const int32_t made = InterpolateBlock(cursor, pos, step, tmp, block);
        if (filter.active)
            FilterBlock(filter, tmp, made);
        MixBlock(output, frameCount, done, mode, tmp, made, gain, gain * voice.panFactorLeft,
                 gain * voice.panFactorRight);
        // The whole block is counted even when fewer frames were made. After the region's end, the
        // finished test below stops the loop.
        done += block;
        if (pos >= cursor.endFixed || voice.ampEnv.segment == SynthSegmentDone)
            finished = true;
    }
    // The position is stored back as a double so the next call resumes from it.
    voice.sourceSamplePosition = double(pos >> 32) + double(uint32_t(pos)) / FixedOne;
    // Finished voices return to the pool here; apart from this, voices in this file are freed only
    // when SynthNoteOn steals them.
    if (finished)
        voice.playingPreset = -1;
}

// ---------------------------------------------------------------------------
// [SECTION] Synthesizer operations
// ---------------------------------------------------------------------------

void DestroySoundFontSynth(SoundFontSynth* synth)
{
    // Deleting null does nothing.
    delete synth;
}

void SynthSetOutput(SoundFontSynth& synth, int32_t outputMode, float sampleRate, float globalGainDb)
{
    synth.outputMode = outputMode;
    // Rates below 1 Hz and non-finite rates fall back to 44100 Hz.
    synth.outputSampleRate = (sampleRate >= 1.0f && std::isfinite(sampleRate)) ? sampleRate : 44100.0f;
    synth.globalGainDb = globalGainDb;
}

void SynthSetVolume(SoundFontSynth& synth, float gain)
{
    if (gain == 1.0f) {
        synth.globalGainDb = 0;
        return;
    }
    float inverse = 1.0f / gain;
    // Gain 0.5 gives -20 log10(2) ≈ -6.02 dB. Gain 0 gives -inf, which DecibelsToGain turns into
    // silence. Gains of 100000 and up cap at 100 dB.
    synth.globalGainDb = inverse <= 0.00001f ? 100.0f : -20.0f * std::log10(inverse);
}

bool SynthSetMaxVoices(SoundFontSynth& synth, int32_t count)
{
    try {
        // The pool never shrinks, and negative counts act as 0. When both the pool size and the
        // count are 0, the limit stays 0 and the pool may still grow.
        size_t size = std::max(synth.voices.size(), size_t(std::max(count, 0)));
        synth.voices.resize(size);
        synth.voiceCount = int32_t(size);
        synth.voiceLimit = int32_t(size);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

int32_t SynthGetPresetIndex(const SoundFontSynth& synth, int32_t bank, int32_t presetNumber)
{
    // Linear search in which the first match wins; -1 means no match.
    for (size_t i = 0; i < synth.presets.size(); ++i)
        if (synth.presets[i].bank == bank && synth.presets[i].presetNumber == presetNumber)
            return int32_t(i);
    return -1;
}

const char* SynthGetPresetName(const SoundFontSynth& synth, int32_t presetIndex)
{
    if (presetIndex < 0 || size_t(presetIndex) >= synth.presets.size())
        return nullptr;
    return synth.presets[size_t(presetIndex)].name;
}

void SynthAllNotesOff(SoundFontSynth& synth)
{
    // Only voices not yet releasing are released, so notes already released keep their own fade.
    for (SynthVoice& v : synth.voices)
        if (v.playingPreset != -1 && v.ampEnv.segment < SynthSegmentRelease)
            ReleaseVoice(v, synth.outputSampleRate);
}

void SynthReset(SoundFontSynth& synth)
{
    // Voices already in a quick release (release time 0) are left alone, so their fade is not
    // restarted.
    for (SynthVoice& v : synth.voices)
        if (v.playingPreset != -1 &&
            !(v.ampEnv.segment == SynthSegmentRelease && v.ampEnv.parameters.release == 0))
            QuickReleaseVoice(v, synth.outputSampleRate);
    synth.channels = {};
    synth.activeChannel = -1;
}

int32_t SynthActiveVoiceCount(const SoundFontSynth& synth)
{
    int32_t count = 0;
    // Adding the bool adds 1 for each busy voice.
    for (const SynthVoice& v : synth.voices)
        count += v.playingPreset != -1;
    return count;
}

void SynthRenderFloat(SoundFontSynth& synth, float* output, int32_t frameCount, bool mix)
{
    if (frameCount <= 0)
        return;
    if (!mix) {
        // Mono has one float per frame; both stereo layouts have two.
        size_t floats = size_t(frameCount) * (synth.outputMode == SynthOutputMono ? 1 : 2);
        std::memset(output, 0, floats * sizeof(float));
    }
    for (SynthVoice& v : synth.voices)
        if (v.playingPreset != -1)
            RenderSynthVoice(synth, v, output, frameCount);
}

void SynthReleaseVoice(SoundFontSynth& synth, SynthVoice& voice) { ReleaseVoice(voice, synth.outputSampleRate); }
void SynthQuickReleaseVoice(SoundFontSynth& synth, SynthVoice& voice)
{
    QuickReleaseVoice(voice, synth.outputSampleRate);
}

void SynthRenderShort(SoundFontSynth& synth, int16_t* output, int32_t frameCount, bool mix)
{
    const bool mono = synth.outputMode == SynthOutputMono;
    const int32_t channels = mono ? 1 : 2;
    // Chunks are sized so that frames × channels is 512, the size of buffer.
    const int32_t chunk = mono ? 512 : 256;
    float buffer[512];
    for (int32_t done = 0; done < frameCount; done += chunk) {
        const int32_t frames = std::min(chunk, frameCount - done);
        // Each chunk renders into a cleared float buffer. Mixing with the existing 16-bit data
        // happens in the conversion below.
        SynthRenderFloat(synth, buffer, frames, false);
        int16_t* out = output + size_t(done) * size_t(channels);
        for (int32_t i = 0; i < frames * channels; ++i) {
            // Full scale 1.0 maps to 32767; with mix, the existing sample is added before
            // saturation.
            float v = buffer[i] * 32767.0f + (mix ? float(out[i]) : 0.0f);
            // v == v is false only for NaN, which becomes 0.
            out[i] = int16_t(v >= 32767.0f ? 32767 : v <= -32768.0f ? -32768 : v == v ? int32_t(v) : 0);
        }
    }
}

std::unique_ptr<SoundFontSynth> SynthCopy(const SoundFontSynth& synth)
{
    try {
        auto copy = std::make_unique<SoundFontSynth>();
        // The presets, regions included, are copied, so voices of the copy point into its own
        // regions; only the sample data is shared.
        copy->presets = synth.presets;
        copy->samples = synth.samples; // shared, counted by the shared pointer
        copy->presetCount = synth.presetCount;
        // Voices, channels, voiceLimit and playCounter keep their defaults, so the copy's pool
        // grows on demand.
        copy->outputMode = synth.outputMode;
        copy->outputSampleRate = synth.outputSampleRate;
        copy->globalGainDb = synth.globalGainDb;
        return copy;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

const char* SynthGetPresetNameByNumber(const SoundFontSynth& synth, int32_t bank, int32_t presetNumber)
{
    // An unknown bank or preset gives index -1, for which SynthGetPresetName returns null.
    return SynthGetPresetName(synth, SynthGetPresetIndex(synth, bank, presetNumber));
}

bool SynthBankNoteOn(SoundFontSynth& synth, int32_t bank, int32_t presetNumber, int32_t key, float velocity)
{
    int32_t index = SynthGetPresetIndex(synth, bank, presetNumber);
    // Returns false when no preset matches or when SynthNoteOn cannot grow the pool.
    return index >= 0 && SynthNoteOn(synth, index, key, velocity);
}

bool SynthBankNoteOff(SoundFontSynth& synth, int32_t bank, int32_t presetNumber, int32_t key)
{
    int32_t index = SynthGetPresetIndex(synth, bank, presetNumber);
    // Returns false only when no preset matches; releasing nothing still returns true.
    if (index < 0)
        return false;
    SynthNoteOff(synth, index, key);
    return true;
}
