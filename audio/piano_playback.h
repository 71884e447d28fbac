#pragma once
// The built-in piano: the bank loaded into a SoundFontSynth, played on an
// SDL2 audio device, or through our own ALSA writer when SDL's driver is
// ALSA. The routes' notes, controllers and pitch bends reach the audio
// callback as events through the piano feed (core/piano_events.h); the UI
// thread only starts, stops and watches the device.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "audio/alsa_pcm_playback.h"
#include "audio/output_limiter.h"
#include "audio/soundfont_synth.h"
#include "core/piano_events.h"

// The synthesizer's output gain for the piano: a single note sounds about
// as loud as in other SoundFont players, which leaves chords headroom.
inline constexpr float kPianoGainDb = -15.5f;

// An event taken from the feed, due at an absolute frame of the output.
struct PendingPianoEvent {
    PianoEvent event;
    int64_t frame = 0;
};
inline constexpr size_t kPianoPendingCapacity = 1024;

inline constexpr uint64_t kNotWatchedYet = ~uint64_t{0};

// The device the UI thread keeps open, and how it watches it.
struct PianoDeviceWatch {
    std::string deviceName;      // the chosen device; empty = the default one
    uint32_t periodFrames = 512;
    bool lost = false;           // closed after a failure; reopened at retryAtMs
    uint64_t retryAtMs = 0;
    uint32_t backoffMs = 0;
    uint64_t seenCallbacks = kNotWatchedYet; // the callback count at the last look
    uint64_t progressAtMs = 0;   // when that count last moved

    // The ALSA writer's underruns that broke off sound, told once per episode.
    uint32_t breaksSeen = 0;     // the writer's counts at the last look
    uint64_t silentNsSeen = 0;
    uint32_t dryCount = 0;       // breaks of the running episode
    uint64_t drySilentNs = 0;
    uint64_t dryFirstMs = 0;     // when the episode began, 0 = none
    uint64_t dryLastMs = 0;      // its latest break
};

// A device whose callback stops being called without an error is judged lost
// only after this long: a machine busy for a second or two must not cut
// every note with a reopen. A real removal is an error, acted on at once.
inline constexpr uint64_t kPianoSilentDeviceMs = 5000;
// Underruns this far apart belong to one episode.
inline constexpr uint64_t kPianoUnderrunEpisodeGapMs = 2000;
// An episode that goes on is told this often.
inline constexpr uint64_t kPianoUnderrunReportMs = 10000;

struct PianoPlaybackEngine {
    std::unique_ptr<SoundFontSynth> synth; // null while stopped
    uint32_t device = 0;                   // SDL audio device id, 0 = none
    bool contextInitialized = false;       // we hold SDL's audio subsystem
    bool started = false;
    PianoEventRing* feed = nullptr;        // where the events come from; null = none
    PianoDeviceWatch watch;                // UI thread only
    // A device whose thread did not let go when it was closed (stuck in a
    // write to an interface that stopped answering): that thread may still
    // use the device, the synthesizer and this engine, so nothing of them is
    // touched again, and the piano stays silent until the program ends.
    bool givenUp = false;

    // Audio thread only while the device runs.
    std::array<PendingPianoEvent, kPianoPendingCapacity> pending{};
    size_t pendingCount = 0;
    std::optional<PianoEvent> popped;       // reused slot: popping constructs nothing
    int64_t renderedFrames = 0;             // frames rendered since the start
    int64_t lastEventFrame = -1;            // where the latest event was placed, -1 = none yet
    uint64_t lastEventNs = 0;
    OutputLimiter limiter;

    std::atomic<bool> threadNamed{false};
    std::atomic<uint32_t> threadNamings{0}; // how often a callback named its thread
    std::atomic<uint64_t> callbacks{0};
    std::atomic<uint32_t> lastPeriodFrames{0};

    // Used instead of SDL's device on SDL's ALSA driver. Last, so that it is
    // destroyed (its thread joined) before anything its callback touches.
    AlsaPcmPlayback alsa;
};

