#pragma once
// JSON forms of KeyMask, ArpeggiatorSettings and Processor, and the loading of
// an arpeggiator preset. Readers clamp every field to the range the engine and
// the editors expect; errors are the JSON library's exceptions, plus
// std::invalid_argument("Unsupported processor kind").
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/processor.h"

using json = nlohmann::json;

// The largest step count the arpeggiator editor offers. A file cannot ask for
// more: every step costs fourteen list entries.
inline constexpr uint32_t kMaxArpeggiatorSteps = 128;

void to_json(json& j, const KeyMask& mask);
void from_json(const json& j, KeyMask& mask);

void to_json(json& j, const ArpeggiatorSettings& settings);
void from_json(const json& j, ArpeggiatorSettings& settings);

void to_json(json& j, const Processor& processor);
void from_json(const json& j, Processor& processor);
void from_json(const json& j, std::vector<Processor>& processors);
// The same as a value; 302 unless `j` is an array.
std::vector<Processor> ProcessorsFromJson(const json& j);

// The settings under `key` of an object, read over fresh defaults, or
// `fallback` when the key is missing; 306 when `j` is not an object.
ArpeggiatorSettings ArpeggiatorSettingsValue(const json& j, const char* key, const ArpeggiatorSettings& fallback);

// Replaces `settings` with the "settings" of "<name>.arpeggiator.json" in the
// presets folder; leaves them untouched (returning false) when the name is not
// a bare name or the file cannot be read.
bool LoadArpeggiatorPreset(const std::string& name, ArpeggiatorSettings& settings);
