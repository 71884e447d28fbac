// The built-in piano on an SDL2 audio device, or on SDL's ALSA driver through
// our own writer (audio/alsa_pcm_playback.h), whose small periods SDL cannot ask for.
//
// Start, stop and the device watch run on the UI thread; the data callback
// runs on the device's audio thread. Start finishes every write to the engine
// before the device is unpaused, and stop closes the device (which joins its
// thread) before the synthesizer is destroyed, so the callback never sees a half-built
// or freed synthesizer. While the device runs the two threads share only the
// feed's lock-free ring and the engine's atomic counters.

#include "audio/piano_playback.h"

#include <SDL2/SDL.h>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>

#include "core/ending_clock.h"
#include "core/log.h"
#include "core/platform/platform.h"
#include "core/platform/realtime.h"
#include "core/resources.h"

namespace {

PianoPlaybackEngine Engine;

constexpr int PianoSampleRate = 44100;
constexpr int32_t PianoVoices = 64;
constexpr int32_t PianoChannels = 16;
constexpr uint32_t FirstRetryMs = 200;
constexpr const char* DeviceStoppedText = "The piano's audio device stopped; opening it again.";
constexpr uint32_t LongestRetryMs = 3200;
// A device's thread ends within a period or two when it answers at all.
constexpr int kPianoCloseLimitMs = 500;
constexpr const char* kPianoDeviceName = "the piano's audio device";

void ResetTimeline(PianoPlaybackEngine& e)
{
    e.pendingCount = 0;
    e.renderedFrames = 0;
    e.lastEventFrame = -1;
    e.lastEventNs = 0;
    e.limiter = OutputLimiter{};
}

// Opens SDL's device on its current driver; 0 on failure.
SDL_AudioDeviceID OpenSdlDevice(const char* deviceName, uint32_t period)
{
    SDL_AudioSpec want{};
    want.freq = PianoSampleRate;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = uint16_t(period);
    want.callback = PianoPlaybackDataCallback;
    want.userdata = &Engine;
    SDL_AudioSpec have{};
    // No changes allowed: SDL converts to whatever the hardware wants.
    return SDL_OpenAudioDevice(deviceName, 0, &want, &have, 0);
}

// The ALSA writer's thread, as the device goes: at once, whenever the UI
// thread gets to closing the rest.
void TellAlsaDeviceStopped(void*) { LogWarning(DeviceStoppedText); }

bool OnSdlAlsaDriver()
{
    const char* driver = SDL_GetCurrentAudioDriver();
    return driver && std::strcmp(driver, "alsa") == 0;
}

// Opens the piano's output, not yet playing: on SDL's ALSA driver our own
// writer with the same total buffer as SDL's two periods, in small periods;
// SDL's device where that fails and on every other driver. sdlName empty =
// the default device. `fallback` tells why SDL's ALSA driver was tried
// instead of the writer (empty when it was not).
bool OpenOutput(PianoPlaybackEngine& e, const std::string& sdlName, uint32_t period, std::string& fallback)
{
    fallback.clear();
    if (OnSdlAlsaDriver()) {
        const std::optional<std::string> pcm = AlsaDeviceForSdlName(sdlName);
        e.alsa.onFailed = TellAlsaDeviceStopped;
        if (pcm && OpenAlsaPcmPlayback(e.alsa, pcm->c_str(), std::min(kAlsaPianoPeriodFrames, period), 2 * period,
                                       PianoPlaybackDataCallback, &e))
            return true;
        fallback = pcm ? fmt::format("The piano could not open the ALSA device {}: {}.", *pcm, e.alsa.openError)
                       : fmt::format("The piano found no ALSA device for \"{}\".", sdlName);
    }
    e.device = OpenSdlDevice(sdlName.empty() ? nullptr : sdlName.c_str(), period);
    return e.device != 0;
}

void TellFallback(const std::string& fallback, bool opened)
{
    if (!fallback.empty())
        LogWarning(fallback + (opened ? " It plays through SDL's ALSA driver instead, with larger periods."
                                      : " SDL's ALSA driver could not open it either."));
}

// Tells the underrun episode that is over (or, when `closing`, any that is
// open), and every kPianoUnderrunReportMs of one that goes on.
void TellUnderruns(PianoPlaybackEngine& e, uint64_t nowMs, bool closing)
{
    PianoDeviceWatch& w = e.watch;
    const uint32_t breaks = e.alsa.breaks.load(std::memory_order_relaxed);
    const uint64_t silentNs = e.alsa.silentNs.load(std::memory_order_relaxed);
    if (breaks != w.breaksSeen) {
        if (w.dryFirstMs == 0)
            w.dryFirstMs = nowMs;
        w.dryCount += breaks - w.breaksSeen;
        w.dryLastMs = nowMs;
    }
    w.drySilentNs += silentNs - w.silentNsSeen;
    w.breaksSeen = breaks;
    w.silentNsSeen = silentNs;
    if (w.dryFirstMs == 0)
        return;
    const bool over = closing || nowMs - w.dryLastMs >= kPianoUnderrunEpisodeGapMs;
    if (!over && nowMs - w.dryFirstMs < kPianoUnderrunReportMs)
        return;
    const uint64_t spanMs = w.dryLastMs - w.dryFirstMs;
    const std::string within = spanMs < 1000 ? std::string() : fmt::format(" within {:.1f} s", double(spanMs) / 1000.0);
    LogWarning(fmt::format("The piano's sound broke off {} {}{}, {} ms of silence in all: its audio device was not "
                           "fed in time.",
                           w.dryCount, w.dryCount == 1 ? "time" : "times", within, (w.drySilentNs + 500'000) / 1'000'000));
    w.dryCount = 0;
    w.drySilentNs = 0;
    w.dryFirstMs = 0; // the next underrun opens the next report
}

void PlayOutput(PianoPlaybackEngine& e)
{
    // Every open starts a new audio thread: it names itself and takes its
    // priority in its first callback, after a reopen as at the start.
    e.threadNamed.store(false);
    e.watch.breaksSeen = 0;
    e.watch.silentNsSeen = 0;
    e.watch.seenCallbacks = kNotWatchedYet;
    if (IsAlsaPcmPlaybackOpen(e.alsa))
        RunAlsaPcmPlayback(e.alsa);
    else
        SDL_PauseAudioDevice(e.device, 0);
}

// The device named deviceId on SDL's current driver, or empty.
std::string FindDevice(std::string_view deviceId)
{
    if (deviceId.empty())
        return {};
    int count = SDL_GetNumAudioDevices(0);
    for (int i = 0; i < count; ++i) {
        const char* name = SDL_GetAudioDeviceName(i, 0);
        if (name && deviceId == name)
            return name;
    }
    return {};
}

// A key struck again while it sounds: the note struck before lets go (held
// on by the pedal when it is down), so that one note-off ends the key.
void ReleaseKey(SoundFontSynth& synth, int32_t channel, int32_t key)
{
    const bool pedal = size_t(channel) < synth.channels.size() && synth.channels[size_t(channel)].sustain;
    for (SynthVoice& v : synth.voices) {
        if (v.playingPreset == -1 || v.playingChannel != channel || v.playingKey != key ||
            v.ampEnv.segment >= SynthSegmentRelease || v.sustained)
            continue;
        if (pedal)
            v.sustained = 1;
        else
            SynthReleaseVoice(synth, v);
    }
}

void ApplyPianoEvent(SoundFontSynth& synth, const PianoEvent& event)
{
    const int32_t channel = event.channel & 0x0F;
    switch (event.kind) {
    case PianoEvent_NoteOn:
        ReleaseKey(synth, channel, event.data1 & 0x7F);
        SynthChannelNoteOn(synth, channel, event.data1 & 0x7F, std::clamp(event.value, 1.0f, 127.0f) / 127.0f);
        break;
    case PianoEvent_NoteOff:
        SynthChannelNoteOff(synth, channel, event.data1 & 0x7F);
        break;
    case PianoEvent_Controller:
        SynthChannelMidiControl(synth, channel, event.data1 & 0x7F, int32_t(std::clamp(event.value, 0.0f, 127.0f)));
        break;
    case PianoEvent_PitchBend:
        SynthChannelSetPitchWheel(synth, channel, int32_t(std::clamp(event.value, 0.0f, 16383.0f)));
        break;
    case PianoEvent_ReleaseAll:
        for (int32_t c = 0; c < PianoChannels; ++c) {
            SynthChannelSetSustain(synth, c, false);
            SynthChannelNoteOffAll(synth, c);
        }
        break;
    }
}

// Moves what the feed holds into the pending list, each at its frame: the
// start of this block, unless the event before it came less than the
// device's buffer earlier; then the two stay as far apart as they came (at
// most a buffer less one block late), so a short note keeps its length and a
// quick re-strike its gap, also when a late device thread renders the blocks
// it owes in one burst and a whole wake-up's events reach the first of them.
void TakeFeedEvents(PianoPlaybackEngine& e, int64_t blockStart, int32_t frameCount)
{
    if (!e.feed)
        return;
    // What the device queues: the ALSA writer's buffer (0 when SDL plays,
    // whose buffer is two blocks).
    const int64_t window = std::max<int64_t>(e.alsa.bufferFrames, 2 * int64_t(frameCount));
    while (e.pendingCount < e.pending.size() && e.feed->TryPopInto(e.popped)) {
        const PianoEvent& event = *e.popped;
        int64_t frame = blockStart;
        if (e.lastEventFrame >= 0) {
            frame = std::max(frame, e.lastEventFrame);
            const uint64_t gapNs = event.timeNs > e.lastEventNs ? event.timeNs - e.lastEventNs : 0;
            const int64_t gap = int64_t(std::min<uint64_t>(gapNs, 1000000000ull) * PianoSampleRate / 1000000000ull);
            if (gap < window)
                frame = std::max(frame, std::min(e.lastEventFrame + gap, blockStart + window - frameCount));
        }
        e.lastEventFrame = frame;
        e.lastEventNs = event.timeNs;
        e.pending[e.pendingCount++] = PendingPianoEvent{event, frame};
        e.popped.reset();
    }
}

void RenderVoices(SoundFontSynth& synth, float* output, int32_t frameCount)
{
    if (frameCount <= 0)
        return;
    for (SynthVoice& v : synth.voices)
        if (v.playingPreset != -1)
            RenderSynthVoice(synth, v, output, frameCount);
}

// The callback was not called for a while, or SDL says the device stopped.
bool DeviceStopped(PianoPlaybackEngine& e, uint64_t nowMs)
{
    if (IsAlsaPcmPlaybackOpen(e.alsa) ? e.alsa.failed.load() : SDL_GetAudioDeviceStatus(e.device) == SDL_AUDIO_STOPPED)
        return true;
    const uint64_t count = e.callbacks.load(std::memory_order_relaxed);
    if (count != e.watch.seenCallbacks) {
        e.watch.seenCallbacks = count;
        e.watch.progressAtMs = nowMs;
        return false;
    }
    return nowMs > e.watch.progressAtMs && nowMs - e.watch.progressAtMs > kPianoSilentDeviceMs;
}

// False when the device's thread did not end within an ending's time (a
// device that stopped answering, an interface unplugged mid-write): it is
// left as it is, and may still call the callback.
bool CloseDevice(PianoPlaybackEngine& e, uint64_t nowMs)
{
    if (IsAlsaPcmPlaybackOpen(e.alsa))
        TellUnderruns(e, nowMs, true);
    CloseAlsaPcmPlayback(e.alsa); // joins its thread, within an ending's time
    bool closed = !IsAlsaPcmPlaybackOpen(e.alsa);
    if (e.device) {
        // SDL's close joins its audio thread with no limit of its own.
        const SDL_AudioDeviceID device = e.device;
        closed = RunWithinEnding([device] { SDL_CloseAudioDevice(device); }, kPianoDeviceName, kPianoCloseLimitMs) &&
                 closed;
    }
    e.device = 0;
    return closed;
}

// Opens the watched device (or the default one when it is gone) and starts it.
bool ReopenDevice(PianoPlaybackEngine& e)
{
    std::string fallback;
    if (!OpenOutput(e, FindDevice(e.watch.deviceName), e.watch.periodFrames, fallback))
        return false; // still gone: told when it went
    TellFallback(fallback, true);
    PlayOutput(e);
    return true;
}

// Drops what the feed gathered while no device played: notes held through
// an outage are released, not replayed.
void DiscardFeedEvents(PianoPlaybackEngine& e)
{
    if (!e.feed)
        return;
    std::optional<PianoEvent> slot;
    while (e.feed->TryPopInto(slot))
        slot.reset();
}

} // namespace

PianoPlaybackEngine& GetPianoPlaybackEngine() { return Engine; }

uint32_t PianoPeriodFrames(uint32_t bufferFrames)
{
    switch (bufferFrames) {
    case 64: case 128: case 256: case 512: case 1024: case 2048: return bufferFrames;
    default: return 512;
    }
}

const char* SdlAudioDriverForName(std::string_view driver)
{
    struct Row {
        const char* name;
        const char* sdl;
    };
    static constexpr Row Rows[] = {
        {"PulseAudio", "pulseaudio"}, {"ALSA", "alsa"}, {"JACK", "jack"}, {"PipeWire", "pipewire"}, {"Null", "dummy"},
    };
    for (const Row& row : Rows)
        if (driver == row.name)
            return row.sdl;
    return nullptr;
}

bool SupportsExclusiveMode(const char*)
{
    return false;
}

bool PreparePianoSynth(SoundFontSynth& synth)
{
    SynthSetOutput(synth, SynthOutputStereoInterleaved, float(PianoSampleRate), kPianoGainDb);
    // A fixed pool: a note-on never allocates on the audio thread.
    if (!SynthSetMaxVoices(synth, std::max(PianoVoices, synth.voiceCount)))
        return false;
    // Every channel plays the piano; made now, a channel is never added later.
    for (int32_t c = 0; c < PianoChannels; ++c)
        if (!SynthChannelSetPresetIndex(synth, c, 0))
            return false;
    return true;
}

PianoStart StartPianoPlaybackWithBank(std::span<const uint8_t> bank, std::string_view driver,
                                      std::string_view deviceId, uint32_t bufferFrames,
                                      bool /*exclusive: SDL2 has no exclusive mode*/)
{
    PianoPlaybackEngine& e = Engine;
    if (e.started)
        return PianoStart::Running;
    if (e.givenUp)
        return PianoStart::DeviceGivenUp;
    if (bank.empty() || bank.size() >= 2147483648u)
        return PianoStart::Failed;
    std::unique_ptr<SoundFontSynth> synth = LoadSoundFontMemory(bank.data(), bank.size());
    if (!synth || !PreparePianoSynth(*synth))
        return PianoStart::Failed;

    const uint32_t period = PianoPeriodFrames(bufferFrames);
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return PianoStart::Failed;
    e.contextInitialized = true;

    // SDL's driver choice is global: re-initialise audio on the chosen one.
    const char* sdlDriver = SdlAudioDriverForName(driver);
    bool onDefaultOrder = true;
    if (sdlDriver) {
        const char* current = SDL_GetCurrentAudioDriver();
        if (current && std::strcmp(current, sdlDriver) == 0)
            onDefaultOrder = false;
        else if (SDL_AudioInit(sdlDriver) == 0)
            onDefaultOrder = false;
    }
    if (!SDL_GetCurrentAudioDriver() && SDL_AudioInit(nullptr) != 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        e.contextInitialized = false;
        return PianoStart::Failed;
    }
    std::string name = FindDevice(deviceId);
    std::string fallback;
    bool opened = OpenOutput(e, name, period, fallback);
    TellFallback(fallback, opened);
    if (!opened && (!onDefaultOrder || !name.empty())) {
        // Back to SDL's default order and its default device.
        if (!onDefaultOrder && SDL_AudioInit(nullptr) != 0) {
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            e.contextInitialized = false;
            return PianoStart::Failed;
        }
        opened = OpenOutput(e, {}, period, fallback);
        TellFallback(fallback, opened);
    }
    if (!opened) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        e.contextInitialized = false;
        return PianoStart::Failed;
    }

    e.synth = std::move(synth);
    e.started = true;
    e.feed = &GetPianoFeed().ring;
    ResetTimeline(e);
    e.watch = PianoDeviceWatch{name, period};
    PlayOutput(e);
    return PianoStart::Running;
}

PianoStart StartPianoPlayback(std::string_view driver, std::string_view deviceId, uint32_t bufferFrames,
                              bool exclusive)
{
    if (Engine.started)
        return PianoStart::Running;
    return StartPianoPlaybackWithBank(LoadResource(kResourcePianoBank), driver, deviceId, bufferFrames, exclusive);
}

void StopPianoPlayback()
{
    PianoPlaybackEngine& e = Engine;
    if (e.givenUp || (!e.started && !e.contextInitialized && !e.synth))
        return;
    if (e.started) {
        const bool closed = CloseDevice(e, uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                        std::chrono::steady_clock::now().time_since_epoch())
                                                        .count()));
        e.started = false;
        if (!closed) {
            // Only in an ending, which ends the process soon: SDL's audio
            // would wait for the thread again, and the thread may yet use
            // the synthesizer. Both are left to the process's end.
            (void)e.synth.release();
            e.contextInitialized = false;
        }
    }
    if (e.contextInitialized) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        e.contextInitialized = false;
    }
    e.synth.reset();
    e.feed = nullptr;
    ResetTimeline(e);
}

