#pragma once
// The audio drivers and output devices offered for the piano. SDL2 has no
// device ids: a device is stored under its name.

#include <string>
#include <vector>

struct AudioDeviceInfo {
    std::string id;   // as stored in audioDevice; empty for the system default entry
    std::string name; // empty for the system default entry
    bool isDefault = false;
    bool supportsExclusive = false;
};

struct AudioBackendInfo {
    std::string id;          // as stored in audioDriver; empty = SDL's default order
    std::string displayName; // "System Default" for the default-order entry
    std::vector<AudioDeviceInfo> devices; // the system default entry first
};

// The default-order entry, then PulseAudio, ALSA and JACK where SDL can open
// them. SDL2's driver choice is global, so this stops a running piano first;
// the next frame's start brings it back.
std::vector<AudioBackendInfo> EnumerateAudioBackends();

// backend: a driver name of the settings, or empty for the default order.
// False when the driver cannot be initialised.
bool EnumerateAudioDevices(const std::string& backend, AudioBackendInfo& out);

// Stable: default-flagged devices first, the system default entry stays first.
void SortAudioDevices(std::vector<AudioDeviceInfo>& devices);
