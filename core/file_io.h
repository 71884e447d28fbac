#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// Writes `bytes` to a temporary file in the same folder, flushes it to the
// disk and renames it over `path`, so a crash or a full disk never leaves a
// half-written file. False (with the old file untouched) when any step failed.
bool WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes);

// The whole file, or nothing when it cannot be opened or read.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& path);

// A file that exists but could not be read must not be lost to defaults
// written over it: copy it once to "<file>.bak" (logging a WARNING) before the
// first overwrite. Returns false when the copy failed.
bool KeepUnreadableFileCopy(const std::filesystem::path& path);
