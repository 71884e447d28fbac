/*
 * Checks preset names and turns them into paths in the "presets" folder under the app data
 * directory, creating that folder when it is missing. PresetFilePath applies IsSafePresetName
 * before it builds a path. PrintablePresetName escapes control bytes so that a refused name can be
 * logged.
 */
#include "model/preset_name.h"

#include <fmt/format.h>

#include "core/log.h"
#include "core/platform/platform.h"

namespace {
constexpr size_t kMaxPresetNameBytes = 127;
}

bool IsSafePresetName(std::string_view name)
{
    // The limit counts bytes, so a name in multi-byte UTF-8 holds fewer characters. Only "." and
    // ".." exactly are refused, so "..x" and ".hidden" pass.
    if (name.empty() || name.size() > kMaxPresetNameBytes || name == "." || name == "..")
        return false;
    for (char c : name) {
        auto byte = static_cast<unsigned char>(c);
        if (c == '/' || byte < 32 || byte == 127)
            return false;
    }
    return true;
}

std::string PrintablePresetName(std::string_view name)
{
    std::string text;
    text.reserve(name.size());
    for (char c : name) {
        auto byte = static_cast<unsigned char>(c);
        if (byte < 32 || byte == 127)
            text += fmt::format("\\x{:02X}", byte);
        else
            text += c;
    }
    return text;
}

std::filesystem::path PresetsFolderName()
{
    return "presets";
}

std::filesystem::path PresetsFolder()
{
    std::filesystem::path data = GetAppDataDirectory();
    if (data.empty())
        return {};
    std::filesystem::path folder = data / PresetsFolderName();
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) {
        // Errors from create_directories are ignored; the second is_directory check decides.
        std::filesystem::create_directories(folder, ec);
        if (!std::filesystem::is_directory(folder, ec)) {
            LogMessage(ERROR, "Could not create the presets folder " + folder.string());
            return {};
        }
    }
    return folder;
}

bool OpenPresetsFolder()
{
    const std::filesystem::path folder = PresetsFolder();
    return !folder.empty() && Tarnwick::Platform::OpenPath(folder);
}

std::filesystem::path PresetFilePath(std::string_view name, std::string_view extension)
{
    if (!IsSafePresetName(name)) {
        LogWarning(fmt::format("Refused the preset name \"{}\": a preset name must be a plain file name",
                               PrintablePresetName(name)));
        return {};
    }
    std::filesystem::path folder = PresetsFolder();
    if (folder.empty())
        return {};
    std::string file(name);
    // The extension is appended as text because it holds two dots: "Lead" with ".route.json" gives
    // presets/Lead.route.json. Building the path also creates the folder if it is missing.
    file += extension;
    return folder / file;
}
