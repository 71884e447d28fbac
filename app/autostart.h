#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// The XDG autostart entry that starts the program at login. The entry file is
// the only record of the option: it is not kept in settings.json.
namespace Tarnwick::Platform {

// "<config dir>/autostart/<id>.desktop", where the id is the name lower-cased
// with blanks as '-'. Empty for an empty name, a name with anything but ASCII
// letters, digits, blanks, '-' and '_', or when neither XDG_CONFIG_HOME nor
// HOME is set.
std::filesystem::path GetAutostartFilePath(std::string_view applicationName);
// One status call: true when the entry is a regular file (links followed).
bool IsAutostartEnabled(std::string_view applicationName);
// True when the entry now exists (enabled) or no longer exists (disabled).
bool SetAutostartEnabled(std::string_view applicationName, bool enabled);

// The Exec value for an executable path: quoted, with '"', '`', '$' and '\'
// escaped for the quoting rule, then '\' escaped again for the desktop-entry
// string rule, and '%' written as "%%". Nothing for a path with control
// characters, which no desktop-entry line can carry.
std::optional<std::string> BuildAutostartExecValue(std::string_view executablePath);
// The six lines of the entry, or nothing when the Exec value cannot be built.
std::optional<std::string> BuildAutostartEntry(std::string_view applicationName, std::string_view executablePath);

} // namespace Tarnwick::Platform
