/*
 * Manages the per-user XDG autostart entry that starts the program at login. GetAutostartFilePath
 * turns the application name into a file id and a config directory. IsAutostartEnabled and
 * SetAutostartEnabled both go through it and treat an empty path as "off" or as a failure.
 * Enabling builds the entry text with BuildAutostartEntry, which takes its Exec line from
 * BuildAutostartExecValue's two escaping passes. It then creates the autostart directory and
 * writes the file atomically.
 */
#include "app/autostart.h"

#include <cstdlib>
#include <system_error>

#include "core/file_io.h"
#include "core/platform/platform.h"

namespace Tarnwick::Platform {

std::filesystem::path GetAutostartFilePath(std::string_view applicationName)
{
    if (applicationName.empty())
        return {};
    std::string id;
    for (char c : applicationName) {
        bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        bool digit = c >= '0' && c <= '9';
        if (!letter && !digit && c != ' ' && c != '-' && c != '_')
            return {};
        // Worked example: "My App" becomes the id "my-app", so the file is "my-app.desktop"; "a/b"
        // is rejected at the check above.
        if (c == ' ')
            id += '-';
        else if (c >= 'A' && c <= 'Z')
            id += static_cast<char>(c - 'A' + 'a');
        else
            id += c;
    }
    std::filesystem::path config;
    // An XDG_CONFIG_HOME that is set but empty falls through to HOME/.config, as an unset one
    // does.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg)
        config = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home)
        config = std::filesystem::path(home) / ".config";
    else
        return {};
    return config / "autostart" / (id + ".desktop");
}

bool IsAutostartEnabled(std::string_view applicationName)
{
    std::filesystem::path path = GetAutostartFilePath(applicationName);
    if (path.empty())
        return false;
    std::error_code ec;
    // The error_code overload turns a missing file or an unreadable directory into false instead
    // of an exception.
    return std::filesystem::is_regular_file(path, ec);
}

std::optional<std::string> BuildAutostartExecValue(std::string_view executablePath)
{
    std::string quoted = "\"";
    for (char c : executablePath) {
        unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F)
            return std::nullopt;
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        if (c == '%')
            quoted += '%';
        quoted += c;
    }
    quoted += '"';
    // The string rule is undone before the quoting rule, so every backslash of
    // the quoted argument is written twice.
    std::string value;
    // Worked example: the path /x$y gives "/x\$y" after the first pass and "/x\\$y" after this
    // one.
    for (char c : quoted) {
        if (c == '\\')
            value += '\\';
        value += c;
    }
    return value;
}

std::optional<std::string> BuildAutostartEntry(std::string_view applicationName, std::string_view executablePath)
{
    std::optional<std::string> exec = BuildAutostartExecValue(executablePath);
    if (!exec)
        return std::nullopt;
    std::string text = "[Desktop Entry]\n"
                       "Type=Application\n";
    text += "Name=" + std::string(applicationName) + "\n";
    text += "Exec=" + *exec + "\n";
    text += "Terminal=false\n"
            "X-GNOME-Autostart-enabled=true\n";
    return text;
}

bool SetAutostartEnabled(std::string_view applicationName, bool enabled)
{
    std::filesystem::path path = GetAutostartFilePath(applicationName);
    if (path.empty())
        return false;
    std::error_code ec;
    if (!enabled) {
        // remove returns false without an error when there was no file, which already counts as
        // disabled.
        if (std::filesystem::remove(path, ec))
            return true;
        if (ec)
            return false;
        // Reached only when nothing was removed; success needs the file to be absent, and a
        // failing status check counts as failure.
        return !std::filesystem::exists(path, ec) && !ec;
    }
    std::filesystem::path directory = GetExecutableDirectory();
    if (directory.empty())
        return false;
    // The Exec target is always "tarnwick" in the running executable's directory, whatever
    // applicationName is.
    std::optional<std::string> entry = BuildAutostartEntry(applicationName, (directory / "tarnwick").string());
    if (!entry)
        return false;
    // An existing directory is no error; any other failure stops before the write.
    std::filesystem::create_directories(path.parent_path(), ec);
    if (ec)
        return false;
    return WriteFileAtomically(path, *entry);
}

} // namespace Tarnwick::Platform
