#pragma once
// The files shared with the companion plug-in, a separate program running in
// a host application: each instance publishes an instance file in
// <bridge>/instances, and edits made here go back as a command file in
// <bridge>/commands. Everything in those files is another program's data, so
// ids are checked before they become file names, files and nesting are
// capped, and every number is range-checked before use.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

// A live plug-in instance as its file describes it (the heartbeat is used by
// the scan only).
struct VstInstance {
    std::string instanceId;
    std::string version;
    std::string name;
    std::string hostName;
    std::string trackName;
    std::optional<uint32_t> trackColor; // 0xRRGGBB
    uint64_t revision = 0;
    nlohmann::json modifiers = nlohmann::json::array();
    nlohmann::json processors = nlohmann::json::array();
};

// Longer ids are refused: an id becomes a file name.
inline constexpr size_t kMaxVstInstanceIdLength = 128;

// <data base>/Tarnwick/vst3 (XDG_DATA_HOME, else ~/.local/share); empty when
// neither variable gives a base. Never created here.
std::filesystem::path GetVst3DataDirectory();

// Lower-case hexadecimal digits and hyphens only, not empty, not too long.
bool IsValidVstInstanceId(std::string_view id);

// The whole file parsed as JSON; empty when it cannot be read, is too large
// or too deeply nested, or does not parse.
std::optional<nlohmann::json> ReadJsonFile(const std::filesystem::path& path);

// The instance a file's JSON describes, or empty when a required key is
// missing or of the wrong type, the id is invalid, the lists are not arrays,
// or the heartbeat is 4 s or more older than `nowWallMs`.
std::optional<VstInstance> ParseVstInstanceFile(const nlohmann::json& file, int64_t nowWallMs);

// Every valid, live instance file in <bridge>/instances, in folder order.
std::vector<VstInstance> ScanVstInstances(int64_t nowWallMs);
std::vector<VstInstance> ScanVstInstances();

// Writes `value` compactly to `path` through a temporary file created anew
// beside it ("<path>.tmp-<thread hash>") and a rename; creates the folder.
// On failure `why` (when given) receives the system's reason.
bool WriteJsonFileAtomically(const std::filesystem::path& path, const nlohmann::json& value,
                             std::string* why = nullptr);

enum class VstCommandOutcome {
    Written,
    Refused,    // the id, the lists or the instance's own file do not allow it
    NotWritten, // allowed, but the file could not be written: worth trying again
};

// Writes <bridge>/commands/<id>.json with the new lists and revision, after
// checking the id and re-reading the instance's own file: its "instanceId" and
// "version" must match this program's. Nothing is written unless Written;
// `why` receives the reason of NotWritten.
VstCommandOutcome WriteVstInstanceCommand(const std::string& instanceId, uint64_t revision,
                                          const nlohmann::json& modifiers, const nlohmann::json& processors,
                                          std::string* why = nullptr);
// True when WriteVstInstanceCommand wrote it.
bool SendVstInstanceCommand(const std::string& instanceId, uint64_t revision, const nlohmann::json& modifiers,
                            const nlohmann::json& processors);
