#pragma once
// The built-in piano's SoundFont 2/3 synthesizer: the records shared by the
// bank loader (soundfont_bank.cpp) and the voices (soundfont_synth.cpp).
//
// Plain records with free functions; failures are a null result or false.
// One synthesizer is driven by one thread at a time.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// ---------------------------------------------------------------------------
// Input streams
// ---------------------------------------------------------------------------

struct SynthStream {
    void* data = nullptr;
    // Bytes delivered; 0 = failure.
    uint32_t (*read)(void* data, void* destination, uint32_t byteCount) = nullptr;
    bool (*skip)(void* data, uint32_t byteCount) = nullptr;
};

struct MemoryStream {
    const uint8_t* bytes = nullptr;
    uint32_t size = 0;
    uint32_t position = 0;
};

uint32_t MemoryStreamRead(void* memoryStream, void* destination, uint32_t byteCount);
bool MemoryStreamSkip(void* memoryStream, uint32_t byteCount);
SynthStream MakeMemoryStream(MemoryStream& memory);

// ---------------------------------------------------------------------------
// Bank records
// ---------------------------------------------------------------------------

// Times in timecents while a region is built; seconds afterwards, except hold
// and decay, which stay in timecents while their key scaling is not 0.
struct SynthEnvelopeParams {
    float delay = 0, attack = 0, hold = 0, decay = 0, sustain = 0, release = 0;
    float keynumToHold = 0, keynumToDecay = 0;
};

struct SynthRegion {
    int32_t loopMode = 0; // 0 none, 1 continuous, 2 until release
    uint32_t sampleRate = 0;
    uint8_t loKey = 0, hiKey = 127, loVel = 0, hiVel = 127;
    uint32_t exclusiveClass = 0;
    uint32_t offset = 0, end = 0, loopStart = 0, loopEnd = 0;
    int32_t transpose = 0;
    int32_t tune = 0;
    int32_t pitchKeycenter = -1;
    int32_t pitchKeytrack = 100;
    float attenuation = 0;
    float pan = 0;
    SynthEnvelopeParams ampEnv, modEnv;
    int32_t initialFilterQ = 0;
    int32_t initialFilterFc = 13500;
    int32_t modEnvToPitch = 0;
    int32_t modEnvToFilterFc = 0;
    int32_t modLfoToFilterFc = 0;
    int32_t modLfoToVolume = 0;
    float delayModLfo = -12000;
    int32_t freqModLfo = 0;
    int32_t modLfoToPitch = 0;
    float delayVibLfo = -12000;
    int32_t freqVibLfo = 0;
    int32_t vibLfoToPitch = 0;
    // SoundFont's default velocity to cutoff modulator (cents at velocity 0),
    // 0 when the bank replaces it with its own.
    int32_t velocityToFilterFc = -2400;
};

struct SynthPreset {
    char name[20] = {};
    uint16_t presetNumber = 0;
    uint16_t bank = 0;
    std::vector<SynthRegion> regions;
    int32_t regionCount = 0;
};

// ---------------------------------------------------------------------------
// Voices
// ---------------------------------------------------------------------------

enum SynthEnvelopeSegment : uint8_t {
    SynthSegmentNone = 0,
    SynthSegmentDelay = 1,
    SynthSegmentAttack = 2,
    SynthSegmentHold = 3,
    SynthSegmentDecay = 4,
    SynthSegmentSustain = 5,
    SynthSegmentRelease = 6,
    SynthSegmentDone = 7,
};

enum SynthEnvelopeFlags : uint8_t {
    SynthEnvelope_None = 0,
    SynthEnvelope_Exponential = 1 << 0,
    SynthEnvelope_Amplitude = 1 << 1,
};

struct SynthVoiceEnvelope {
    uint8_t segment = SynthSegmentNone;
    uint8_t flags = SynthEnvelope_None;
    uint16_t midiVelocity = 0;
    float level = 0;
    float slope = 0;
    int32_t samplesUntilNextSegment = 0;
    SynthEnvelopeParams parameters;
};

