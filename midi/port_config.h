#pragma once
// config.json: the port list kept across runs, {"ports": [ ... ]}.
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/port.h"

void to_json(nlohmann::json& j, const Port& port);
// Every member optional (a missing one keeps a default Port's value, with a
// fresh random key); a member of the wrong type throws the JSON type error.
void from_json(const nlohmann::json& j, Port& port);

// Throws on a root that is not an object or "ports" that is not an array.
std::vector<Port> PortsFromConfigJson(const nlohmann::json& root);
// Pretty text with sorted keys. Names other clients gave their ports may be
// invalid UTF-8: such bytes are replaced (U+FFFD) rather than failing the save.
std::string PortsConfigToText(const std::vector<Port>& ports);

// <data dir>/config.json, empty when the data directory is unknown.
std::filesystem::path PortsConfigPath();

// Publishes the port list, then writes config.json. False when it could not
// be written, told as core/state_file_save.h says.
bool SavePortsConfig();
// Writes config.json from the port list as it is.
bool WritePortsConfigFile();
