#pragma once
// Reading the files Tarnwick keeps or ships (settings, window, config, editor,
// remote control, ui.ini, presets, locale files, profile tables, SoundFonts)
// without ever crashing or hanging on what a damaged data folder may hold: a
// directory, a FIFO, a link to a device, a huge file or deeply nested JSON.
//
// Every reader goes through ReadDataFile (and, for JSON, ParseDataFileJson):
// only regular files are opened, each kind has a size cap, JSON has a nesting
// and an element cap checked by a scan before the parser runs, and every
// filesystem or stream error becomes a value with a reason for the log line.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

struct DataFileLimits {
    uint64_t maxBytes = 0;
    uint32_t maxDepth = 0;    // JSON arrays and objects inside each other
    uint64_t maxElements = 0; // members of one JSON array or object
};

// The caps per kind of file: generous beside what the program writes, small
// enough that reading one can neither exhaust memory nor take long.
namespace FileLimits {
inline constexpr uint64_t KiB = 1024, MiB = 1024 * KiB;
inline constexpr DataFileLimits Settings{1 * MiB, 16, 4096};           // settings.json
inline constexpr DataFileLimits Window{64 * KiB, 8, 64};               // window.json
inline constexpr DataFileLimits PortsConfig{8 * MiB, 16, 16384};       // config.json
inline constexpr DataFileLimits Editor{8 * MiB, 16, 65536};            // editor.json
inline constexpr DataFileLimits RemoteControl{1 * MiB, 16, 4096};      // remote-control.json
inline constexpr DataFileLimits UiIni{4 * MiB, 0, 0};                  // ui.ini (not JSON)
inline constexpr DataFileLimits RoutesPreset{32 * MiB, 64, 65536};     // <name>.routes.json
inline constexpr DataFileLimits Preset{8 * MiB, 64, 65536};            // route, modifiers, arpeggiator presets
inline constexpr DataFileLimits Locale{4 * MiB, 8, 65536};             // locales/<code>.json
inline constexpr DataFileLimits ProfileTable{4 * MiB, 16, 65536};      // velocity and aftertouch profiles
inline constexpr DataFileLimits SoundFont{256 * MiB, 0, 0};            // the piano bank
inline constexpr DataFileLimits Resource{64 * MiB, 0, 0};              // fonts and other resources
inline constexpr DataFileLimits PluginBridge{4 * MiB, 64, 65536};      // plug-in instance files (another program's)
} // namespace FileLimits

enum class DataFileStatus {
    Read,       // `bytes` holds the whole file
    Missing,    // nothing at the path (or the path is empty)
    Unreadable, // something is there but it could not be read: see `problem`
};

struct DataFile {
    DataFileStatus status = DataFileStatus::Missing;
    std::string bytes;
    std::string problem; // why it is unreadable, e.g. "it is a directory, not a file"
};

// The whole file when it is a regular file (a link to one counts) no larger
// than limits.maxBytes. Never blocks on a FIFO or a device and never throws.
DataFile ReadDataFile(const std::filesystem::path& path, const DataFileLimits& limits);

// Checks the nesting depth and the members of each array and object of a JSON
// text without building anything; false with `problem` set when it passes a
// cap. Text that is not JSON passes: the parser reports it.
bool JsonShapeWithinLimits(std::string_view text, const DataFileLimits& limits, std::string& problem);

// The shape check, then the parser; the parsed value, or discarded with
// `problem` set (a parse error never throws out of here).
nlohmann::json ParseDataFileJson(std::string_view text, const DataFileLimits& limits, std::string& problem);

struct JsonDataFile {
    DataFileStatus status = DataFileStatus::Missing;
    nlohmann::json value; // set when Read
    std::string problem;
};

// ReadDataFile followed by ParseDataFileJson: a file that reads but does not
// parse, or passes a cap, is Unreadable.
JsonDataFile ReadJsonDataFile(const std::filesystem::path& path, const DataFileLimits& limits);
