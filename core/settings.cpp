// settings.json: the 18 keys, merged over the detected defaults.
#include "core/settings.h"

#include <limits>
#include <optional>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/data_file.h"
#include "core/file_io.h"
#include "core/json_number.h"
#include "core/log.h"
#include "core/platform/platform.h"

AppSettings GlobalAppSettings;

namespace {

// The settings read from a parsed settings.json laid over the detected
// defaults; nothing (with `problem` set) when any member does not read.
std::optional<AppSettings> SettingsFromJson(const nlohmann::json& root, std::string& problem)
{
    try {
        if (!root.is_object()) {
            problem = "it does not hold a JSON object";
            return std::nullopt;
        }
        auto it = root.find("settings");
        if (it == root.end() || !it->is_object()) {
            problem = "it has no \"settings\" object";
            return std::nullopt;
        }
        nlohmann::json base = MakeDefaultAppSettings();
        for (const auto& [key, value] : it->items())
            base[key] = value;
        AppSettings settings;
        from_json(base, settings);
        return settings;
    } catch (const nlohmann::json::exception& e) {
        problem = e.what();
        return std::nullopt;
    }
}

std::optional<AppSettings> ParseAppSettingsFile(std::string_view text, std::string& problem)
{
    nlohmann::json root = ParseDataFileJson(text, FileLimits::Settings, problem);
    if (root.is_discarded())
        return std::nullopt;
    return SettingsFromJson(root, problem);
}

// Whether the user's file still says to check for updates. A file that does
// not read as a whole may still say it plainly; when it does not, the check
// stays off: a damaged file must not start network traffic the user may
// have turned off.
bool UpdateCheckWishOfUnreadFile(const std::string& bytes)
{
    std::string ignored;
    nlohmann::json root = ParseDataFileJson(bytes, FileLimits::Settings, ignored);
    if (!root.is_object())
        return false;
    auto it = root.find("settings");
    if (it == root.end() || !it->is_object())
        return false;
    auto wish = it->find("checkForUpdatesOnStartup");
    return wish != it->end() && wish->is_boolean() && wish->get<bool>();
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
    std::string problem;
    std::optional<AppSettings> settings = ParseAppSettingsFile(text, problem);
    return settings ? *settings : MakeDefaultAppSettings();
}

void LoadAppSettings()
{
    std::filesystem::path path = SettingsFilePath();
    GlobalAppSettings = MakeDefaultAppSettings();
    DataFile file = ReadDataFile(path, FileLimits::Settings);
    if (file.status == DataFileStatus::Missing)
        return;
    std::optional<AppSettings> settings;
    if (file.status == DataFileStatus::Read)
        settings = ParseAppSettingsFile(file.bytes, file.problem);
    if (settings) {
        GlobalAppSettings = *settings;
        return;
    }
    NoteUnreadableFile(path);
    GlobalAppSettings.checkForUpdatesOnStartup = UpdateCheckWishOfUnreadFile(file.bytes);
    LogWarning(fmt::format("Could not read the settings file {}: {}. The default settings are used{}; the file "
                           "will be kept as {}.bak before the settings are saved.",
                           path.string(), file.problem,
                           GlobalAppSettings.checkForUpdatesOnStartup ? "" : ", with the update check off",
                           path.filename().string()));
}

bool SaveAppSettings()
{
    std::filesystem::path path = SettingsFilePath();
    if (path.empty())
        return false;
    // Never write defaults over a file we could not read without a copy of
    // it; a failed copy is logged and the old file stays.
    if (!KeepCopyBeforeReplacing(path)) {
        LogMessage(ERROR, "The settings were not saved, so that " + path.string() + " is not lost.");
        return false;
    }
    nlohmann::json root = {{"settings", nlohmann::json(GlobalAppSettings)}};
    // Replaced, not thrown: a name that is not UTF-8 (a file or sound card
    // name) must not cost the other settings, nor end the shutdown.
    if (!WriteFileAtomically(path, root.dump(2, ' ', false, nlohmann::json::error_handler_t::replace))) {
        LogMessage(ERROR, "Could not save the settings to " + path.string() + ".");
        return false;
    }
    return true;
}
