/*
 * Lists the SDL audio drivers and output devices the settings can offer for the piano.
 * EnumerateAudioBackends tries SDL's default order and then three named drivers, keeping each one
 * that EnumerateAudioDevices can open. For each driver, EnumerateAudioDevices stops the piano,
 * because SDL's driver choice is global. It then initialises SDL audio on that driver, lists its
 * output devices after an entry for the system default, and marks the device SDL reports as
 * default. Finally it sorts the list and shuts audio down again.
 */
#include "audio/audio_devices.h"

#include <SDL2/SDL.h>

#include <algorithm>

#include "audio/piano_playback.h"

namespace {

// Initialises SDL audio on one driver (null = the default order).
bool InitDriver(const char* sdlDriver)
{
    return SDL_AudioInit(sdlDriver) == 0;
}

} // namespace

void SortAudioDevices(std::vector<AudioDeviceInfo>& devices)
{
    if (devices.size() < 2)
        return;
    // Sorting starts at index 1 so the system default entry stays first. Stable sorting keeps
    // SDL's order among the rest: [sys, A, B(default), C] becomes [sys, B, A, C].
    std::stable_sort(devices.begin() + 1, devices.end(),
                     [](const AudioDeviceInfo& a, const AudioDeviceInfo& b) { return a.isDefault && !b.isDefault; });
}

bool EnumerateAudioDevices(const std::string& backend, AudioBackendInfo& out)
{
    const char* sdlDriver = nullptr;
    if (!backend.empty()) {
        sdlDriver = SdlAudioDriverForName(backend);
        if (!sdlDriver)
            return false;
        // A driver this SDL was built without (Debian's has no JACK).
        bool compiledIn = false;
        // A name known to SdlAudioDriverForName but missing from this SDL build is rejected before
        // the piano is stopped or audio is touched.
        for (int i = 0; i < SDL_GetNumAudioDrivers(); ++i)
            if (const char* name = SDL_GetAudioDriver(i); name && std::string_view(name) == sdlDriver)
                compiledIn = true;
        if (!compiledIn)
            return false;
    }
    StopPianoPlayback();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return false;
    // The subsystem starts on SDL's default order; a named driver replaces it.
    if (sdlDriver && !InitDriver(sdlDriver)) {
        // Undoes the SDL_InitSubSystem above, so a failed driver leaves audio as this call found
        // it.
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    out.id = backend;
    out.displayName = backend.empty() ? "System Default" : backend;
    out.devices.clear();
    out.devices.push_back(AudioDeviceInfo{{}, {}, true, SupportsExclusiveMode(nullptr)});

    char* defaultName = nullptr;
    SDL_AudioSpec defaultSpec{};
    std::string defaultDevice;
    // When SDL reports no default, defaultDevice stays empty and no listed device gets flagged.
    if (SDL_GetDefaultAudioInfo(&defaultName, &defaultSpec, 0) == 0 && defaultName) {
        defaultDevice = defaultName;
        SDL_free(defaultName);
    }
    int count = SDL_GetNumAudioDevices(0);
    for (int i = 0; i < count; ++i) {
        const char* name = SDL_GetAudioDeviceName(i, 0);
        if (!name)
            continue;
        AudioDeviceInfo info;
        info.id = name;
        info.name = name;
        info.isDefault = !defaultDevice.empty() && defaultDevice == name;
        info.supportsExclusive = SupportsExclusiveMode(name);
        out.devices.push_back(std::move(info));
    }
    SortAudioDevices(out.devices);
    // Audio is shut down again, so the next driver tried or the piano's next start re-initialises
    // it.
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return true;
}

std::vector<AudioBackendInfo> EnumerateAudioBackends()
{
    std::vector<AudioBackendInfo> list;
    // The empty name stands for SDL's default order. A driver that fails is left out of the list.
    for (const char* backend : {"", "PulseAudio", "ALSA", "JACK"}) {
        AudioBackendInfo info;
        if (EnumerateAudioDevices(backend, info))
            list.push_back(std::move(info));
    }
    return list;
}
