// The built-in piano on an SDL2 audio device.
//
// Start and stop run on the UI thread; the data callback runs on SDL's audio
// thread. Start finishes every write to the engine before the device is
// unpaused, and stop closes the device (which joins its thread) before the
// synthesizer is destroyed, so the callback never sees a half-built or freed
// synthesizer. While the device runs the two threads share only the wanted
// bytes and the thread-named flag.

#include "audio/piano_playback.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "core/log.h"
#include "core/platform/platform.h"
#include "core/resources.h"

namespace {

PianoPlaybackEngine Engine;

constexpr int PianoSampleRate = 44100;
constexpr int32_t PianoVoices = 64;

void ZeroNoteTables(PianoPlaybackEngine& e)
{
    for (auto& w : e.wanted)
        w.store(0, std::memory_order_relaxed);
    e.previous.fill(0);
    e.limiter = OutputLimiter{};
}

// Opens the device on SDL's current driver; 0 on failure.
SDL_AudioDeviceID OpenDevice(const char* deviceName, uint32_t period)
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

bool StartPianoPlaybackWithBank(std::span<const uint8_t> bank, std::string_view driver, std::string_view deviceId,
                                uint32_t bufferFrames, bool /*exclusive: SDL2 has no exclusive mode*/)
{
    PianoPlaybackEngine& e = Engine;
    if (e.started)
        return true;
    if (bank.empty() || bank.size() >= 2147483648u)
        return false;
    std::unique_ptr<SoundFontSynth> synth = LoadSoundFontMemory(bank.data(), bank.size());
    if (!synth)
        return false;
    SynthSetOutput(*synth, SynthOutputStereoInterleaved, float(PianoSampleRate), kPianoGainDb);
    // A fixed pool: a note-on never allocates on the audio thread.
    if (!SynthSetMaxVoices(*synth, std::max(PianoVoices, synth->voiceCount)))
        return false;

    const uint32_t period = PianoPeriodFrames(bufferFrames);
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return false;
    e.contextInitialized = true;

    // SDL's driver choice is global: re-initialise audio on the chosen one.
    SDL_AudioDeviceID device = 0;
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
        return false;
    }
    std::string name = FindDevice(deviceId);
    device = OpenDevice(name.empty() ? nullptr : name.c_str(), period);
    if (device == 0 && (!onDefaultOrder || !name.empty())) {
        // Back to SDL's default order and its default device.
        if (!onDefaultOrder && SDL_AudioInit(nullptr) != 0) {
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            e.contextInitialized = false;
            return false;
        }
        device = OpenDevice(nullptr, period);
    }
    if (device == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        e.contextInitialized = false;
        return false;
    }

    e.synth = std::move(synth);
    e.device = device;
    e.started = true;
    e.threadNamed.store(false);
    ZeroNoteTables(e);
    SDL_PauseAudioDevice(device, 0);
    return true;
}

bool StartPianoPlayback(std::string_view driver, std::string_view deviceId, uint32_t bufferFrames, bool exclusive)
{
    if (Engine.started)
        return true;
    return StartPianoPlaybackWithBank(LoadResource(kResourcePianoBank), driver, deviceId, bufferFrames, exclusive);
}

void StopPianoPlayback()
{
    PianoPlaybackEngine& e = Engine;
    if (!e.started && !e.contextInitialized && !e.synth)
        return;
    if (e.started) {
        if (e.device)
            SDL_CloseAudioDevice(e.device); // joins the audio thread
        e.device = 0;
        e.started = false;
    }
    if (e.contextInitialized) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        e.contextInitialized = false;
    }
    e.synth.reset();
    ZeroNoteTables(e);
}

bool IsPianoPlaybackRunning() { return Engine.started; }

void SetPianoNoteStates(std::span<const uint8_t, 128> velocities)
{
    for (size_t n = 0; n < 128; ++n)
        Engine.wanted[n].store(velocities[n], std::memory_order_relaxed);
}

void ClearPianoNoteStates()
{
    for (auto& w : Engine.wanted)
        w.store(0, std::memory_order_relaxed);
}

void PianoPlaybackDataCallback(void* userdata, uint8_t* stream, int byteCount)
{
    auto& e = *static_cast<PianoPlaybackEngine*>(userdata);
    const int32_t frameCount = byteCount > 0 ? byteCount / int32_t(2 * sizeof(float)) : 0;
    SoundFontSynth* synth = e.synth.get();
    if (!synth) {
        if (byteCount > 0)
            std::memset(stream, 0, size_t(byteCount));
    } else {
        for (int32_t n = 0; n < 128; ++n) {
            uint8_t w = e.wanted[size_t(n)].load(std::memory_order_relaxed);
            uint8_t p = e.previous[size_t(n)];
            if (w != 0 && p == 0)
                SynthNoteOn(*synth, 0, n, float(w) / 127.0f);
            else if (w == 0 && p != 0)
                SynthNoteOff(*synth, 0, n);
            e.previous[size_t(n)] = w;
        }
        std::memset(stream, 0, size_t(byteCount));
        auto* output = reinterpret_cast<float*>(stream);
        for (SynthVoice& v : synth->voices)
            if (v.playingPreset != -1)
                RenderSynthVoice(*synth, v, output, frameCount);
        // Chords must not clip in the device's conversion.
        LimitStereoBlock(e.limiter, output, frameCount, synth->outputSampleRate);
    }
    e.callbacks.fetch_add(1, std::memory_order_relaxed);
    e.lastPeriodFrames.store(uint32_t(frameCount), std::memory_order_relaxed);
    if (!e.threadNamed.exchange(true)) {
        Tarnwick::Platform::SetCurrentThreadName("Tarnwick Playback");
        Tarnwick::Platform::RaiseCurrentThreadPriority();
        e.threadNamings.fetch_add(1);
    }
}

// ---------------------------------------------------------------------------
// The event pump's piano step
// ---------------------------------------------------------------------------

void AddWantedPianoNote(PianoNoteStates& wanted, int32_t note, double velocity)
{
    if (note < 0 || note > 127)
        return;
    // Compare before casting: NaN and infinities never reach the integer.
    uint8_t v = 1;
    if (velocity >= 127.0)
        v = 127;
    else if (velocity >= 1.0)
        v = uint8_t(velocity);
    wanted[size_t(note)] = std::max(wanted[size_t(note)], v);
}

bool UpdatePianoPlayback(uint64_t& playbackTarget, const PianoAudioChoice& audio, const PianoNoteStates& wanted)
{
    if (playbackTarget != kPianoPlaybackBuiltIn) {
        StopPianoPlayback();
        return false;
    }
    if (!StartPianoPlayback(audio.driver, audio.device, audio.bufferFrames, audio.exclusive)) {
        LogWarning("Unable to start piano playback.");
        playbackTarget = kPianoPlaybackNone;
        return false;
    }
    SetPianoNoteStates(wanted);
    return true;
}
