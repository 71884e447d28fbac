#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/filtered_popup_item.h"
#include "model/route.h"

// One MIDI endpoint in one direction, and the helpers the windows use on the
// port list. Routes refer to ports by `uniqueId` (the key); the engine knows
// an event's source by `endpointIdHash`.

enum PortDirection : uint8_t {
    PortDirection_Both = 0,        // accepted for either role (only ever read from config.json)
    PortDirection_Source = 1,      // we receive from it: a route input
    PortDirection_Destination = 2, // we send to it: a route output
    PortDirection_Unset = 255,
};

inline constexpr uint8_t kAnyPortGroup = 255;
inline constexpr uint64_t OnscreenKeyboardPortKey = kKeyboardPortKey; // -2, not a hash
inline constexpr const char* kOnscreenKeyboardEndpointId = "tarnwick:onscreen-keyboard-input";
inline constexpr const char* kProductName = "Tarnwick";

struct Port {
    uint64_t uniqueId = ~uint64_t{0};
    std::string endpointName;
    std::string endpointId;
    uint64_t endpointIdHash = ~uint64_t{0}; // not saved; -1 until a refresh computes it
    std::string name;
    std::string customName;
    int32_t loopbackIndex = -1;             // loopback slot 0..31, -1 = none
    uint8_t direction = PortDirection_Unset;
    uint8_t group = kAnyPortGroup;          // UMP group 0..15, 255 = any
    bool available = false;
    bool enabled = false;

    // A loopback port, or one of this program's own sequencer clients
    // ("Tarnwick " followed by something).
    bool IsOwnPort() const;
};

// The editable port list; UI thread only. The engine reads the published
// copy (engine/ports_snapshot.h), never this.
extern std::vector<Port> MasterPortList;

// MurmurHash2 64-bit variant over the bytes of the string.
uint64_t HashString(std::string_view text);

// "alsa:<kind>:<client>:<port>", kind "source" or "destination".
std::string MakeAlsaPortId(std::string_view kind, int32_t client, int32_t port);

namespace Midi {
// HashString of "<endpointId>:0:<direction>": stable across runs.
uint64_t MakePortKey(std::string_view endpointId, uint8_t direction);
} // namespace Midi

// UI-thread helpers over MasterPortList.
const Port* FindPort(uint64_t key);
std::string GetPortDisplayName(const Port& port);
bool IsPortMissingOrUnavailable(uint64_t key);
bool IsPortUsable(uint64_t key, bool asInput);
bool IsAddableInputPort(const std::vector<uint64_t>& current, uint64_t key);
bool IsAddableOutputPort(const std::vector<uint64_t>& current, uint64_t key);

// The first key of [first, last) that names a missing or unavailable port.
template <typename It> It FindUnavailablePort(It first, It last)
{
    for (; first != last; ++first)
        if (IsPortMissingOrUnavailable(*first))
            return first;
    return last;
}

// Appends one picker item per key of the list that no item carries yet.
void AddMissingPortPickerItems(std::vector<FilteredPopupItem>& items, const std::vector<uint64_t>& keys,
                               const std::string& icon, const std::array<float, 4>& color);

// Active modifiers the map holds for the keys of the list, summed.
uint64_t CountContainedIds(const std::vector<uint64_t>& keys, const PortModifierMap& map);
