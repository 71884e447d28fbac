/*
 * Holds the remote-control settings and the two atomics shared with the engine. It reads and
 * writes those settings as JSON, and keeps mapping program numbers within 0..127 and distinct
 * while the window edits them. Each reader builds a fresh record and assigns it only after every
 * key was read, so a throw leaves the caller's record as it was. SmallestFreeRemoteProgram is the
 * shared search behind both the knob edit and adding a mapping.
 */
#include "engine/remote_control.h"

#include <algorithm>
#include <array>

#include <nlohmann/json.hpp>

#include "core/json_number.h"

// All ones means no port, matching the default of RemoteControlConfig::inputPortId.
std::atomic<uint64_t> RemoteControlInputPortId{~uint64_t{0}};
std::atomic<int32_t> PendingRemoteProgram{-1};

RemoteControlConfig& GetRemoteControlConfig()
{
    // Function-local static: built on the first call, one instance for the whole process.
    static RemoteControlConfig config;
    return config;
}

void to_json(nlohmann::json& j, const RemoteControlMapping& mapping)
{
    j = nlohmann::json{{"programIndex", mapping.programIndex}, {"presetName", mapping.presetName}};
}

void from_json(const nlohmann::json& j, RemoteControlMapping& mapping)
{
    // A null mapping becomes the default one (program 0, no preset), unlike a null config, which
    // leaves the record untouched.
    if (j.is_null()) {
        mapping = RemoteControlMapping{};
        return;
    }
    if (!j.is_object())
        ThrowJsonCannotUseValue(j);
    RemoteControlMapping read;
    // Any int32 is accepted here; ClampRemoteControlPrograms narrows it to 0..127 later.
    ReadJsonKey(j, "programIndex", read.programIndex,
                [](const nlohmann::json& v) { return JsonClampedInt<int32_t>(v, INT32_MIN, INT32_MAX); });
    ReadJsonKey(j, "presetName", read.presetName, [](const nlohmann::json& v) { return JsonString(v); });
    mapping = std::move(read);
}

void to_json(nlohmann::json& j, const RemoteControlConfig& config)
{
    nlohmann::json mappings = nlohmann::json::array();
    for (const RemoteControlMapping& mapping : config.mappings)
        mappings.push_back(mapping);
    j = nlohmann::json{{"inputPortId", config.inputPortId}, {"mappings", std::move(mappings)}};
}

void from_json(const nlohmann::json& j, RemoteControlConfig& config)
{
    if (j.is_null())
        return;
    if (!j.is_object())
        ThrowJsonCannotUseValue(j);
    RemoteControlConfig read;
    ReadJsonKey(j, "inputPortId", read.inputPortId, [](const nlohmann::json& v) { return JsonPlainInt<uint64_t>(v); });
    auto it = j.find("mappings");
    if (it != j.end()) {
        RequireJsonArray(*it);
        for (const nlohmann::json& element : *it) {
            // Elements past the limit are never parsed, so a malformed entry beyond the first 128
            // cannot throw.
            if (read.mappings.size() == kMaxRemoteControlMappings)
                break;
            read.mappings.push_back(element.get<RemoteControlMapping>());
        }
    }
    config = std::move(read);
}

void ClampRemoteControlPrograms(RemoteControlConfig& config)
{
    for (RemoteControlMapping& mapping : config.mappings)
        mapping.programIndex = std::clamp(mapping.programIndex, 0, 127);
}

int32_t SmallestFreeRemoteProgram(const std::vector<RemoteControlMapping>& mappings, size_t skip)
{
    // used[p] is true when some mapping other than `skip` holds program p, and out-of-range
    // numbers are ignored. Example: programs {0, 1, 200} with skip 1 mark only 0, so the answer is
    // 1.
    std::array<bool, 128> used{};
    for (size_t i = 0; i < mappings.size(); ++i)
        if (i != skip && mappings[i].programIndex >= 0 && mappings[i].programIndex <= 127)
            used[static_cast<size_t>(mappings[i].programIndex)] = true;
    for (int32_t program = 0; program < 128; ++program)
        if (!used[static_cast<size_t>(program)])
            return program;
    return -1;
}

void SetRemoteMappingProgram(std::vector<RemoteControlMapping>& mappings, size_t index, int32_t value)
{
    if (index >= mappings.size())
        return;
    const int32_t clamped = std::clamp(value, 0, 127);
    bool taken = false;
    for (size_t i = 0; i < mappings.size(); ++i)
        taken = taken || (i != index && mappings[i].programIndex == clamped);
    // Example: programs {5, 7} with index 0 set to 7. Index 1 already uses 7, so index 0 gets the
    // smallest number index 1 leaves free, which is 0.
    const int32_t free = taken ? SmallestFreeRemoteProgram(mappings, index) : clamped;
    mappings[index].programIndex = free >= 0 ? free : clamped;
}

bool AddRemoteControlMapping(RemoteControlConfig& config, const std::vector<std::string>& presetNames)
{
    if (config.mappings.size() >= kMaxRemoteControlMappings || presetNames.empty())
        return false;
    // The default skip excludes no mapping, so every existing number counts as used.
    const int32_t program = SmallestFreeRemoteProgram(config.mappings);
    if (program < 0)
        return false;
    config.mappings.push_back({program, presetNames.front()});
    return true;
}
