/*
 * Converts routes, their triggers and port-keyed maps between the model structs and nlohmann JSON,
 * and renames a key throughout a JSON tree. Record fields go through the field-list macros, which
 * expand to one write or read step per field. Readers of arrays and maps fill a local container
 * and assign it to the target at the end. Port-keyed maps are stored as arrays of [key, value]
 * pairs.
 */
#include "model/route_json.h"

#include "core/json_number.h"
#include "model/modifier_json.h"
#include "model/processor_json.h"
#include "model/record_fields.h"

void to_json(json& j, const RouteTrigger& record)
{
    j = json::object();
    TARNWICK_ROUTE_TRIGGER_FIELDS(TARNWICK_FIELD_WRITE)
}

void from_json(const json& j, RouteTrigger& record)
{
    RouteTrigger defaults;
    // A null value reads as a default trigger instead of being rejected; any other value must be
    // an object.
    if (j.is_null()) {
        record = defaults;
        return;
    }
    RequireJsonObject(j);
    TARNWICK_ROUTE_TRIGGER_FIELDS(TARNWICK_FIELD_READ_OR_DEFAULT)
}

void from_json(const json& j, std::vector<RouteTrigger>& triggers)
{
    RequireJsonArray(j);
    // Elements go into a local list that is moved into `triggers` only after the loop, so the
    // target is unchanged if reading an element ends the call early.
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
        // pair.at(0) and pair.at(1) need at least two elements; any further elements are not read.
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
        // emplace leaves an existing key untouched, so [[5,1],[5,2]] gives port 5 voice 1.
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

void to_json(json& j, const Route& record)
{
    j = json::object();
    TARNWICK_ROUTE_FIELDS(TARNWICK_FIELD_WRITE)
}

void from_json(const json& j, Route& record)
{
    // Default construction draws a fresh NewId, so a null value yields a default route with a new
    // id.
    Route defaults;
    if (j.is_null()) {
        record = std::move(defaults);
        return;
    }
    RequireJsonObject(j);
    TARNWICK_ROUTE_FIELDS(TARNWICK_FIELD_READ_OR_DEFAULT)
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
    // Walking the pre-order list backwards visits every node before the parent that may erase it,
    // so no collected pointer is used after its node is gone.
    for (auto node = nodes.rbegin(); node != nodes.rend(); ++node) {
        json& j = **node;
        if (!j.is_object())
            continue;
        auto old = j.find(oldKey);
        if (old == j.end())
            continue;
        // An existing newKey keeps its value: {"a":1,"b":2} with a renamed to b becomes {"b":2}.
        if (!j.contains(newKey))
            j[newKey] = std::move(*old);
        j.erase(oldKey);
    }
}
