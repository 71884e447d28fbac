#include "model/processor_json.h"

#include <algorithm>
#include <stdexcept>

#include "core/data_file.h"
#include "core/file_io.h"
#include "core/json_number.h"
#include "model/ids.h"
#include "model/preset_name.h"

namespace {

template <typename T> void ReadPlainList(const json& object, const char* key, std::vector<T>& list)
{
    auto it = object.find(key);
    if (it == object.end())
        return;
    RequireJsonArray(*it);
    // A pattern has at most kMaxArpeggiatorSteps steps; entries beyond are
    // dropped so an oversized file cannot grow every list with it.
    std::vector<T> read;
    read.reserve(std::min<size_t>(it->size(), kMaxArpeggiatorSteps));
    for (const json& element : *it) {
        if (read.size() == kMaxArpeggiatorSteps)
            break;
        read.push_back(JsonPlainInt<T>(element));
    }
    list = std::move(read);
}

template <typename T> void ClampEntries(std::vector<T>& list, int lowest, int highest)
{
    for (T& v : list)
        v = static_cast<T>(std::clamp<int>(v, lowest, highest));
}

template <typename T> void OrderPair(T& low, T& high)
{
    if (high < low)
        std::swap(low, high);
}

template <typename T> void OrderPairs(std::vector<T>& low, std::vector<T>& high)
{
    size_t n = std::min(low.size(), high.size());
    for (size_t i = 0; i < n; ++i)
        OrderPair(low[i], high[i]);
}

const char* ModeName(ArpeggiatorMode mode)
{
    switch (mode) {
    case ArpeggiatorMode::Down:
        return "down";
    case ArpeggiatorMode::Chord:
        return "chord";
    default:
        return "up";
    }
}

} // namespace

void to_json(json& j, const KeyMask& mask)
{
    j = json::object();
    j["m0"] = mask.m0;
    j["m1"] = mask.m1;
    j["min"] = static_cast<uint64_t>(mask.min);
    j["max"] = static_cast<uint64_t>(mask.max);
}

void from_json(const json& j, KeyMask& mask)
{
    KeyMask defaults;
    if (j.is_null()) {
        mask = defaults;
        return;
    }
    RequireJsonObject(j);
    ReadJsonKeyOr(j, "m0", mask.m0, defaults.m0, JsonPlainInt<uint64_t>);
    ReadJsonKeyOr(j, "m1", mask.m1, defaults.m1, JsonPlainInt<uint64_t>);
    ReadJsonKeyOr(j, "min", mask.min, defaults.min, JsonPlainInt<uint8_t>);
    ReadJsonKeyOr(j, "max", mask.max, defaults.max, JsonPlainInt<uint8_t>);
}

void to_json(json& j, const ArpeggiatorSettings& s)
{
    auto unsignedList = [](const auto& list) {
        json a = json::array();
        for (auto v : list)
            a.push_back(static_cast<uint64_t>(v));
        return a;
    };
    auto signedList = [](const auto& list) {
        json a = json::array();
        for (auto v : list)
            a.push_back(static_cast<int64_t>(v));
        return a;
    };
    j = json::object();
    j["keyMask"] = s.keyMask;
    j["channelMask"] = static_cast<uint64_t>(s.channelMask);
    j["stepCount"] = static_cast<uint64_t>(s.stepCount);
    j["stepRateIndex"] = static_cast<uint64_t>(s.stepRateIndex);
    j["globalDelayMs"] = static_cast<int64_t>(s.globalDelayMs);
    j["swingPercent"] = static_cast<uint64_t>(s.swingPercent);
    j["velocityHumanizeMinOffset"] = static_cast<int64_t>(s.velocityHumanizeMinOffset);
    j["velocityHumanizeMaxOffset"] = static_cast<int64_t>(s.velocityHumanizeMaxOffset);
    j["timingHumanizeMinMs"] = static_cast<int64_t>(s.timingHumanizeMinMs);
    j["timingHumanizeMaxMs"] = static_cast<int64_t>(s.timingHumanizeMaxMs);
    j["mode"] = ModeName(s.mode);
    j["octaveRepeats"] = static_cast<int64_t>(s.octaveRepeats);
    j["scaleMode"] = s.scaleMode;
    j["scaleUsesGlobal"] = s.scaleUsesGlobal;
    j["scaleRoot"] = static_cast<uint64_t>(s.scaleRoot);
    j["scaleType"] = static_cast<uint64_t>(s.scaleType);
    j["scaleSnappingMode"] = static_cast<uint64_t>(s.scaleSnappingMode);
    j["stepOffsets"] = signedList(s.stepOffsets);
    j["stepMuted"] = unsignedList(s.stepMuted);
    j["stepTies"] = unsignedList(s.stepTies);
    j["stepVelocityOffsets"] = signedList(s.stepVelocityOffsets);
    j["stepPitchRandomnessMin"] = signedList(s.stepPitchRandomnessMin);
    j["stepPitchRandomnessMax"] = signedList(s.stepPitchRandomnessMax);
    j["stepVelocityRandomnessMin"] = signedList(s.stepVelocityRandomnessMin);
    j["stepVelocityRandomnessMax"] = signedList(s.stepVelocityRandomnessMax);
    j["stepGateLength"] = unsignedList(s.stepGateLength);
    j["stepGateRandomnessMin"] = signedList(s.stepGateRandomnessMin);
    j["stepGateRandomnessMax"] = signedList(s.stepGateRandomnessMax);
    j["stepTimingOffsetsMs"] = signedList(s.stepTimingOffsetsMs);
    j["stepTimingRandomnessMinMs"] = signedList(s.stepTimingRandomnessMinMs);
    j["stepTimingRandomnessMaxMs"] = signedList(s.stepTimingRandomnessMaxMs);
}

