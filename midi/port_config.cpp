/*
 * Converts port records to and from config.json: the record field macro writes and reads each
 * field, PortsFromConfigJson and PortsConfigToText handle the {"ports": [...]} wrapper, and the
 * save functions write MasterPortList's text into the data directory.
 */
#include "midi/port_config.h"

#include "core/json_number.h"
#include "core/platform/platform.h"
#include "core/state_file_save.h"
#include "midi/port_list.h"
#include "model/ids.h"
#include "model/record_fields.h"

using nlohmann::json;

void to_json(json& j, const Port& record)
{
    j = json::object();
    TARNWICK_PORT_FIELDS(TARNWICK_FIELD_WRITE)
}

void from_json(const json& j, Port& record)
{
    // Reset first with a new key, so a null or partial element still yields a complete record.
    record = Port{};
    record.uniqueId = NewId();
    if (j.is_null())
        return;
    if (!j.is_object())
        ThrowJsonTypeMustBe("object", j);
    TARNWICK_PORT_FIELDS(TARNWICK_FIELD_READ)
}

std::vector<Port> PortsFromConfigJson(const json& root)
{
    if (!root.is_object())
        ThrowJsonTypeMustBe("object", root);
    std::vector<Port> ports;
    auto it = root.find("ports");
    // A file without "ports" gives an empty list, not an error.
    if (it == root.end())
        return ports;
    RequireJsonArray(*it);
    ports.reserve(it->size());
    for (const json& element : *it)
        ports.push_back(element.get<Port>());
    return ports;
}

std::string PortsConfigToText(const std::vector<Port>& ports)
{
    json root = json::object();
    root["ports"] = json::array();
    for (const Port& p : ports)
        root["ports"].push_back(p);
    // Two-space indent, with non-ASCII text left unescaped.
    return root.dump(2, ' ', false, json::error_handler_t::replace);
}

std::filesystem::path PortsConfigPath()
{
    std::filesystem::path dir = GetAppDataDirectory();
    if (dir.empty())
        return {};
    return dir / "config.json";
}

bool SavePortsConfig()
{
    PublishPortList();
    return WritePortsConfigFile();
}

bool WritePortsConfigFile()
{
    return SaveStateFile(PortsConfigPath(), PortsConfigToText(MasterPortList), "the MIDI port list");
}
