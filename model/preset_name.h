#pragma once
#include <filesystem>
#include <string>
#include <string_view>

// Preset names become file names. A name from a file, a setting, a dialog or a
// Program Change mapping must stay a bare name inside the presets folder: not
// empty, not "." or "..", no '/', no NUL or other control byte (below 32, or
// 127), at most 127 bytes.
bool IsSafePresetName(std::string_view name);

// The name with control bytes written as \xNN, for log messages.
std::string PrintablePresetName(std::string_view name);

// "presets", relative to the data directory.
std::filesystem::path PresetsFolderName();

// The data directory's presets folder, created when missing; empty when the
// data directory is not available or the folder cannot be made.
std::filesystem::path PresetsFolder();

// Shows the presets folder, made when missing, in the desktop's file
// manager; false when there is no folder or nothing could show it.
bool OpenPresetsFolder();

// The presets folder / (name + extension), e.g. extension ".routes.json".
// Empty when the name is not safe (logged as a WARNING) or there is no
// presets folder.
std::filesystem::path PresetFilePath(std::string_view name, std::string_view extension);