// Reads over the caller's settings (normally fresh defaults): a missing key
// keeps what is there.
void from_json(const json& j, ArpeggiatorSettings& s)
{
    RequireJsonObject(j);

    auto keyMask = j.find("keyMask");
    if (keyMask != j.end()) {
        KeyMask mask;
        from_json(*keyMask, mask);
        s.keyMask = mask;
    }
    ReadJsonKey(j, "channelMask", s.channelMask, JsonPlainInt<uint16_t>);
    ReadJsonKey(j, "stepCount", s.stepCount, [](const json& v) {
        return JsonClampedInt<uint32_t>(v, 1, kMaxArpeggiatorSteps);
    });
    ReadJsonKey(j, "stepRateIndex", s.stepRateIndex, JsonPlainInt<uint8_t>);
    ReadJsonKey(j, "swingPercent", s.swingPercent, [](const json& v) { return JsonClampedInt<uint8_t>(v, 0, 100); });

    auto velocityOffset = [](const json& v) { return JsonClampedInt<int8_t>(v, -127, 127); };
    auto timingOffset = [](const json& v) { return JsonClampedInt<int8_t>(v, -30, 30); };
    ReadJsonKey(j, "velocityHumanizeMinOffset", s.velocityHumanizeMinOffset, velocityOffset);
    ReadJsonKey(j, "velocityHumanizeMaxOffset", s.velocityHumanizeMaxOffset, velocityOffset);
    ReadJsonKey(j, "timingHumanizeMinMs", s.timingHumanizeMinMs, timingOffset);
    ReadJsonKey(j, "timingHumanizeMaxMs", s.timingHumanizeMaxMs, timingOffset);
    OrderPair(s.velocityHumanizeMinOffset, s.velocityHumanizeMaxOffset);
    OrderPair(s.timingHumanizeMinMs, s.timingHumanizeMaxMs);

    ReadJsonKey(j, "mode", s.mode, [](const json& v) {
        std::string mode = JsonString(v);
        if (mode == "down")
            return ArpeggiatorMode::Down;
        if (mode == "chord")
            return ArpeggiatorMode::Chord;
        return ArpeggiatorMode::Up;
    });
    ReadJsonKey(j, "octaveRepeats", s.octaveRepeats, [](const json& v) { return JsonClampedInt<int8_t>(v, -4, 4); });
    ReadJsonKey(j, "scaleMode", s.scaleMode, JsonBool);
    ReadJsonKey(j, "scaleUsesGlobal", s.scaleUsesGlobal, JsonBool);
    ReadJsonKey(j, "scaleRoot", s.scaleRoot, [](const json& v) { return JsonClampedInt<uint8_t>(v, 0, 11); });
    ReadJsonKey(j, "scaleType", s.scaleType, [](const json& v) { return JsonClampedInt<uint8_t>(v, 0, 119); });
    ReadJsonKey(j, "scaleSnappingMode", s.scaleSnappingMode,
                [](const json& v) { return static_cast<ScaleSnappingMode>(JsonClampedInt<uint8_t>(v, 0, 2)); });
    ReadJsonKey(j, "globalDelayMs", s.globalDelayMs, [](const json& v) { return JsonClampedInt<int16_t>(v, -500, 500); });

    ReadPlainList(j, "stepOffsets", s.stepOffsets);
    ReadPlainList(j, "stepMuted", s.stepMuted);
    ReadPlainList(j, "stepTies", s.stepTies);
    ReadPlainList(j, "stepVelocityOffsets", s.stepVelocityOffsets);
    ReadPlainList(j, "stepPitchRandomnessMin", s.stepPitchRandomnessMin);
    ReadPlainList(j, "stepPitchRandomnessMax", s.stepPitchRandomnessMax);
    ReadPlainList(j, "stepVelocityRandomnessMin", s.stepVelocityRandomnessMin);
    ReadPlainList(j, "stepVelocityRandomnessMax", s.stepVelocityRandomnessMax);
    ReadPlainList(j, "stepGateLength", s.stepGateLength);
    ReadPlainList(j, "stepGateRandomnessMin", s.stepGateRandomnessMin);
    ReadPlainList(j, "stepGateRandomnessMax", s.stepGateRandomnessMax);
    ReadPlainList(j, "stepTimingOffsetsMs", s.stepTimingOffsetsMs);
    ReadPlainList(j, "stepTimingRandomnessMinMs", s.stepTimingRandomnessMinMs);
    ReadPlainList(j, "stepTimingRandomnessMaxMs", s.stepTimingRandomnessMaxMs);

    s.ResizeSteps(0);

    for (uint8_t& gate : s.stepGateLength)
        gate = std::min<uint8_t>(gate, 100);
    ClampEntries(s.stepPitchRandomnessMin, -12, 12);
    ClampEntries(s.stepPitchRandomnessMax, -12, 12);
    ClampEntries(s.stepVelocityRandomnessMin, -127, 127);
    ClampEntries(s.stepVelocityRandomnessMax, -127, 127);
    ClampEntries(s.stepGateRandomnessMin, -100, 100);
    ClampEntries(s.stepGateRandomnessMax, -100, 100);
    ClampEntries(s.stepTimingRandomnessMinMs, -100, 100);
    ClampEntries(s.stepTimingRandomnessMaxMs, -100, 100);
    ClampEntries(s.stepTimingOffsetsMs, -100, 100);
    OrderPairs(s.stepPitchRandomnessMin, s.stepPitchRandomnessMax);
    OrderPairs(s.stepVelocityRandomnessMin, s.stepVelocityRandomnessMax);
    OrderPairs(s.stepGateRandomnessMin, s.stepGateRandomnessMax);
    OrderPairs(s.stepTimingRandomnessMinMs, s.stepTimingRandomnessMaxMs);
}

