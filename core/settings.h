#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "core/field_list.h"

// The application's preferences, kept in settings.json in the data directory.
// One global record, owned by the UI thread, read at start-up over the
// detected defaults, and written a moment after each change and at shutdown.

// A 32-bit value that one other thread reads while the UI thread may change
// it; copies and assignments load and store it (relaxed is enough: it is a
// lone setting, not a hand-over of other data).
struct RelaxedAtomicInt32 {
    std::atomic<int32_t> value;

    RelaxedAtomicInt32(int32_t v = 0) : value(v) {}
    RelaxedAtomicInt32(const RelaxedAtomicInt32& other) : value(other.load()) {}
    RelaxedAtomicInt32& operator=(const RelaxedAtomicInt32& other)
    {
        store(other.load());
        return *this;
    }
    RelaxedAtomicInt32& operator=(int32_t v)
    {
        store(v);
        return *this;
    }
    int32_t load() const { return value.load(std::memory_order_relaxed); }
    void store(int32_t v) { value.store(v, std::memory_order_relaxed); }
    operator int32_t() const { return load(); }
};

// Each field is listed once more in TARNWICK_APP_SETTINGS_FIELDS below, which
// gives its key in settings.json; a field missing there stops the build.
struct AppSettings {
    bool checkForUpdatesOnStartup = true;
    bool hideOnStartup = false;          // needs a tray
    bool hideWelcomeOnStartup = false;
    bool minimizeToTray = false;         // needs a tray
    bool minimizeToTrayOnClose = false;  // needs a tray
    bool internalClockBpmLocked = false; // loading a routes file keeps the tempo
    bool forceLegacyMidi = false;        // kept in the file; nothing acts on it
    int32_t numEndpoints = 1;            // loopback endpoints; above 32 acts as 32
    RelaxedAtomicInt32 voiceMemoryResetMs = 3000; // read by the MIDI worker
    std::string audioDriver;             // empty: the default order
    std::string audioDevice;             // empty: the system default
    uint32_t audioBufferSize = 512;      // frames
    bool audioExclusiveMode = false;
    uint8_t uiTheme = 0;                 // 1 light, anything else dark
    std::array<float, 3> accentColor = {0.7568628f, 0.3333333f, 1.0f};
    float uiScale = 1.0f;                // the interface clamps it to 0.5..2.0
    std::string language = "en-US";
    std::string startupRoutePreset = "Default"; // empty: none
};

// settings.json's keys: X(field, codec) for each field, in the struct's order.
// The writer and the reader walk this list (core/settings.cpp).
#define TARNWICK_APP_SETTINGS_FIELDS(X)                                                                                \
    X(checkForUpdatesOnStartup, SettingBool)                                                                           \
    X(hideOnStartup, SettingBool)                                                                                      \
    X(hideWelcomeOnStartup, SettingBool)                                                                               \
    X(minimizeToTray, SettingBool)                                                                                     \
    X(minimizeToTrayOnClose, SettingBool)                                                                              \
    X(internalClockBpmLocked, SettingBool)                                                                             \
    X(forceLegacyMidi, SettingBool)                                                                                    \
    X(numEndpoints, SettingInt<int32_t>)                                                                               \
    X(voiceMemoryResetMs, SettingInt<int32_t>)                                                                         \
    X(audioDriver, SettingText)                                                                                        \
    X(audioDevice, SettingText)                                                                                        \
    X(audioBufferSize, SettingInt<uint32_t>)                                                                           \
    X(audioExclusiveMode, SettingBool)                                                                                 \
    X(uiTheme, SettingInt<uint8_t>)                                                                                    \
    X(accentColor, SettingColor)                                                                                       \
    X(uiScale, SettingFloat)                                                                                           \
    X(language, SettingText)                                                                                           \
    X(startupRoutePreset, SettingText)
TARNWICK_CHECK_FIELD_LIST(AppSettings, TARNWICK_APP_SETTINGS_FIELDS)

// The global record; edited in place by the settings window, the welcome
// dialog, the status bar and the theme code (UI thread).
extern AppSettings GlobalAppSettings;

// A copy of the global record (UI thread).
AppSettings GetAppSettings();

// The voice memory reset time for the MIDI worker: safe from any thread.
int32_t VoiceMemoryResetMs();

// The plain defaults with the language and theme detected from the desktop.
AppSettings MakeDefaultAppSettings();

void to_json(nlohmann::json& j, const AppSettings& settings);
// Reads over the plain defaults: a null value gives them all, a missing key
// keeps its default, a value of the wrong type throws the JSON type error.
void from_json(const nlohmann::json& j, AppSettings& settings);

// settings.json laid over the detected defaults: missing, unreadable or
// malformed files, and any single bad member, give the detected defaults.
AppSettings ReadAppSettingsFile(const std::string& text);

// Start-up: fills the global record from settings.json in the data directory.
// A file that is there but does not read gives the detected defaults and a
// WARNING naming it at once; the update check then stays off unless the file
// still says plainly that it is on (a damaged file must not turn it back on).
void LoadAppSettings();

// Writes the global record to settings.json through a temporary
// file and a rename. An existing file that could not be read at start-up is
// kept as settings.json.bak first (when that copy fails, nothing is written).
// False when the file did not reach the disk, told as core/state_file_save.h
// says.
bool SaveAppSettings();
