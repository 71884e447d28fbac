#pragma once
// JSON form of Route and RouteTrigger (their field lists' keys), the [key, value] pair forms
// of the port-keyed maps, the route array, and the legacy key rename.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/route.h"

using json = nlohmann::json;

void to_json(json& j, const RouteTrigger& trigger);
void from_json(const json& j, RouteTrigger& trigger);
void from_json(const json& j, std::vector<RouteTrigger>& triggers);

// Port key lists: 64-bit id numbers.
void from_json(const json& j, std::vector<uint64_t>& keys);

// Maps keyed by port are arrays of [key, value] pairs; the first pair of a
// repeated key wins.
void to_json(json& j, const OutputVoiceIndexMap& map);
void from_json(const json& j, OutputVoiceIndexMap& map);
void to_json(json& j, const PortModifierMap& map);
void from_json(const json& j, PortModifierMap& map);

void to_json(json& j, const Route& route);
void from_json(const json& j, Route& route);
// Replaces `routes` only when every element was read.
void from_json(const json& j, std::vector<Route>& routes);
void RoutesFromJson(const json& j, std::vector<Route>& routes);

// Renames `oldKey` to `newKey` in every object of the tree; an object that
// already has `newKey` just loses `oldKey`.
void RenameJsonKeyRecursive(json& j, const std::string& oldKey, const std::string& newKey);
