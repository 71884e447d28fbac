// settings.json: the 18 keys, merged over the detected defaults.
#include "core/settings.h"

#include <limits>
#include <optional>

#include <nlohmann/json.hpp>

#include "core/file_io.h"
#include "core/json_number.h"
#include "core/platform/platform.h"

AppSettings GlobalAppSettings;

namespace {

// Set when settings.json existed at start-up but could not be read, so the
// first save keeps the old file as settings.json.bak.
bool settingsFileWasUnreadable = false;

std::optional<AppSettings> ParseAppSettingsFile(const std::string& text)
{
    try {
        nlohmann::json root = nlohmann::json::parse(text);
        if (!root.is_object())
            return std::nullopt;
        auto it = root.find("settings");
        if (it == root.end() || !it->is_object())
            return std::nullopt;
        nlohmann::json base = MakeDefaultAppSettings();
        for (const auto& [key, value] : it->items())
            base[key] = value;
        AppSettings settings;
        from_json(base, settings);
        return settings;
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

std::filesystem::path SettingsFilePath()
{
    std::filesystem::path dir = GetAppDataDirectory();
    return dir.empty() ? dir : dir / "settings.json";
}

// An integer field takes any JSON number (or a boolean as 0 or 1). A float
// outside the field's range is clamped first: converting it unclamped is
// undefined behaviour, and a hand-edited file may hold anything.
template <typename T> T ReadInteger(const nlohmann::json& j, const char* key, T fallback)
{
    auto it = j.find(key);
    if (it == j.end())
        return fallback;
    if (it->is_number_float())
        return SaturatingCast<T>(it->get<double>());
    return it->get<T>(); // throws the JSON type error for other types
}

float ToFloat(const nlohmann::json& value)
{
    double v = value.get<double>(); // throws the JSON type error for non-numbers
    constexpr double kMax = std::numeric_limits<float>::max();
    return static_cast<float>(v > kMax ? kMax : v < -kMax ? -kMax : v);
}

float ReadFloat(const nlohmann::json& j, const char* key, float fallback)
{
    auto it = j.find(key);
    return it == j.end() ? fallback : ToFloat(*it);
}

} // namespace

AppSettings GetAppSettings() { return GlobalAppSettings; }

int32_t VoiceMemoryResetMs() { return GlobalAppSettings.voiceMemoryResetMs.load(); }

AppSettings MakeDefaultAppSettings()
{
    AppSettings settings;
    settings.language = Tarnwick::Platform::DetectSystemLocale();
    settings.uiTheme = Tarnwick::Platform::SystemPrefersLightTheme() ? 1 : 0;
    return settings;
}

void to_json(nlohmann::json& j, const AppSettings& s)
{
    j = nlohmann::json::object();
    j["checkForUpdatesOnStartup"] = s.checkForUpdatesOnStartup;
    j["hideOnStartup"] = s.hideOnStartup;
    j["hideWelcomeOnStartup"] = s.hideWelcomeOnStartup;
    j["minimizeToTray"] = s.minimizeToTray;
    j["minimizeToTrayOnClose"] = s.minimizeToTrayOnClose;
    j["internalClockBpmLocked"] = s.internalClockBpmLocked;
    j["forceLegacyMidi"] = s.forceLegacyMidi;
    j["numEndpoints"] = s.numEndpoints;
    j["voiceMemoryResetMs"] = s.voiceMemoryResetMs.load();
    j["audioDriver"] = s.audioDriver;
    j["audioDevice"] = s.audioDevice;
    j["audioBufferSize"] = s.audioBufferSize;
    j["audioExclusiveMode"] = s.audioExclusiveMode;
    j["uiTheme"] = s.uiTheme;
    j["accentColor"] = {static_cast<double>(s.accentColor[0]), static_cast<double>(s.accentColor[1]),
                        static_cast<double>(s.accentColor[2])};
    j["uiScale"] = static_cast<double>(s.uiScale);
    j["language"] = s.language;
    j["startupRoutePreset"] = s.startupRoutePreset;
}

void from_json(const nlohmann::json& j, AppSettings& s)
{
    const AppSettings d; // fallbacks are the plain defaults, not s's content
    if (j.is_null()) {
        s = d;
        return;
    }
    // value() on anything but an object throws "cannot use value() with ...".
    s.checkForUpdatesOnStartup = j.value("checkForUpdatesOnStartup", d.checkForUpdatesOnStartup);
    s.hideOnStartup = j.value("hideOnStartup", d.hideOnStartup);
    s.hideWelcomeOnStartup = j.value("hideWelcomeOnStartup", d.hideWelcomeOnStartup);
    s.minimizeToTray = j.value("minimizeToTray", d.minimizeToTray);
    s.minimizeToTrayOnClose = j.value("minimizeToTrayOnClose", d.minimizeToTrayOnClose);
    s.internalClockBpmLocked = j.value("internalClockBpmLocked", d.internalClockBpmLocked);
    s.forceLegacyMidi = j.value("forceLegacyMidi", d.forceLegacyMidi);
    s.numEndpoints = ReadInteger(j, "numEndpoints", d.numEndpoints);
    s.voiceMemoryResetMs = ReadInteger(j, "voiceMemoryResetMs", d.voiceMemoryResetMs.load());
    s.audioDriver = j.value("audioDriver", d.audioDriver);
    s.audioDevice = j.value("audioDevice", d.audioDevice);
    s.audioBufferSize = ReadInteger(j, "audioBufferSize", d.audioBufferSize);
    s.audioExclusiveMode = j.value("audioExclusiveMode", d.audioExclusiveMode);
    s.uiTheme = ReadInteger(j, "uiTheme", d.uiTheme);
    s.accentColor = d.accentColor;
    if (auto it = j.find("accentColor"); it != j.end())
        for (size_t i = 0; i < 3; ++i)
            s.accentColor[i] = ToFloat(it->at(i)); // a short array throws "array index N is out of range"
    s.uiScale = ReadFloat(j, "uiScale", d.uiScale);
    s.language = j.value("language", d.language);
    s.startupRoutePreset = j.value("startupRoutePreset", d.startupRoutePreset);
}

AppSettings ReadAppSettingsFile(const std::string& text)
{
    std::optional<AppSettings> settings = ParseAppSettingsFile(text);
    return settings ? *settings : MakeDefaultAppSettings();
}

void LoadAppSettings()
{
    settingsFileWasUnreadable = false;
    std::filesystem::path path = SettingsFilePath();
    if (path.empty()) {
        GlobalAppSettings = MakeDefaultAppSettings();
        return;
    }
    std::error_code ec;
    bool exists = std::filesystem::exists(path, ec);
    std::optional<std::string> text = exists ? ReadWholeFile(path) : std::nullopt;
    std::optional<AppSettings> settings = text ? ParseAppSettingsFile(*text) : std::nullopt;
    settingsFileWasUnreadable = exists && !settings;
    GlobalAppSettings = settings ? *settings : MakeDefaultAppSettings();
}

bool SaveAppSettings()
{
    std::filesystem::path path = SettingsFilePath();
    if (path.empty())
        return false;
    if (settingsFileWasUnreadable) {
        // Never write defaults over a file we could not read without a copy
        // of it; a failed copy is logged and the old file stays.
        if (!KeepUnreadableFileCopy(path))
            return false;
        settingsFileWasUnreadable = false;
    }
    nlohmann::json root = {{"settings", nlohmann::json(GlobalAppSettings)}};
    return WriteFileAtomically(path, root.dump(2));
}
