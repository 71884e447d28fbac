/*
 * Converts the model's arpeggiator records to and from JSON. It expands the field lists of
 * model/record_fields.h with the write and read macros, then repairs what a list-driven read
 * cannot: it orders min/max pairs, makes the step lists one length and clamps their entries.
 * Processor readers refuse any "kind" other than "arpeggiator". The vector reader and the preset
 * loader both build the whole result aside before assigning to the caller's value, so a failure
 * leaves that value as it was.
 */
#include "model/processor_json.h"

#include <algorithm>
#include <stdexcept>

#include "core/data_file.h"
#include "core/file_io.h"
#include "core/json_number.h"
#include "model/preset_name.h"
#include "model/record_fields.h"

namespace {

// Each entry is widened to int before clamping, so a signed byte of -50 clamped to -12..12 becomes
// -12. The bounds must fit T, because the result is cast back to T.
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
    // Only the common length is ordered. After ResizeSteps both lists have the same length, so
    // here every entry is covered.
    size_t n = std::min(low.size(), high.size());
    for (size_t i = 0; i < n; ++i)
        OrderPair(low[i], high[i]);
}

} // namespace

namespace codec {

json ArpeggiatorModes::Write(ArpeggiatorMode v)
{
    switch (v) {
    case ArpeggiatorMode::Down:
        return "down";
    case ArpeggiatorMode::Chord:
        return "chord";
    // Up, and any value outside the three named modes, is written as "up".
    default:
        return "up";
    }
}

ArpeggiatorMode ArpeggiatorModes::Read(const json& j)
{
    std::string mode = JsonString(j);
    if (mode == "down")
        return ArpeggiatorMode::Down;
    if (mode == "chord")
        return ArpeggiatorMode::Chord;
    // An unknown name reads as Up instead of failing the load.
    return ArpeggiatorMode::Up;
}

} // namespace codec

void to_json(json& j, const KeyMask& record)
{
    j = json::object();
    TARNWICK_KEY_MASK_FIELDS(TARNWICK_FIELD_WRITE)
}

void from_json(const json& j, KeyMask& record)
{
    KeyMask defaults;
    // A null keyMask reads as the default mask. Any other value must pass RequireJsonObject.
    if (j.is_null()) {
        record = defaults;
        return;
    }
    RequireJsonObject(j);
    TARNWICK_KEY_MASK_FIELDS(TARNWICK_FIELD_READ_OR_DEFAULT)
}

void to_json(json& j, const ArpeggiatorSettings& record)
{
    j = json::object();
    TARNWICK_ARPEGGIATOR_FIELDS(TARNWICK_FIELD_WRITE)
}

// Reads over the caller's settings (normally fresh defaults): a missing key
// keeps what is there. Each value is limited as it is read (see the field
// list); the pairs are then put in order and the step lists made one length.
void from_json(const json& j, ArpeggiatorSettings& record)
{
    RequireJsonObject(j);
    TARNWICK_ARPEGGIATOR_FIELDS(TARNWICK_FIELD_READ)
    ArpeggiatorSettings& s = record;
    // The reads have already clamped each value, so only the order is left to fix: min 20 and max
    // -5 become min -5 and max 20.
    OrderPair(s.velocityHumanizeMinOffset, s.velocityHumanizeMaxOffset);
    OrderPair(s.timingHumanizeMinMs, s.timingHumanizeMaxMs);

    // Pads every list to the larger of stepCount and the longest list. Both are capped at 128 as
    // they are read, so the result is at most 128. The clamps and pair ordering below therefore
    // cover padded entries as well as read ones.
    s.ResizeSteps(0);

    // Gate length is unsigned, so only the top needs limiting: 150 becomes 100.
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
    // Ordered after clamping, so each step's min is at most its max and both lie within the range.
    OrderPairs(s.stepPitchRandomnessMin, s.stepPitchRandomnessMax);
    OrderPairs(s.stepVelocityRandomnessMin, s.stepVelocityRandomnessMax);
    OrderPairs(s.stepGateRandomnessMin, s.stepGateRandomnessMax);
    OrderPairs(s.stepTimingRandomnessMinMs, s.stepTimingRandomnessMaxMs);
}

ArpeggiatorSettings ArpeggiatorSettingsValue(const json& j, const char* key, const ArpeggiatorSettings& fallback)
{
    RequireJsonObject(j);
    auto it = j.find(key);
    // A missing key returns the fallback unchanged. A present key is read over fresh defaults,
    // never over the fallback.
    if (it == j.end())
        return fallback;
    ArpeggiatorSettings settings;
    from_json(*it, settings);
    return settings;
}

void to_json(json& j, const Processor& record)
{
    j = json::object();
    TARNWICK_PROCESSOR_FIELDS(TARNWICK_FIELD_WRITE)
    j["kind"] = "arpeggiator";
}

// A missing "uniqueId" gives a fresh id (the default's).
void from_json(const json& j, Processor& record)
{
    RequireJsonObject(j);
    auto kind = j.find("kind");
    // A missing "kind" is taken as an arpeggiator. Only a kind that is present and different
    // throws.
    if (kind != j.end() && JsonString(*kind) != "arpeggiator")
        throw std::invalid_argument("Unsupported processor kind");
    // The field reads fall back to this value. Constructing it draws a new id from
    // GenerateUniqueId, even when the file has its own.
    const Processor defaults;
    TARNWICK_PROCESSOR_FIELDS(TARNWICK_FIELD_READ_OR_DEFAULT)
}

void from_json(const json& j, std::vector<Processor>& processors)
{
    RequireJsonArray(j);
    // Built aside, so a bad element throws before processors is replaced and the caller's list
    // stays whole.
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
    // Any status other than Read gives false, with settings unchanged.
    if (file.status != DataFileStatus::Read)
        return false;
    // Read errors are caught here and give false. settings is assigned only after a full read, so
    // it is untouched on failure. A file without "settings" loads as defaults.
    try {
        ArpeggiatorSettings read = ArpeggiatorSettingsValue(file.value, "settings", ArpeggiatorSettings{});
        read.ResizeSteps(0);
        settings = std::move(read);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}