PianoPlaybackEngine& GetPianoPlaybackEngine();

// How a start ended. A device given up on is not a start that failed: it
// was told once when it was given up, and the next run of the program plays
// again, so the musician's choice of the piano must stay as it is.
enum class PianoStart { Running, Failed, DeviceGivenUp };

// UI thread. Running at once, whatever the arguments, while the piano
// already runs. An unknown or failing driver or device falls back to SDL's
// default order and default device. Logs only why its own ALSA writer could
// not be used and SDL's driver plays instead.
PianoStart StartPianoPlayback(std::string_view driver, std::string_view deviceId, uint32_t bufferFrames,
                              bool exclusive);
// The same with the bank bytes given instead of the built-in resource.
PianoStart StartPianoPlaybackWithBank(std::span<const uint8_t> bank, std::string_view driver,
                                      std::string_view deviceId, uint32_t bufferFrames, bool exclusive);
void StopPianoPlayback();
bool IsPianoPlaybackRunning();

// Sets up a loaded synthesizer as the piano plays it: output format and gain,
// a fixed voice pool and the sixteen channels on the first preset, so that
// nothing grows on the audio thread. False when the pool cannot be grown.
bool PreparePianoSynth(SoundFontSynth& synth);

// SDL's callback and the ALSA writer's; userdata is the engine. Also driven
// directly by tests.
// Takes the feed's events in order and applies each at its frame: at the
// start of the block, or later by as much as it came after the event before
// it, so a note keeps its length however late its block came.
void PianoPlaybackDataCallback(void* engine, uint8_t* stream, int byteCount);

// The device period for a requested buffer size: 64..2048 in powers of two,
// anything else 512. SDL's drivers queue two such periods; the ALSA writer
// keeps the same total buffer in periods of kAlsaPianoPeriodFrames.
uint32_t PianoPeriodFrames(uint32_t bufferFrames);
inline constexpr uint32_t kAlsaPianoPeriodFrames = 64;
// The SDL2 driver for a driver name of the settings ("PulseAudio", "ALSA",
// "JACK", "Null"), or null for a name we do not know.
const char* SdlAudioDriverForName(std::string_view driver);
// Device ids are SDL device names; exclusive mode does not exist there.
bool SupportsExclusiveMode(const char* deviceName);

// UI thread, while the piano runs: notices a device that stopped (removed or
// failed, or whose callback has not been called for kPianoSilentDeviceMs),
// closes it, releases every note and reopens the chosen device (else the
// default one) after a short, growing pause. WARNING when it goes, INFO when
// it is back. The ALSA writer's underruns that broke off sound are told once
// per episode. A device whose thread does not let go within half a second
// is given up on (the window must not wait for it), with one WARNING, and
// named as not answering at the quit.
void WatchPianoDevice(uint64_t nowMs);

// ---------------------------------------------------------------------------
// What the per-frame UI event pump does with the piano.
// ---------------------------------------------------------------------------

inline constexpr uint64_t kPianoPlaybackNone = ~uint64_t(0);
inline constexpr uint64_t kPianoPlaybackBuiltIn = 0;

struct PianoAudioChoice {
    std::string_view driver;
    std::string_view device;
    uint32_t bufferFrames = 512;
    bool exclusive = false;
};

// The pump's piano step. playbackTarget is the on-screen keyboard's choice:
// anything but the built-in piano stops it and closes the feed; the piano is
// started, the feed opened on `followedRoute` (kPianoFollowsAllRoutes = every
// route) and the device watched. When it cannot start, the warning "Unable
// to start piano playback." is logged and the choice becomes none, so it is
// not retried. A device given up on leaves the choice as it is (the piano
// stays silent until the program starts again) and the feed closed.
// Returns whether the piano runs.
bool UpdatePianoPlayback(uint64_t& playbackTarget, const PianoAudioChoice& audio, uint64_t followedRoute,
                         uint64_t nowMs);
