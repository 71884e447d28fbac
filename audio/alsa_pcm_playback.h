#pragma once
// The piano's own playback writer on an ALSA PCM: SDL2's ALSA driver always
// asks for two periods, so one late wake-up empties its buffer. This one
// keeps the same total buffer in small periods, on a thread of its own that
// renders a period through the render callback and writes it. ALSA's types
// stay in the .cpp.

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/ending_clock.h"

struct _snd_pcm;

// Renders byteCount bytes of stereo interleaved float at 44100 Hz.
using AlsaPcmRender = void (*)(void* userdata, uint8_t* stream, int byteCount);
// Called on the writer's thread once the device failed and was closed.
using AlsaPcmFailed = void (*)(void* userdata);
// How a period reaches the device: snd_pcm_writei's shape. Tests put a
// failing or recording writer here.
using AlsaPcmWrite = long (*)(_snd_pcm* pcm, const void* frames, unsigned long frameCount);

inline constexpr uint32_t kAlsaPcmRate = 44100;
inline constexpr int kAlsaPcmMaxPollFds = 8;
// A period whose peak stays at or below -60 dBFS is silence to a listener:
// the tail of a release at most, whose breaking off nobody hears.
inline constexpr float kAlsaPcmHeardPeak = 0.001f;

struct AlsaPcmPlayback {
    _snd_pcm* pcm = nullptr;   // open from open to stop
    uint32_t periodFrames = 0; // as the device granted them
    uint32_t bufferFrames = 0;
    bool floatSamples = true;  // else signed 16-bit, converted here
    AlsaPcmRender render = nullptr;
    AlsaPcmFailed onFailed = nullptr; // kept across opens
    void* userdata = nullptr;
    std::vector<float> block;      // one period, rendered
    std::vector<int16_t> block16;  // the same as 16-bit, when the device wants that
    int wakeFd = -1;               // stop wakes the thread through it
    std::thread thread;
    ThreadEnd threadEnded;

    std::string openError;         // ALSA's text of why the last open failed
    int64_t drySinceNs = 0;        // writer thread: when the device of the running underrun ran dry, 0 = none
    int64_t lastWriteNs = 0;       // writer thread: when a period last went to the device
    int64_t dryByNs = 0;           // writer thread: when all written by then will have played
    bool sounding = false;         // writer thread: the last two periods rendered had sound in them
    bool lastPeriodSounded = false;

    std::atomic<bool> stopRequested{false};
    std::atomic<bool> failed{false};     // an error no recovery mends: the device is gone (and closed)
    std::atomic<uint32_t> underruns{0};  // recovered from, since the open
    // The underruns that broke off sound (the device ran dry while playing
    // some), and their silence: from each device stop to the next period
    // written. One that came while the piano was silent is not heard.
    std::atomic<uint32_t> breaks{0};
    std::atomic<uint64_t> silentNs{0};
    std::atomic<AlsaPcmWrite> write{nullptr}; // null = snd_pcm_writei; kept across opens

    // A program that exits without stopping the piano (its X server gone)
    // still joins the thread before what the render callback uses is gone.
    ~AlsaPcmPlayback();
};

// Opens the PCM `device` for playback, stereo interleaved at 44100 Hz (float,
// else 16-bit; the plug layer converts where the hardware needs it), with
// `bufferFrames` in periods of about `periodFrames`. Starts nothing yet.
// False, with nothing held and ALSA's reason in `openError`, when the device
// cannot be opened so. Logs nothing: the caller knows whether it is news.
bool OpenAlsaPcmPlayback(AlsaPcmPlayback& out, const char* device, uint32_t periodFrames, uint32_t bufferFrames,
                         AlsaPcmRender render, void* userdata);
// Starts the thread that renders and writes period after period, mending
// underruns (counted) and a suspend; any other error closes the device, sets
// `failed`, calls `onFailed` and ends the thread.
bool RunAlsaPcmPlayback(AlsaPcmPlayback& out);
// Wakes and joins the thread, drops what is queued and closes the device.
// Harmless on a closed writer.
void CloseAlsaPcmPlayback(AlsaPcmPlayback& out);

bool IsAlsaPcmPlaybackOpen(const AlsaPcmPlayback& out);

// The ALSA device behind one of SDL's ALSA device names: SDL lists the
// direct hardware devices ("hw:" names) of the device hints under the first
// line of their description, later duplicates numbered " (2)", " (3)", ...;
// the device returned is the same one with the plug layer's conversions.
// An empty name means the default device: AUDIODEV when set, else "default".
// Nothing when no such device is listed.
std::optional<std::string> AlsaDeviceForSdlName(std::string_view sdlName);