bool IsPianoPlaybackRunning() { return Engine.started; }

void WatchPianoDevice(uint64_t nowMs)
{
    PianoPlaybackEngine& e = Engine;
    if (!e.started)
        return;
    if (!e.watch.lost) {
        if (IsAlsaPcmPlaybackOpen(e.alsa))
            TellUnderruns(e, nowMs, false);
        if (!DeviceStopped(e, nowMs))
            return;
        const bool told = IsAlsaPcmPlaybackOpen(e.alsa) && e.alsa.failed.load();
        // A device that stopped answering keeps its thread in a write: the
        // window waits for it only so long.
        if (!RunWithin([&e, nowMs] { CloseDevice(e, nowMs); }, kPianoDeviceName, kPianoCloseLimitMs)) {
            e.givenUp = true;
            e.started = false;
            LogWarning("The piano's audio device stopped and does not let go: the piano stays silent until the "
                       "program starts again.");
            return;
        }
        if (!told)
            LogWarning(DeviceStoppedText);
        e.watch.lost = true;
        e.watch.backoffMs = FirstRetryMs;
        e.watch.retryAtMs = nowMs + FirstRetryMs;
        // No callback runs now: every note lets go, and the timeline restarts.
        if (e.synth)
            for (int32_t c = 0; c < PianoChannels; ++c) {
                SynthChannelSetSustain(*e.synth, c, false);
                SynthChannelSoundsOffAll(*e.synth, c);
            }
        ResetTimeline(e);
        return;
    }
    if (nowMs < e.watch.retryAtMs)
        return;
    DiscardFeedEvents(e);
    if (!ReopenDevice(e)) {
        e.watch.backoffMs = std::min(e.watch.backoffMs * 2, LongestRetryMs);
        e.watch.retryAtMs = nowMs + e.watch.backoffMs;
        return;
    }
    e.watch.lost = false;
    LogMessage(INFO, "The piano's audio device is back.");
}

