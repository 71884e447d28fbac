// settings.json: the keys of the settings' field list, merged over the
// detected defaults.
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
#include "core/state_file_save.h"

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

// How each kind of setting is written and read. A value of the wrong type
// throws the JSON library's type error.
struct SettingBool {
    static nlohmann::json Write(bool v) { return v; }
    static bool Read(const nlohmann::json& v) { return v.get<bool>(); }
};

struct SettingText {
    static nlohmann::json Write(const std::string& v) { return v; }
    static std::string Read(const nlohmann::json& v) { return v.get<std::string>(); }
};

// Any JSON number (or a boolean as 0 or 1). A float outside the field's range
// is clamped first: converting it unclamped is undefined behaviour, and a
// hand-edited file may hold anything.
template <typename T> struct SettingInt {
    static nlohmann::json Write(T v) { return v; }
    static nlohmann::json Write(const RelaxedAtomicInt32& v) { return v.load(); }
    static T Read(const nlohmann::json& v)
    {
        if (v.is_number_float())
            return SaturatingCast<T>(v.get<double>());
        return v.get<T>();
    }
};

float ToFloat(const nlohmann::json& value)
{
    double v = value.get<double>();
    constexpr double kMax = std::numeric_limits<float>::max();
    return static_cast<float>(v > kMax ? kMax : v < -kMax ? -kMax : v);
}

struct SettingFloat {
    static nlohmann::json Write(float v) { return static_cast<double>(v); }
    static float Read(const nlohmann::json& v) { return ToFloat(v); }
};

struct SettingColor {
    static nlohmann::json Write(const std::array<float, 3>& v)
    {
        return {static_cast<double>(v[0]), static_cast<double>(v[1]), static_cast<double>(v[2])};
    }
    static std::array<float, 3> Read(const nlohmann::json& v)
    {
        std::array<float, 3> color;
        for (size_t i = 0; i < 3; ++i)
            color[i] = ToFloat(v.at(i)); // a short array throws "array index N is out of range"
        return color;
    }
};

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

void to_json(nlohmann::json& j, const AppSettings& record)
{
    j = nlohmann::json::object();
    TARNWICK_APP_SETTINGS_FIELDS(TARNWICK_FIELD_WRITE)
}

void from_json(const nlohmann::json& j, AppSettings& record)
{
    const AppSettings defaults; // the plain defaults, not record's content
    if (j.is_null()) {
        record = defaults;
        return;
    }
    RequireJsonObject(j);
    TARNWICK_APP_SETTINGS_FIELDS(TARNWICK_FIELD_READ_OR_DEFAULT)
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
    nlohmann::json root = {{"settings", nlohmann::json(GlobalAppSettings)}};
    // Replaced, not thrown: a name that is not UTF-8 (a file or sound card
    // name) must not cost the other settings, nor end the shutdown.
    return SaveStateFile(SettingsFilePath(), root.dump(2, ' ', false, nlohmann::json::error_handler_t::replace),
                         "the settings");
}
