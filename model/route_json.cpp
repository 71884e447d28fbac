#include "model/route_json.h"

#include "core/json_number.h"
#include "model/modifier_json.h"
#include "model/processor_json.h"

void to_json(json& j, const RouteTrigger& t)
{
    j = json::object();
    j["when"] = static_cast<uint64_t>(t.when);
    j["message"] = static_cast<uint64_t>(t.message);
    j["outputPortId"] = t.outputPortId;
    j["note"] = static_cast<uint64_t>(t.note);
    j["velocity"] = static_cast<uint64_t>(t.velocity);
    j["controller"] = static_cast<uint64_t>(t.controller);
    j["value"] = static_cast<uint64_t>(t.value);
    j["program"] = static_cast<uint64_t>(t.program);
}

void from_json(const json& j, RouteTrigger& t)
{
    RouteTrigger d;
    if (j.is_null()) {
        t = d;
        return;
    }
    RequireJsonObject(j);
    ReadJsonKeyOr(j, "when", t.when, d.when, JsonEnumInt<TriggerWhen>);
    ReadJsonKeyOr(j, "message", t.message, d.message, JsonEnumInt<TriggerMessage>);
    ReadJsonKeyOr(j, "outputPortId", t.outputPortId, d.outputPortId, JsonId);
    ReadJsonKeyOr(j, "note", t.note, d.note, JsonPlainInt<uint8_t>);
    ReadJsonKeyOr(j, "velocity", t.velocity, d.velocity, JsonPlainInt<uint8_t>);
    ReadJsonKeyOr(j, "controller", t.controller, d.controller, JsonPlainInt<uint8_t>);
    ReadJsonKeyOr(j, "value", t.value, d.value, JsonPlainInt<uint8_t>);
    ReadJsonKeyOr(j, "program", t.program, d.program, JsonPlainInt<uint8_t>);
}

void from_json(const json& j, std::vector<RouteTrigger>& triggers)
{
    RequireJsonArray(j);
    std::vector<RouteTrigger> read;
    read.reserve(j.size());
    for (const json& element : j) {
        RouteTrigger t;
        from_json(element, t);
        read.push_back(t);
    }
    triggers = std::move(read);
}

void from_json(const json& j, std::vector<uint64_t>& keys)
{
    RequireJsonArray(j);
    std::vector<uint64_t> read;
    read.reserve(j.size());
    for (const json& element : j)
        read.push_back(JsonId(element));
    keys = std::move(read);
}

namespace {

// Calls add(key, value) for each [key, value] pair in order.
template <typename Add> void ReadPairs(const json& j, Add add)
{
    RequireJsonArray(j);
    for (const json& pair : j) {
        RequireJsonArray(pair);
        uint64_t key = JsonId(pair.at(0));
        add(key, pair.at(1));
    }
}

} // namespace

void to_json(json& j, const OutputVoiceIndexMap& map)
{
    j = json::array();
    for (const auto& [port, voice] : map)
        j.push_back(json::array({port, static_cast<uint64_t>(voice)}));
}

void from_json(const json& j, OutputVoiceIndexMap& map)
{
    OutputVoiceIndexMap read;
    ReadPairs(j, [&](uint64_t key, const json& value) {
        uint8_t voice = JsonPlainInt<uint8_t>(value);
        read.emplace(key, voice);
    });
    map = std::move(read);
}

void to_json(json& j, const PortModifierMap& map)
{
    j = json::array();
    for (const auto& [port, modifiers] : map) {
        json list;
        to_json(list, modifiers);
        j.push_back(json::array({port, std::move(list)}));
    }
}

void from_json(const json& j, PortModifierMap& map)
{
    PortModifierMap read;
    ReadPairs(j, [&](uint64_t key, const json& value) {
        std::vector<Modifier> modifiers;
        from_json(value, modifiers);
        read.emplace(key, std::move(modifiers));
    });
    map = std::move(read);
}

