#pragma once
// The built-in piano: the bank loaded into a SoundFontSynth, played on an
// SDL2 audio device. The UI thread starts, stops and hands over 128 wanted
// velocities per frame; the audio callback turns their changes into notes.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "audio/output_limiter.h"
#include "audio/soundfont_synth.h"

using PianoNoteStates = std::array<uint8_t, 128>;

// The synthesizer's output gain for the piano: a single note sounds about
// as loud as in other SoundFont players, which leaves chords headroom.
inline constexpr float kPianoGainDb = -15.5f;

struct PianoPlaybackEngine {
    std::unique_ptr<SoundFontSynth> synth; // null while stopped
    uint32_t device = 0;                   // SDL audio device id, 0 = none
    bool contextInitialized = false;       // we hold SDL's audio subsystem
    bool started = false;
    std::array<std::atomic<uint8_t>, 128> wanted{}; // UI thread writes, audio thread reads
    std::array<uint8_t, 128> previous{};            // audio thread only
    OutputLimiter limiter;                          // audio thread only
    std::atomic<bool> threadNamed{false};
    std::atomic<uint32_t> threadNamings{0}; // how often a callback named its thread
    std::atomic<uint64_t> callbacks{0};
    std::atomic<uint32_t> lastPeriodFrames{0};
};

PianoPlaybackEngine& GetPianoPlaybackEngine();

// UI thread. True when the piano runs afterwards; true at once, whatever the
// arguments, while it already runs. An unknown or failing driver or device
// falls back to SDL's default order and default device. Logs nothing.
bool StartPianoPlayback(std::string_view driver, std::string_view deviceId, uint32_t bufferFrames, bool exclusive);
// The same with the bank bytes given instead of the built-in resource.
bool StartPianoPlaybackWithBank(std::span<const uint8_t> bank, std::string_view driver, std::string_view deviceId,
                                uint32_t bufferFrames, bool exclusive);
void StopPianoPlayback();
bool IsPianoPlaybackRunning();
void SetPianoNoteStates(std::span<const uint8_t, 128> velocities);
void ClearPianoNoteStates();

// SDL's callback; userdata is the engine. Also driven directly by tests.
void PianoPlaybackDataCallback(void* engine, uint8_t* stream, int byteCount);

// The device period for a requested buffer size: 64..2048 in powers of two,
// anything else 512.
uint32_t PianoPeriodFrames(uint32_t bufferFrames);
// The SDL2 driver for a driver name of the settings ("PulseAudio", "ALSA",
// "JACK", "Null"), or null for a name we do not know.
const char* SdlAudioDriverForName(std::string_view driver);
// Device ids are SDL device names; exclusive mode does not exist there.
bool SupportsExclusiveMode(const char* deviceName);

// ---------------------------------------------------------------------------
// What the per-frame UI event pump does with the piano.
// ---------------------------------------------------------------------------

inline constexpr uint64_t kPianoPlaybackNone = ~uint64_t(0);
inline constexpr uint64_t kPianoPlaybackBuiltIn = 0;

// wanted[note] = max(wanted[note], velocity truncated and clamped to 1..127).
// NaN counts as 1; notes outside 0..127 are ignored.
void AddWantedPianoNote(PianoNoteStates& wanted, int32_t note, double velocity);

struct PianoAudioChoice {
    std::string_view driver;
    std::string_view device;
    uint32_t bufferFrames = 512;
    bool exclusive = false;
};

// The pump's piano step. playbackTarget is the on-screen keyboard's choice:
// anything but the built-in piano stops it; the piano is started and handed
// the wanted notes. When it cannot start, the warning "Unable to start piano
// playback." is logged and the choice becomes none, so it is not retried.
// Returns whether the piano runs.
bool UpdatePianoPlayback(uint64_t& playbackTarget, const PianoAudioChoice& audio, const PianoNoteStates& wanted);
