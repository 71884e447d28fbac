#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

// Remote control: a Program Change on one chosen input port loads the routes
// preset mapped to its program number. The UI thread owns the configuration;
// the engine sees only the two atomics.

struct RemoteControlMapping {
    int32_t programIndex = 0;   // 0..127
    std::string presetName;     // routes preset; empty = nothing is loaded

    bool operator==(const RemoteControlMapping&) const = default;
};

struct RemoteControlConfig {
    uint64_t inputPortId = ~uint64_t{0}; // Port key; -1 = none
    std::vector<RemoteControlMapping> mappings;

    bool operator==(const RemoteControlConfig&) const = default;
};

// UI thread.
RemoteControlConfig& GetRemoteControlConfig();

// Key of the remote-control input port (-1 = none): stored with release by the
// UI thread whenever the config's port is set, loaded with acquire by the engine.
extern std::atomic<uint64_t> RemoteControlInputPortId;
inline std::atomic<uint64_t>& RemoteControlInputPort = RemoteControlInputPortId;
// Program number captured by the engine, -1 = none; the UI takes it by
// exchanging it with -1.
extern std::atomic<int32_t> PendingRemoteProgram;

// The window adds at most this many mappings, and a file gives no more.
inline constexpr size_t kMaxRemoteControlMappings = 128;

// JSON form of remote-control.json. Readers throw the JSON library's type
// errors; nothing is clamped here (start-up clamps the program numbers). A
// list longer than kMaxRemoteControlMappings is cut to its first entries.
void to_json(nlohmann::json& j, const RemoteControlMapping& mapping);
void from_json(const nlohmann::json& j, RemoteControlMapping& mapping);
void to_json(nlohmann::json& j, const RemoteControlConfig& config);
// A null value leaves the record as it is.
void from_json(const nlohmann::json& j, RemoteControlConfig& config);

// Limits every program number to 0..127.
void ClampRemoteControlPrograms(RemoteControlConfig& config);

// The smallest program number 0..127 that no mapping uses, leaving out the
// mapping at `skip`; -1 when every number is taken.
int32_t SmallestFreeRemoteProgram(const std::vector<RemoteControlMapping>& mappings, size_t skip = SIZE_MAX);

// A program knob turned to `value`: clamped to 0..127, and when another
// mapping already uses it, the smallest number no other mapping uses (the
// clamped value stays when every number is taken).
void SetRemoteMappingProgram(std::vector<RemoteControlMapping>& mappings, size_t index, int32_t value);

// Appends {the smallest free program, the first preset name}. False, with
// nothing added, when the list is full, no number is free or there is no
// preset.
bool AddRemoteControlMapping(RemoteControlConfig& config, const std::vector<std::string>& presetNames);