ArpeggiatorSettings ArpeggiatorSettingsValue(const json& j, const char* key, const ArpeggiatorSettings& fallback)
{
    RequireJsonObject(j);
    auto it = j.find(key);
    if (it == j.end())
        return fallback;
    ArpeggiatorSettings settings;
    from_json(*it, settings);
    return settings;
}

void to_json(json& j, const Processor& p)
{
    j = json::object();
    j["uniqueId"] = p.uniqueId;
    j["sourcePortId"] = p.sourcePortId;
    j["active"] = p.active;
    j["kind"] = "arpeggiator";
    j["settings"] = p.settings;
}

void from_json(const json& j, Processor& p)
{
    RequireJsonObject(j);
    auto id = j.find("uniqueId");
    p.uniqueId = id != j.end() ? JsonPlainInt<uint64_t>(*id) : GenerateUniqueId();
    ReadJsonKeyOr(j, "sourcePortId", p.sourcePortId, ~uint64_t{0}, JsonPlainInt<uint64_t>);
    ReadJsonKeyOr(j, "active", p.active, true, JsonBool);
    auto kind = j.find("kind");
    if (kind != j.end() && JsonString(*kind) != "arpeggiator")
        throw std::invalid_argument("Unsupported processor kind");
    p.settings = ArpeggiatorSettingsValue(j, "settings", ArpeggiatorSettings{});
}

void from_json(const json& j, std::vector<Processor>& processors)
{
    RequireJsonArray(j);
    std::vector<Processor> read;
    read.reserve(j.size());
    for (const json& element : j) {
        Processor p;
        from_json(element, p);
        read.push_back(std::move(p));
    }
    processors = std::move(read);
}

std::vector<Processor> ProcessorsFromJson(const json& j)
{
    std::vector<Processor> processors;
    from_json(j, processors);
    return processors;
}

bool LoadArpeggiatorPreset(const std::string& name, ArpeggiatorSettings& settings)
{
    std::filesystem::path path = PresetFilePath(name, ".arpeggiator.json");
    if (path.empty())
        return false;
    JsonDataFile file = ReadJsonDataFile(path, FileLimits::Preset);
    if (file.status != DataFileStatus::Read)
        return false;
    try {
        ArpeggiatorSettings read = ArpeggiatorSettingsValue(file.value, "settings", ArpeggiatorSettings{});
        read.ResizeSteps(0);
        settings = std::move(read);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}