void PianoPlaybackDataCallback(void* userdata, uint8_t* stream, int byteCount)
{
    auto& e = *static_cast<PianoPlaybackEngine*>(userdata);
    // SDL's audio thread calls this once a round; a device that never makes it wait must not get it killed.
    Tarnwick::Platform::RestIfBusyTooLong();
    const int32_t frameCount = byteCount > 0 ? byteCount / int32_t(2 * sizeof(float)) : 0;
    SoundFontSynth* synth = e.synth.get();
    if (byteCount > 0)
        std::memset(stream, 0, size_t(byteCount));
    if (synth) {
        auto* output = reinterpret_cast<float*>(stream);
        const int64_t blockStart = e.renderedFrames;
        TakeFeedEvents(e, blockStart, frameCount);
        // Render up to each due event, apply it, go on.
        int32_t done = 0;
        size_t applied = 0;
        while (applied < e.pendingCount && e.pending[applied].frame < blockStart + frameCount) {
            const int32_t at = int32_t(std::max<int64_t>(e.pending[applied].frame - blockStart, done));
            RenderVoices(*synth, output + 2 * done, at - done);
            done = at;
            ApplyPianoEvent(*synth, e.pending[applied].event);
            ++applied;
        }
        RenderVoices(*synth, output + 2 * done, frameCount - done);
        std::copy(e.pending.begin() + ptrdiff_t(applied), e.pending.begin() + ptrdiff_t(e.pendingCount),
                  e.pending.begin());
        e.pendingCount -= applied;
        e.renderedFrames += frameCount;
        // Chords must not clip in the device's conversion.
        LimitStereoBlock(e.limiter, output, frameCount, synth->outputSampleRate);
    }
    e.callbacks.fetch_add(1, std::memory_order_relaxed);
    e.lastPeriodFrames.store(uint32_t(frameCount), std::memory_order_relaxed);
    if (!e.threadNamed.exchange(true)) {
        Tarnwick::Platform::SetCurrentThreadName("Tarnwick Playback");
        // Real-time where the system allows (SDL's own request for its audio
        // threads goes through RealtimeKit alone); a higher nice value where not.
        if (Tarnwick::Platform::MakeCurrentThreadRealtime("The piano's audio thread") ==
            Tarnwick::Platform::RealtimeGrant::Refused)
            Tarnwick::Platform::RaiseCurrentThreadPriority();
        e.threadNamings.fetch_add(1);
    }
}