// Low-pass biquad (a2 = a0). The history is kept in direct form I (inputs
// x1, x2 and outputs y1, y2), which renders two frames per step of the
// feedback chain.
struct SynthVoiceLowpass {
    double qInv = 0, a0 = 0, a1 = 0, b1 = 0, b2 = 0;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    bool active = false;
};

struct SynthVoiceLfo {
    int32_t samplesUntil = 0;
    float level = 0;
    float delta = 0;
};

struct SynthVoice {
    int32_t playingPreset = -1; // -1 = free
    int32_t playingKey = 0;
    int32_t playingChannel = -1;
    int32_t sustained = 0;
    const SynthRegion* region = nullptr;
    double pitchInputTimecents = 0;
    double pitchOutputFactor = 0;
    double sourceSamplePosition = 0;
    float noteGainDb = 0;
    float filterFc = 13500; // the region's cutoff after the velocity modulator, cents
    float panFactorLeft = 0, panFactorRight = 0;
    uint32_t playIndex = 0;
    uint32_t loopStart = 0, loopEnd = 0;
    SynthVoiceEnvelope ampEnv, modEnv;
    SynthVoiceLowpass lowpass;
    SynthVoiceLfo modLfo, vibLfo;
};

// Per-MIDI-channel state, created on first use by the channel operations.
struct SynthChannel {
    int32_t presetIndex = 0;
    uint16_t bank = 0;
    uint16_t pitchWheel = 8192;
    uint16_t midiPan = 8192, midiVolume = 16383, midiExpression = 16383;
    uint16_t midiRpn = 0xFFFF, midiData = 0;
    float panOffset = 0;  // added to each region's pan
    float gainDb = 0;
    float pitchRange = 2; // semitones
    float tuning = 0;     // semitones
    bool sustain = false;
};

enum SynthOutputMode : int32_t {
    SynthOutputStereoInterleaved = 0,
    SynthOutputStereoPlanar = 1,
    SynthOutputMono = 2,
};

struct SoundFontSynth {
    std::vector<SynthPreset> presets;
    // Shared by every voice; read-only after loading.
    std::shared_ptr<const std::vector<float>> samples;
    std::vector<SynthVoice> voices;
    std::vector<SynthChannel> channels; // empty until a channel operation
    int32_t activeChannel = -1;         // the channel a note-on is made for
    int32_t presetCount = 0;
    int32_t voiceCount = 0;
    int32_t voiceLimit = 0; // 0 = the pool may grow
    uint32_t playCounter = 0;
    int32_t outputMode = SynthOutputStereoInterleaved;
    float outputSampleRate = 44100;
    float globalGainDb = 0;
};

// ---------------------------------------------------------------------------
// Loader (soundfont_bank.cpp)
// ---------------------------------------------------------------------------

std::unique_ptr<SoundFontSynth> LoadSoundFont(SynthStream stream);
std::unique_ptr<SoundFontSynth> LoadSoundFontMemory(const void* bytes, size_t size);

// ---------------------------------------------------------------------------
// Voices and operations (soundfont_synth.cpp)
// ---------------------------------------------------------------------------

bool SynthNoteOn(SoundFontSynth& synth, int32_t presetIndex, int32_t key, float velocity);
void SynthNoteOff(SoundFontSynth& synth, int32_t presetIndex, int32_t key);
void AdvanceEnvelopeSegment(SynthVoiceEnvelope& envelope, uint8_t activeSegment, float outputSampleRate);
void RenderSynthVoice(SoundFontSynth& synth, SynthVoice& voice, float* output, int32_t frameCount);
void DestroySoundFontSynth(SoundFontSynth* synth);

// SoundFont's default note-on velocity modulators, velocity 0..1: the
// attenuation in dB and the cutoff change in cents.
float SynthVelocityAttenuationDb(float velocity);
float SynthVelocityFilterCents(const SynthRegion& region, float velocity);
// A region's pitch for a key, in cents (100 per semitone, 6000 = key 60).
double SynthRegionPitchCents(const SynthRegion& region, int32_t key);