void to_json(json& j, const Route& r)
{
    j = json::object();
    j["uniqueId"] = r.uniqueId;
    j["enabled"] = r.enabled;
    j["voiceSplitting"] = static_cast<uint64_t>(r.voiceSplitting);
    j["modifiersActive"] = r.modifiersActive;
    j["name"] = r.name;
    j["clockInputPortId"] = r.clockInputPortId;
    j["inputs"] = r.inputs;
    j["outputs"] = r.outputs;
    j["mutedInputs"] = r.mutedInputs;
    j["mutedOutputs"] = r.mutedOutputs;
    json triggers = json::array();
    for (const RouteTrigger& t : r.triggers)
        triggers.push_back(t);
    j["triggers"] = std::move(triggers);
    to_json(j["outputVoiceIndices"], r.outputVoiceIndices);
    json processors = json::array();
    for (const Processor& p : r.processors)
        processors.push_back(p);
    j["processors"] = std::move(processors);
    to_json(j["modifiers"], r.modifiers);
    to_json(j["inputModifiers"], r.inputModifiers);
    to_json(j["outputModifiers"], r.outputModifiers);
}

namespace {

template <typename T> T ReadWhole(const json& j)
{
    T value;
    from_json(j, value);
    return value;
}

} // namespace

void from_json(const json& j, Route& r)
{
    Route d;
    if (j.is_null()) {
        r = std::move(d);
        return;
    }
    RequireJsonObject(j);
    ReadJsonKeyOr(j, "uniqueId", r.uniqueId, d.uniqueId, JsonId);
    ReadJsonKeyOr(j, "enabled", r.enabled, d.enabled, JsonBool);
    ReadJsonKeyOr(j, "voiceSplitting", r.voiceSplitting, d.voiceSplitting, JsonPlainInt<VoiceSplittingMode>);
    ReadJsonKeyOr(j, "modifiersActive", r.modifiersActive, d.modifiersActive, JsonBool);
    ReadJsonKeyOr(j, "name", r.name, d.name, JsonString);
    ReadJsonKeyOr(j, "clockInputPortId", r.clockInputPortId, d.clockInputPortId, JsonId);
    ReadJsonKeyOr(j, "inputs", r.inputs, d.inputs, ReadWhole<std::vector<uint64_t>>);
    ReadJsonKeyOr(j, "outputs", r.outputs, d.outputs, ReadWhole<std::vector<uint64_t>>);
    ReadJsonKeyOr(j, "mutedInputs", r.mutedInputs, d.mutedInputs, ReadWhole<std::vector<uint64_t>>);
    ReadJsonKeyOr(j, "mutedOutputs", r.mutedOutputs, d.mutedOutputs, ReadWhole<std::vector<uint64_t>>);
    ReadJsonKeyOr(j, "triggers", r.triggers, d.triggers, ReadWhole<std::vector<RouteTrigger>>);
    ReadJsonKeyOr(j, "outputVoiceIndices", r.outputVoiceIndices, d.outputVoiceIndices, ReadWhole<OutputVoiceIndexMap>);
    ReadJsonKeyOr(j, "processors", r.processors, d.processors, ReadWhole<std::vector<Processor>>);
    ReadJsonKeyOr(j, "modifiers", r.modifiers, d.modifiers, ReadWhole<std::vector<Modifier>>);
    ReadJsonKeyOr(j, "inputModifiers", r.inputModifiers, d.inputModifiers, ReadWhole<PortModifierMap>);
    ReadJsonKeyOr(j, "outputModifiers", r.outputModifiers, d.outputModifiers, ReadWhole<PortModifierMap>);
}

void RoutesFromJson(const json& j, std::vector<Route>& routes)
{
    RequireJsonArray(j);
    std::vector<Route> read;
    read.reserve(j.size());
    for (const json& element : j) {
        Route r;
        from_json(element, r);
        read.push_back(std::move(r));
    }
    routes = std::move(read);
}

void from_json(const json& j, std::vector<Route>& routes)
{
    RoutesFromJson(j, routes);
}

void RenameJsonKeyRecursive(json& root, const std::string& oldKey, const std::string& newKey)
{
    // Children before their parents, without recursion (see JsonNodesPreOrder).
    std::vector<json*> nodes = JsonNodesPreOrder(root);
    for (auto node = nodes.rbegin(); node != nodes.rend(); ++node) {
        json& j = **node;
        if (!j.is_object())
            continue;
        auto old = j.find(oldKey);
        if (old == j.end())
            continue;
        if (!j.contains(newKey))
            j[newKey] = std::move(*old);
        j.erase(oldKey);
    }
}
