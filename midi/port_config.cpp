#include "midi/port_config.h"

#include <cmath>
#include <limits>

#include "core/file_io.h"
#include "core/log.h"
#include "core/platform/platform.h"
#include "midi/port_list.h"
#include "model/ids.h"

using nlohmann::json;

namespace {

// Any JSON number as the 64-bit pattern of an integer field; a float is
// truncated and saturated (a bare cast of an out-of-range double is undefined).
uint64_t IntegerBits(const json& v)
{
    if (v.is_number_unsigned())
        return v.get<uint64_t>();
    if (v.is_number_integer())
        return static_cast<uint64_t>(v.get<int64_t>());
    if (v.is_number_float()) {
        double d = v.get<double>();
        if (std::isnan(d))
            return 0;
        if (d <= -9223372036854775808.0)
            return static_cast<uint64_t>(std::numeric_limits<int64_t>::min());
        if (d >= 18446744073709551616.0)
            return std::numeric_limits<uint64_t>::max();
        if (d < 0)
            return static_cast<uint64_t>(static_cast<int64_t>(d));
        return static_cast<uint64_t>(d);
    }
    return v.get<uint64_t>(); // throws the library's type error
}

template <typename T> void ReadInteger(const json& j, const char* key, T& field)
{
    if (auto it = j.find(key); it != j.end())
        field = static_cast<T>(IntegerBits(*it));
}

void ReadString(const json& j, const char* key, std::string& field)
{
    if (auto it = j.find(key); it != j.end())
        field = it->get<std::string>();
}

void ReadBool(const json& j, const char* key, bool& field)
{
    if (auto it = j.find(key); it != j.end())
        field = it->get<bool>();
}

} // namespace

void to_json(json& j, const Port& p)
{
    j = json{
        {"available", p.available},
        {"customName", p.customName},
        {"direction", p.direction},
        {"enabled", p.enabled},
        {"endpointId", p.endpointId},
        {"endpointName", p.endpointName},
        {"group", p.group},
        {"loopbackIndex", p.loopbackIndex},
        {"name", p.name},
        {"uniqueId", p.uniqueId},
    };
}

void from_json(const json& j, Port& p)
{
    p = Port{};
    p.uniqueId = NewId();
    if (j.is_null())
        return;
    if (!j.is_object())
        throw json::type_error::create(302, std::string("type must be object, but is ") + j.type_name(), &j);
    ReadBool(j, "available", p.available);
    ReadString(j, "customName", p.customName);
    ReadInteger(j, "direction", p.direction);
    ReadBool(j, "enabled", p.enabled);
    ReadString(j, "endpointId", p.endpointId);
    ReadString(j, "endpointName", p.endpointName);
    ReadInteger(j, "group", p.group);
    ReadInteger(j, "loopbackIndex", p.loopbackIndex);
    ReadString(j, "name", p.name);
    ReadInteger(j, "uniqueId", p.uniqueId);
}

std::vector<Port> PortsFromConfigJson(const json& root)
{
    if (!root.is_object())
        throw json::type_error::create(302, std::string("type must be object, but is ") + root.type_name(), &root);
    std::vector<Port> ports;
    auto it = root.find("ports");
    if (it == root.end())
        return ports;
    if (!it->is_array())
        throw json::type_error::create(302, std::string("type must be array, but is ") + it->type_name(), &*it);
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
    std::filesystem::path path = PortsConfigPath();
    if (path.empty())
        return false;
    if (!KeepCopyBeforeReplacing(path)) {
        LogMessage(ERROR, "The MIDI port list was not saved, so that " + path.string() + " is not lost.");
        return false;
    }
    if (!WriteFileAtomically(path, PortsConfigToText(MasterPortList))) {
        LogMessage(ERROR, "Could not save the MIDI port list to " + path.string() + ".");
        return false;
    }
    return true;
}
