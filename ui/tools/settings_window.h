#pragma once
// The settings window: the application settings in five sections
// (application, appearance, voice splitting, audio playback, MIDI). Controls
// write straight into GlobalAppSettings, saved at shutdown; a few changes act
// at once (language, autostart entry, theme, piano, loopbacks, update check).
// UI thread only.
#include <array>
#include <vector>

#include "audio/audio_devices.h"

struct SettingsWindowState {
    std::vector<AudioBackendInfo> audioBackendList;
    bool audioBackendListLoaded = false; // listed the first time the audio section shows
    char themeFilter[128] = {};
    char bufferSizeFilter[128] = {};
};
SettingsWindowState& SettingsWindow();

// What the window calls below the UI that tests replace to count the calls.
struct SettingsWindowServices {
    std::vector<AudioBackendInfo> (*enumerateAudioBackends)() = EnumerateAudioBackends;
    void (*syncLoopbackEndpoints)() = nullptr; // null: Midi::SyncLoopbackEndpoints
};
SettingsWindowServices& SettingsServices();

// Values of settings.json brought into a control's range before the control
// uses them; the record changes only when the user edits the control.
int ClampedLoopbackCount(int numEndpoints);      // 1..32
int ClampedVoiceMemoryResetMs(int milliseconds); // 0..10000
// Each component into 0..1 (the default's component when not a number).
std::array<float, 3> ClampedAccentColor(const std::array<float, 3>& color);

// While settingsVisible: the window; its close button clears the flag.
void DrawSettingsWindow();