// ---------------------------------------------------------------------------
// The event pump's piano step
// ---------------------------------------------------------------------------

bool UpdatePianoPlayback(uint64_t& playbackTarget, const PianoAudioChoice& audio, uint64_t followedRoute,
                         uint64_t nowMs)
{
    PianoFeed& feed = GetPianoFeed();
    if (playbackTarget != kPianoPlaybackBuiltIn) {
        StopPianoPlayback();
        if (feed.open.load(std::memory_order_relaxed)) {
            SetPianoFeed(feed, false, followedRoute);
            DiscardFeedEvents(Engine); // nothing left over for the next start
        }
        return false;
    }
    // Open before the start: notes played meanwhile wait in the ring. Not
    // for a device given up on, whose thread takes nothing from it.
    SetPianoFeed(feed, !Engine.givenUp, followedRoute);
    switch (StartPianoPlayback(audio.driver, audio.device, audio.bufferFrames, audio.exclusive)) {
    case PianoStart::Running:
        WatchPianoDevice(nowMs);
        return true;
    case PianoStart::DeviceGivenUp:
        // Told when it was given up; the choice stays for the next run.
        return false;
    case PianoStart::Failed:
        break;
    }
    LogWarning("Unable to start piano playback.");
    playbackTarget = kPianoPlaybackNone;
    SetPianoFeed(feed, false, followedRoute);
    return false;
}