void SynthSetOutput(SoundFontSynth& synth, int32_t outputMode, float sampleRate, float globalGainDb);
void SynthSetVolume(SoundFontSynth& synth, float gain);
// Grows the pool to max(current, count) and fixes it there.
bool SynthSetMaxVoices(SoundFontSynth& synth, int32_t count);
int32_t SynthGetPresetIndex(const SoundFontSynth& synth, int32_t bank, int32_t presetNumber);
const char* SynthGetPresetName(const SoundFontSynth& synth, int32_t presetIndex);
void SynthAllNotesOff(SoundFontSynth& synth);
void SynthReset(SoundFontSynth& synth);
int32_t SynthActiveVoiceCount(const SoundFontSynth& synth);
// Zeroes the buffer unless mixing, then renders every active voice.
void SynthRenderFloat(SoundFontSynth& synth, float* output, int32_t frameCount, bool mix);

// Zeroes (unless mixing) and renders into 16-bit samples, saturating.
void SynthRenderShort(SoundFontSynth& synth, int16_t* output, int32_t frameCount, bool mix);
// A second synthesizer on the same samples, with no voices or channels.
std::unique_ptr<SoundFontSynth> SynthCopy(const SoundFontSynth& synth);
const char* SynthGetPresetNameByNumber(const SoundFontSynth& synth, int32_t bank, int32_t presetNumber);
bool SynthBankNoteOn(SoundFontSynth& synth, int32_t bank, int32_t presetNumber, int32_t key, float velocity);
bool SynthBankNoteOff(SoundFontSynth& synth, int32_t bank, int32_t presetNumber, int32_t key);

// ---------------------------------------------------------------------------
// Channel operations (soundfont_channels.cpp). Not used by the piano; they
// allocate the channel table on first use.
// ---------------------------------------------------------------------------

bool SynthChannelSetPresetIndex(SoundFontSynth& synth, int32_t channel, int32_t presetIndex);
bool SynthChannelSetPresetNumber(SoundFontSynth& synth, int32_t channel, int32_t presetNumber, bool drums);
bool SynthChannelSetBank(SoundFontSynth& synth, int32_t channel, int32_t bank);
bool SynthChannelSetBankPreset(SoundFontSynth& synth, int32_t channel, int32_t bank, int32_t presetNumber);
bool SynthChannelSetPan(SoundFontSynth& synth, int32_t channel, float pan);         // 0 left .. 1 right
bool SynthChannelSetVolume(SoundFontSynth& synth, int32_t channel, float volume);   // linear gain
bool SynthChannelSetPitchWheel(SoundFontSynth& synth, int32_t channel, int32_t wheel); // 0..16383
bool SynthChannelSetPitchRange(SoundFontSynth& synth, int32_t channel, float semitones);
bool SynthChannelSetTuning(SoundFontSynth& synth, int32_t channel, float semitones);
bool SynthChannelSetSustain(SoundFontSynth& synth, int32_t channel, bool down);
bool SynthChannelNoteOn(SoundFontSynth& synth, int32_t channel, int32_t key, float velocity);
void SynthChannelNoteOff(SoundFontSynth& synth, int32_t channel, int32_t key);
void SynthChannelNoteOffAll(SoundFontSynth& synth, int32_t channel);
void SynthChannelSoundsOffAll(SoundFontSynth& synth, int32_t channel);
bool SynthChannelMidiControl(SoundFontSynth& synth, int32_t channel, int32_t controller, int32_t value);
int32_t SynthChannelGetPresetIndex(const SoundFontSynth& synth, int32_t channel);
int32_t SynthChannelGetPresetNumber(const SoundFontSynth& synth, int32_t channel);
float SynthChannelGetPan(const SoundFontSynth& synth, int32_t channel);
float SynthChannelGetVolume(const SoundFontSynth& synth, int32_t channel);
int32_t SynthChannelGetPitchWheel(const SoundFontSynth& synth, int32_t channel);
float SynthChannelGetPitchRange(const SoundFontSynth& synth, int32_t channel);

// Voice helpers shared with the channel operations.
void SynthReleaseVoice(SoundFontSynth& synth, SynthVoice& voice);
void SynthQuickReleaseVoice(SoundFontSynth& synth, SynthVoice& voice);
void SynthApplyChannelToVoice(SoundFontSynth& synth, SynthVoice& voice, int32_t channel);
