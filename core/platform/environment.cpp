// What the user's environment and desktop say: language, theme, local time,
// and whether a tray exists.
#include <time.h>

#include <atomic>
#include <cstdlib>
#include <fstream>

#include "core/platform/platform.h"

namespace Tarnwick::Platform {
namespace {

// Relaxed atomics: each of these two flags is stored and loaded on its own, with no other data
// ordered by it.
std::atomic<bool> systemTrayAvailable{false};
std::atomic<TrayMissingReason> trayMissingReason{TrayMissingReason::Unknown};

// An empty value counts as unset, so `LANG=` does not end the search in DetectSystemLocale.
const char* NonEmptyEnv(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value ? value : nullptr;
}

} // namespace

// Keeps the language part only, e.g. "de_DE.UTF-8:en" is cut at ':' to "de_DE.UTF-8", then at '_'
// to "de", and gives "de-DE"; "pt_PT" gives "pt-BR".
std::string LocaleCodeFromEnvironmentValue(std::string_view value)
{
    value = value.substr(0, value.find(':'));
    value = value.substr(0, value.find_first_of(".@_"));
    std::string language(value);
    for (char& c : language)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    // "C", "POSIX" or a three-letter code all fall back to en-US.
    if (language.size() != 2)
        return "en-US";
    static constexpr std::pair<const char*, const char*> kMap[] = {
        {"de", "de-DE"}, {"fr", "fr-FR"}, {"ja", "ja-JP"}, {"es", "es-419"},
        {"pt", "pt-BR"}, {"zh", "zh-CN"}, {"ko", "ko-KR"},
    };
    for (const auto& [two, code] : kMap)
        if (language == two)
            return code;
    return "en-US";
}

std::string DetectSystemLocale()
{
    // Only the first variable that is set counts, even when it maps to nothing.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANGUAGE", "LANG"})
        if (const char* value = NonEmptyEnv(name))
            return LocaleCodeFromEnvironmentValue(value);
    return "en-US";
}

// A settings file that could not be opened reads no line and gives false. Only the key inside
// [Settings] is read.
bool GtkSettingsPreferLightTheme(std::istream& in)
{
    static constexpr std::string_view kKey = "gtk-application-prefer-dark-theme";
    bool inSettings = false;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty())
            continue;
        if (line == "[Settings]") {
            inSettings = true;
            continue;
        }
        // Any other section header ends [Settings]; a later [Settings] header starts it again.
        if (line.front() == '[') {
            inSettings = false;
            continue;
        }
        if (!inSettings || !line.starts_with(kKey))
            continue;
        size_t equals = line.find('=');
        // A key line with no '=' ends the search with false.
        if (equals == std::string::npos)
            return false;
        std::string_view value(line);
        value = value.substr(equals + 1);
        value = value.substr(0, value.find_first_of("#;"));
        // The first key found decides: "=false # note" leaves "false " and gives true; "true" or
        // "0" give false.
        return value.find("false") != std::string_view::npos;
    }
    return false;
}

// XDG_CONFIG_HOME wins over HOME/.config; with neither set, no light preference.
bool SystemPrefersLightTheme()
{
    std::filesystem::path configDir;
    if (const char* xdg = NonEmptyEnv("XDG_CONFIG_HOME"))
        configDir = xdg;
    else if (const char* home = NonEmptyEnv("HOME"))
        configDir = std::filesystem::path(home) / ".config";
    else
        return false;
    std::ifstream in(configDir / "gtk-3.0" / "settings.ini");
    return GtkSettingsPreferLightTheme(in);
}

std::string FormatLocalTime(int64_t seconds, const char* format)
{
    std::time_t t = static_cast<std::time_t>(seconds);
    std::tm local{};
    // A time localtime_r cannot convert gives an empty string.
    if (!localtime_r(&t, &local))
        return {};
    char buffer[128];
    // strftime returns 0 when the text does not fit in 128 bytes, so such a format also yields an
    // empty string.
    size_t n = std::strftime(buffer, sizeof buffer, format, &local);
    return std::string(buffer, n);
}

void SetSystemTrayAvailable(bool available) { systemTrayAvailable.store(available, std::memory_order_relaxed); }

bool IsSystemTrayAvailable() { return systemTrayAvailable.load(std::memory_order_relaxed); }

void SetTrayMissingReason(TrayMissingReason reason) { trayMissingReason.store(reason, std::memory_order_relaxed); }

TrayMissingReason GetTrayMissingReason() { return trayMissingReason.load(std::memory_order_relaxed); }

} // namespace Tarnwick::Platform
