// Per-MIDI-channel operations of the synthesizer: preset selection, pan,
// volume, pitch wheel and range, tuning, sustain pedal, channel notes and
// MIDI control changes. The piano does not use them; they make the
// synthesizer usable as a general SoundFont player.

#include <algorithm>
#include <cmath>
#include <new>

#include "audio/soundfont_synth.h"

namespace {

constexpr int32_t MaxChannels = 16 * 64; // far more than MIDI has; bounds the table

// Returns the channel, growing the table on demand so any index from 0 to MaxChannels-1 is valid
// afterwards; a failed allocation gives nullptr instead of throwing. Growing the vector can move
// its elements, so a pointer from one call must not be held across a call that may grow the table
// to a higher index.
SynthChannel* ChannelFor(SoundFontSynth& synth, int32_t channel)
{
    if (channel < 0 || channel >= MaxChannels)
        return nullptr;
    try {
        if (size_t(channel) >= synth.channels.size()) {
            size_t old = synth.channels.size();
            // New entries keep SynthChannel's defaults except every index with i % 16 == 9. For
            // example, channel 25 on an empty table makes 26 entries, and both 9 and 25 get preset
            // 0 of bank 128, or index 0 if that preset is missing.
            synth.channels.resize(size_t(channel) + 1);
            // Channel 10 of MIDI (index 9) plays drums from bank 128.
            for (size_t i = old; i < synth.channels.size(); ++i)
                if (i % 16 == 9)
                    synth.channels[i].presetIndex = std::max(0, SynthGetPresetIndex(synth, 128, 0));
        }
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return &synth.channels[size_t(channel)];
}

// A lookup that never grows the table, so getters and note-offs on a channel that was never set
// neither allocate nor fail.
const SynthChannel* FindChannel(const SoundFontSynth& synth, int32_t channel)
{
    if (channel < 0 || size_t(channel) >= synth.channels.size())
        return nullptr;
    return &synth.channels[size_t(channel)];
}

// Semitones of shift: the wheel maps 0..16383 linearly onto -pitchRange..+pitchRange, and tuning
// is added. With range 2, wheel 16383 gives +2 and wheel 0 gives -2. The formula would give about
// +0.0001 at 8192, so the centre is returned exactly.
float PitchShift(const SynthChannel& c)
{
    if (c.pitchWheel == 8192)
        return c.tuning;
    return c.pitchWheel / 16383.0f * c.pitchRange * 2.0f - c.pitchRange + c.tuning;
}

// Pan runs from -0.5 (left) to +0.5 (right). Between those limits the factors are equal-power, so
// their squares always sum to 1; at pan 0 both are about 0.707.
void SetPanFactors(SynthVoice& v, float pan)
{
    if (pan <= -0.5f) {
        v.panFactorLeft = 1.0f;
        v.panFactorRight = 0.0f;
    } else if (pan >= 0.5f) {
        v.panFactorLeft = 0.0f;
        v.panFactorRight = 1.0f;
    } else {
        v.panFactorLeft = std::sqrt(0.5f - pan);
        v.panFactorRight = std::sqrt(0.5f + pan);
    }
}

// The shift in semitones becomes cents (*100) on top of the region's pitch. The output factor is
// sampleRate / (2^(keycenter/12) * outputRate); for example, 44100 Hz at key centre 60 played at
// 44100 Hz gives 1/32.
void SetPitch(SoundFontSynth& synth, SynthVoice& v, float shift)
{
    const SynthRegion& r = *v.region;
    v.pitchInputTimecents = SynthRegionPitchCents(r, v.playingKey) + shift * 100.0;
    v.pitchOutputFactor =
        r.sampleRate / (std::pow(2.0, r.pitchKeycenter * 100.0 / 1200.0) * double(synth.outputSampleRate));
}

// Gains at or below 0.00001 (-100 dB), including zero and negatives, are clamped to -100 so log10
// never sees zero.
float GainToDecibels(float gain) { return gain <= 0.00001f ? -100.0f : 20.0f * std::log10(gain); }

// Visits only active voices (playingPreset != -1) on the given channel.
template <typename F>
void ForChannelVoices(SoundFontSynth& synth, int32_t channel, F f)
{
    for (SynthVoice& v : synth.voices)
        if (v.playingPreset != -1 && v.playingChannel == channel)
            f(v);
}

} // namespace

// Binds a voice to a channel and applies the channel's gain, pitch and pan to it; nothing happens
// if the channel was never created or the voice has no region. The gain is added onto noteGainDb,
// which is why later volume changes push only the difference to each voice.
void SynthApplyChannelToVoice(SoundFontSynth& synth, SynthVoice& voice, int32_t channel)
{
    const SynthChannel* c = FindChannel(synth, channel);
    if (!c || !voice.region)
        return;
    voice.playingChannel = channel;
    voice.noteGainDb += c->gainDb;
    SetPitch(synth, voice, PitchShift(*c));
    SetPanFactors(voice, voice.region->pan + c->panOffset);
}

bool SynthChannelSetPresetIndex(SoundFontSynth& synth, int32_t channel, int32_t presetIndex)
{
    SynthChannel* c = ChannelFor(synth, channel);
    if (!c)
        return false;
    c->presetIndex = presetIndex;
    return true;
}

// Lookup order for drums with bank 3 and preset 40: (131,40), (128,40), (128,0), then (3,40) and
// (0,40). The melodic fallbacks are reached only if bank 128 has no preset 0. On failure the
// current preset stays.
bool SynthChannelSetPresetNumber(SoundFontSynth& synth, int32_t channel, int32_t presetNumber, bool drums)
{
    SynthChannel* c = ChannelFor(synth, channel);
    if (!c)
        return false;
    int32_t index = -1;
    if (drums) {
        index = SynthGetPresetIndex(synth, 128 | (c->bank & 0x7FFF), presetNumber);
        if (index < 0)
            index = SynthGetPresetIndex(synth, 128, presetNumber);
        if (index < 0)
            index = SynthGetPresetIndex(synth, 128, 0);
    }
    if (index < 0)
        index = SynthGetPresetIndex(synth, c->bank & 0x7FFF, presetNumber);
    if (index < 0)
        index = SynthGetPresetIndex(synth, 0, presetNumber);
    if (index < 0)
        return false;
    c->presetIndex = index;
    return true;
}

// Only stores the bank (cut to 16 bits) for later preset-number selection; the current preset is
// not changed.
bool SynthChannelSetBank(SoundFontSynth& synth, int32_t channel, int32_t bank)
{
    SynthChannel* c = ChannelFor(synth, channel);
    if (!c)
        return false;
    c->bank = uint16_t(bank);
    return true;
}

// The channel is created even when the bank/preset pair is not found, because ChannelFor runs
// before the index check.
bool SynthChannelSetBankPreset(SoundFontSynth& synth, int32_t channel, int32_t bank, int32_t presetNumber)
{
    SynthChannel* c = ChannelFor(synth, channel);
    int32_t index = SynthGetPresetIndex(synth, bank, presetNumber);
    if (!c || index < 0)
        return false;
    c->presetIndex = index;
    c->bank = uint16_t(bank);
    return true;
}

// Pan is 0..1 with 0.5 as centre; it is stored as an offset of -0.5..0.5 added to each region's
// pan, and sounding voices are updated at once.
bool SynthChannelSetPan(SoundFontSynth& synth, int32_t channel, float pan)
{
    SynthChannel* c = ChannelFor(synth, channel);
    if (!c || !std::isfinite(pan))
        return false;
    c->panOffset = pan - 0.5f;
    ForChannelVoices(synth, channel, [&](SynthVoice& v) { SetPanFactors(v, v.region->pan + c->panOffset); });
    return true;
}

// Volume is a linear gain. Voices get only the change in dB, so each keeps its own note gain:
// going from 1.0 to 0.5 lowers every voice by about 6.02 dB.
bool SynthChannelSetVolume(SoundFontSynth& synth, int32_t channel, float volume)
{
    SynthChannel* c = ChannelFor(synth, channel);
    if (!c || !std::isfinite(volume))
        return false;
    const float gainDb = GainToDecibels(volume);
    const float change = gainDb - c->gainDb;
    if (change != 0)
        ForChannelVoices(synth, channel, [&](SynthVoice& v) { v.noteGainDb += change; });
    c->gainDb = gainDb;
    return true;
}

bool SynthChannelSetPitchWheel(SoundFontSynth& synth, int32_t channel, int32_t wheel)
{
    SynthChannel* c = ChannelFor(synth, channel);
    if (!c)
        return false;
    // Clamped to the 14-bit MIDI wheel range.
    c->pitchWheel = uint16_t(std::clamp(wheel, 0, 16383));
    ForChannelVoices(synth, channel, [&](SynthVoice& v) { SetPitch(synth, v, PitchShift(*c)); });
    return true;
}

bool SynthChannelSetPitchRange(SoundFontSynth& synth, int32_t channel, float semitones)
{
    SynthChannel* c = ChannelFor(synth, channel);
    if (!c || !std::isfinite(semitones))
        return false;
    c->pitchRange = semitones;
    // With the wheel centred, PitchShift ignores the range, so sounding voices need no update.
    if (c->pitchWheel != 8192)
        ForChannelVoices(synth, channel, [&](SynthVoice& v) { SetPitch(synth, v, PitchShift(*c)); });
    return true;
}

bool SynthChannelSetTuning(SoundFontSynth& synth, int32_t channel, float semitones)
{
    SynthChannel* c = ChannelFor(synth, channel);
    if (!c || !std::isfinite(semitones))
        return false;
    c->tuning = semitones;
    ForChannelVoices(synth, channel, [&](SynthVoice& v) { SetPitch(synth, v, PitchShift(*c)); });
    return true;
}

// Pressing the pedal only sets the flag, and note-offs then mark voices as sustained. Lifting it
// releases those marked voices that are not already releasing.
bool SynthChannelSetSustain(SoundFontSynth& synth, int32_t channel, bool down)
{
    SynthChannel* c = ChannelFor(synth, channel);
    if (!c)
        return false;
    if (c->sustain && !down)
        ForChannelVoices(synth, channel, [&](SynthVoice& v) {
            if (v.sustained) {
                v.sustained = 0;
                if (v.ampEnv.segment < SynthSegmentRelease)
                    SynthReleaseVoice(synth, v);
            }
        });
    c->sustain = down;
    return true;
}

bool SynthChannelNoteOn(SoundFontSynth& synth, int32_t channel, int32_t key, float velocity)
{
    SynthChannel* c = ChannelFor(synth, channel);
    if (!c)
        return false;
    // Zero, negative and NaN velocities all act as a note-off.
    if (!(velocity > 0)) {
        SynthChannelNoteOff(synth, channel, key);
        return true;
    }
    // activeChannel holds the channel only while SynthNoteOn runs and is -1 otherwise.
    synth.activeChannel = channel;
    bool ok = SynthNoteOn(synth, c->presetIndex, key, velocity);
    synth.activeChannel = -1;
    return ok;
}

// Ends one note instance: the lowest playIndex among this channel's unreleased voices on this key.
// Every voice with that playIndex is released together, so repeated note-ons of one key take one
// note-off each. Missing channels count as pedal up.
void SynthChannelNoteOff(SoundFontSynth& synth, int32_t channel, int32_t key)
{
    const SynthChannel* c = FindChannel(synth, channel);
    SynthVoice* oldest = nullptr;
    for (SynthVoice& v : synth.voices)
        if (v.playingPreset != -1 && v.playingChannel == channel && v.playingKey == key &&
            v.ampEnv.segment < SynthSegmentRelease && (!oldest || v.playIndex < oldest->playIndex))
            oldest = &v;
    if (!oldest)
        return;
    const uint32_t playIndex = oldest->playIndex;
    for (SynthVoice& v : synth.voices) {
        if (v.playingPreset == -1 || v.playingChannel != channel || v.playingKey != key ||
            v.playIndex != playIndex || v.ampEnv.segment >= SynthSegmentRelease)
            continue;
        // The voice is released later, when SynthChannelSetSustain sees the pedal lifted.
        if (c && c->sustain)
            v.sustained = 1;
        else
            SynthReleaseVoice(synth, v);
    }
}

void SynthChannelNoteOffAll(SoundFontSynth& synth, int32_t channel)
{
    const SynthChannel* c = FindChannel(synth, channel);
    ForChannelVoices(synth, channel, [&](SynthVoice& v) {
        if (v.ampEnv.segment >= SynthSegmentRelease)
            return;
        if (c && c->sustain)
            v.sustained = 1;
        else
            SynthReleaseVoice(synth, v);
    });
}

// Quick-releases every sounding voice on the channel, except those already releasing with a zero
// release time.
void SynthChannelSoundsOffAll(SoundFontSynth& synth, int32_t channel)
{
    ForChannelVoices(synth, channel, [&](SynthVoice& v) {
        if (!(v.ampEnv.segment == SynthSegmentRelease && v.ampEnv.parameters.release == 0))
            SynthQuickReleaseVoice(synth, v);
    });
}

// Values are masked to 7 bits. Each 14-bit controller pairs an MSB (n) with an LSB (n+32): the MSB
// writes bits 7..13 and keeps the low 7, and the LSB writes the low 7 and keeps the rest.
bool SynthChannelMidiControl(SoundFontSynth& synth, int32_t channel, int32_t controller, int32_t value)
{
    SynthChannel* c = ChannelFor(synth, channel);
    if (!c)
        return false;
    value &= 0x7F;
    auto setVolume = [&] {
        // The product of volume and expression, each normalised to 0..1, is cubed. Volume 8192 at
        // full expression gives about 0.125, roughly -18 dB.
        float v = c->midiVolume / 16383.0f * c->midiExpression / 16383.0f;
        return SynthChannelSetVolume(synth, channel, v * v * v);
    };
    auto setData = [&] {
        // RPN 0 carries semitones in the MSB and cents in the LSB: data (2 << 7) | 50 gives 2.5
        // semitones.
        if (c->midiRpn == 0)
            return SynthChannelSetPitchRange(synth, channel, (c->midiData >> 7) + 0.01f * (c->midiData & 0x7F));
        // Keeps the whole semitones of tuning and replaces the fraction with (data - 8192) / 8192;
        // data 12288 gives +0.5.
        if (c->midiRpn == 1) // fine tuning
            return SynthChannelSetTuning(synth, channel, float(int(c->tuning)) + (c->midiData - 8192.0f) / 8192.0f);
        // Acts only on the MSB: value - 64 semitones, keeping the current fractional tuning.
        if (c->midiRpn == 2 && controller == 6) // coarse tuning
            return SynthChannelSetTuning(synth, channel, (value - 64.0f) + (c->tuning - float(int(c->tuning))));
        return true;
    };
    switch (controller) {
    case 0: c->bank = uint16_t((c->bank & 0x7F) | (value << 7)); return true; // bank select
    case 32: c->bank = uint16_t((c->bank & 0x3F80) | value); return true;
    case 6: c->midiData = uint16_t((c->midiData & 0x7F) | (value << 7)); return setData(); // data entry
    case 38: c->midiData = uint16_t((c->midiData & 0x3F80) | value); return setData();
    case 7: c->midiVolume = uint16_t((c->midiVolume & 0x7F) | (value << 7)); return setVolume();
    case 39: c->midiVolume = uint16_t((c->midiVolume & 0x3F80) | value); return setVolume();
    case 11: c->midiExpression = uint16_t((c->midiExpression & 0x7F) | (value << 7)); return setVolume();
    case 43: c->midiExpression = uint16_t((c->midiExpression & 0x3F80) | value); return setVolume();
    case 10: c->midiPan = uint16_t((c->midiPan & 0x7F) | (value << 7)); return SynthChannelSetPan(synth, channel, c->midiPan / 16383.0f);
    case 42: c->midiPan = uint16_t((c->midiPan & 0x3F80) | value); return SynthChannelSetPan(synth, channel, c->midiPan / 16383.0f);
    case 64: return SynthChannelSetSustain(synth, channel, value >= 64);
    // 0xFFFF marks no registered parameter, so the data entry that follows matches no case in
    // setData and is ignored.
    case 98: case 99: c->midiRpn = 0xFFFF; return true; // non-registered parameters are not supported
    // When no RPN is selected, the LSB alone starts a fresh number; otherwise it is merged with
    // the stored MSB.
    case 100: c->midiRpn = uint16_t(c->midiRpn == 0xFFFF ? value : ((c->midiRpn & 0x3F80) | value)); return true;
    case 101: c->midiRpn = uint16_t(c->midiRpn == 0xFFFF ? (value << 7) : ((c->midiRpn & 0x7F) | (value << 7))); return true;
    case 120: SynthChannelSoundsOffAll(synth, channel); return true;
    // Full volume and expression give a gain of 1 (0 dB), and bank, RPN and data go back to their
    // starting values.
    case 121: // reset all controllers
        c->midiVolume = c->midiExpression = 16383;
        c->midiPan = 8192;
        c->bank = 0;
        c->midiRpn = 0xFFFF;
        c->midiData = 0;
        setVolume();
        SynthChannelSetPan(synth, channel, 0.5f);
        SynthChannelSetPitchRange(synth, channel, 2.0f);
        SynthChannelSetPitchWheel(synth, channel, 8192);
        SynthChannelSetTuning(synth, channel, 0.0f);
        SynthChannelSetSustain(synth, channel, false);
        return true;
    case 123: SynthChannelNoteOffAll(synth, channel); return true;
    default: return true;
    }
}

// Getters report defaults for channels never created: preset index 0, pan 0.5, volume 1, wheel
// 8192 and range 2.
int32_t SynthChannelGetPresetIndex(const SoundFontSynth& synth, int32_t channel)
{
    const SynthChannel* c = FindChannel(synth, channel);
    return c ? c->presetIndex : 0;
}

int32_t SynthChannelGetPresetNumber(const SoundFontSynth& synth, int32_t channel)
{
    const SynthChannel* c = FindChannel(synth, channel);
    if (!c || c->presetIndex < 0 || size_t(c->presetIndex) >= synth.presets.size())
        return 0;
    return synth.presets[size_t(c->presetIndex)].presetNumber;
}

float SynthChannelGetPan(const SoundFontSynth& synth, int32_t channel)
{
    const SynthChannel* c = FindChannel(synth, channel);
    return c ? c->panOffset + 0.5f : 0.5f;
}

float SynthChannelGetVolume(const SoundFontSynth& synth, int32_t channel)
{
    const SynthChannel* c = FindChannel(synth, channel);
    // Inverse of GainToDecibels, so a clamped -100 dB reads back as 0.00001, not zero.
    return c ? std::pow(10.0f, c->gainDb / 20.0f) : 1.0f;
}

int32_t SynthChannelGetPitchWheel(const SoundFontSynth& synth, int32_t channel)
{
    const SynthChannel* c = FindChannel(synth, channel);
    return c ? c->pitchWheel : 8192;
}

float SynthChannelGetPitchRange(const SoundFontSynth& synth, int32_t channel)
{
    const SynthChannel* c = FindChannel(synth, channel);
    return c ? c->pitchRange : 2.0f;
}
