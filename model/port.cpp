/*
 * Resolves port keys against MasterPortList and decides what each key may be used for. Keys come
 * from MakePortKey, a hash of an endpoint id and a direction, so the same endpoint gets the same
 * key on every run. FindPort maps a key back to its Port by a linear scan, and the usability,
 * picker and counting helpers all go through it.
 */
#include "model/port.h"

#include <algorithm>
#include <cstring>
#include <fmt/format.h>

#include "core/localisation.h"

std::vector<Port> MasterPortList;

namespace {

std::string Translate(const char* key)
{
    return Tr(key);
}

// Assembles up to eight bytes with the first byte as the lowest, whatever the host byte order, so
// the hash is the same on every machine: for count 3 and bytes 01 02 03 the value is 0x030201.
uint64_t ReadLittleEndian(const unsigned char* bytes, size_t count)
{
    uint64_t value = 0;
    for (size_t i = 0; i < count; ++i)
        value |= uint64_t{bytes[i]} << (8 * i);
    return value;
}

} // namespace

bool Port::IsOwnPort() const
{
    if (loopbackIndex >= 0)
        return true;
    std::string_view prefix = kProductName;
    // The name must be strictly longer than kProductName, start with it and have a space right
    // after it. The bare product name, or the name followed directly by another letter, does not
    // match.
    return endpointName.size() > prefix.size() && endpointName.compare(0, prefix.size(), prefix) == 0 &&
           endpointName[prefix.size()] == ' ';
}

uint64_t HashString(std::string_view text)
{
    constexpr uint64_t m = 0xc6a4a7935bd1e995ull;
    constexpr uint64_t seed = 0xc70f6907ull;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    size_t length = text.size();
    uint64_t h = seed ^ (uint64_t{length} * m);
    size_t blocks = length / 8;
    for (size_t i = 0; i < blocks; ++i) {
        uint64_t k = ReadLittleEndian(bytes + i * 8, 8);
        k *= m;
        k ^= k >> 47;
        k *= m;
        h ^= k;
        h *= m;
    }
    // The last one to seven bytes are folded in as one little-endian value; a length that is a
    // multiple of eight skips this step.
    size_t rest = length % 8;
    if (rest != 0) {
        h ^= ReadLittleEndian(bytes + blocks * 8, rest);
        h *= m;
    }
    h ^= h >> 47;
    h *= m;
    h ^= h >> 47;
    return h;
}

std::string MakeAlsaPortId(std::string_view kind, int32_t client, int32_t port)
{
    return fmt::format("alsa:{}:{}:{}", kind, client, port);
}

uint64_t Midi::MakePortKey(std::string_view endpointId, uint8_t direction)
{
    // The direction is written as a decimal number, so endpoint "e" with direction 1 hashes the
    // text "e:0:1".
    return HashString(fmt::format("{}:0:{}", endpointId, direction));
}

const Port* FindPort(uint64_t key)
{
    // Returns the first port with that key. The pointer points into MasterPortList and holds only
    // while that vector is not resized or replaced.
    for (const Port& port : MasterPortList)
        if (port.uniqueId == key)
            return &port;
    return nullptr;
}

std::string GetPortDisplayName(const Port& port)
{
    if (!port.customName.empty())
        return port.customName;
    if (port.uniqueId == OnscreenKeyboardPortKey)
        return Translate("ports.virtual_keyboard");
    return port.name;
}

bool IsPortMissingOrUnavailable(uint64_t key)
{
    const Port* port = FindPort(key);
    return port == nullptr || !port->available;
}

namespace {

bool IsUsableInRole(const Port* port, uint8_t role)
{
    // Direction Both fits either role, and an Unset direction matches neither. A missing,
    // unavailable or disabled port is never usable.
    return port != nullptr && port->available && port->enabled &&
           (port->direction == PortDirection_Both || port->direction == role);
}

bool Contains(const std::vector<uint64_t>& keys, uint64_t key)
{
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

} // namespace

bool IsPortUsable(uint64_t key, bool asInput)
{
    return IsUsableInRole(FindPort(key), asInput ? PortDirection_Source : PortDirection_Destination);
}

bool IsAddableInputPort(const std::vector<uint64_t>& current, uint64_t key)
{
    return !Contains(current, key) && IsUsableInRole(FindPort(key), PortDirection_Source);
}

bool IsAddableOutputPort(const std::vector<uint64_t>& current, uint64_t key)
{
    return !Contains(current, key) && IsUsableInRole(FindPort(key), PortDirection_Destination);
}

void AddMissingPortPickerItems(std::vector<FilteredPopupItem>& items, const std::vector<uint64_t>& keys,
                               const std::string& icon, const std::array<float, 4>& color)
{
    for (uint64_t key : keys) {
        // Checking items before each push also collapses duplicates within keys: the second copy
        // finds the item the first one added.
        bool present = std::any_of(items.begin(), items.end(), [key](const FilteredPopupItem& item) { return item.id == key; });
        if (present)
            continue;
        FilteredPopupItem item;
        const Port* port = FindPort(key);
        // A key with no port still gets an entry, labelled as missing, so that selection stays
        // visible in the picker.
        item.label = port != nullptr ? GetPortDisplayName(*port) : Translate("ports.missing");
        item.id = key;
        item.prefix = icon;
        item.prefixColor = color;
        item.hasPrefixColor = true;
        items.push_back(std::move(item));
    }
}

uint64_t CountContainedIds(const std::vector<uint64_t>& keys, const PortModifierMap& map)
{
    uint64_t count = 0;
    for (uint64_t key : keys) {
        auto it = map.find(key);
        if (it == map.end())
            continue;
        // Only active modifiers count. A key listed twice is counted twice, and a key with no map
        // entry adds nothing.
        for (const Modifier& modifier : it->second)
            if (modifier.active)
                ++count;
    }
    return count;
}
