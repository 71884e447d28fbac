/*
 * Edits a route's input and output lists, muting and processors in place, and builds the picker
 * item lists and labels the route configuration shows from the master port list. Output voice
 * indices follow output edits: adding and replacing store an explicit index, removing drops the
 * entry. Picker lists that offer a special choice put it first with id kNoPort, which
 * GetTriggerOutputText relies on when it counts positions.
 */
#include "model/route_ports.h"

#include <algorithm>
#include <fmt/format.h>

#include "core/localisation.h"
#include "model/port.h"

namespace {

std::vector<uint64_t>& SideList(Route& route, bool isInput)
{
    return isInput ? route.inputs : route.outputs;
}

const std::vector<uint64_t>& SideList(const Route& route, bool isInput)
{
    return isInput ? route.inputs : route.outputs;
}

bool Contains(const std::vector<uint64_t>& keys, uint64_t key)
{
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

// A port is usable here when it is available, enabled and of the given direction or
// PortDirection_Both.
bool IsUsableAs(const Port& port, uint8_t direction)
{
    return port.available && port.enabled &&
           (port.direction == PortDirection_Both || port.direction == direction);
}

FilteredPopupItem PortItem(const Port& port)
{
    FilteredPopupItem item;
    item.label = GetPortDisplayName(port);
    item.id = port.uniqueId;
    return item;
}

FilteredPopupItem TextItem(const char* key, uint64_t id)
{
    FilteredPopupItem item;
    item.label = Tr(key);
    item.id = id;
    return item;
}

// Same bounds as MoveRoute: only the sign of direction counts, and a step past either end returns
// false with the list unchanged.
bool SwapWithNeighbour(std::vector<Processor>& list, size_t index, int direction)
{
    if (index >= list.size() || direction == 0 || (direction < 0 && index == 0) ||
        (direction > 0 && index + 1 >= list.size()))
        return false;
    std::swap(list[index], list[direction < 0 ? index - 1 : index + 1]);
    return true;
}

} // namespace

void AddRouteInput(Route& route, uint64_t key)
{
    route.inputs.push_back(key);
}

void AddRouteOutput(Route& route, uint64_t key)
{
    route.outputs.push_back(key);
    // count includes the new output and the inner loop stops before it, so only the count - 1
    // older outputs can hold an index, leaving at least one of 1..count free.
    const size_t count = route.outputs.size();
    for (size_t v = 1; v <= count; ++v) {
        bool taken = false;
        for (size_t i = 0; i + 1 < count && !taken; ++i)
            taken = GetOutputVoiceIndex(route, route.outputs[i]) == v;
        if (!taken) {
            // Example: A has no entry (position 1, voice 1) and B has entry 3; a new C finds 1
            // taken and 2 free and gets 2.
            route.outputVoiceIndices[key] = static_cast<uint8_t>(v);
            return;
        }
    }
}

bool RemoveRoutePort(Route& route, uint64_t key, bool isInput)
{
    std::vector<uint64_t>& list = SideList(route, isInput);
    auto it = std::find(list.begin(), list.end(), key);
    if (it == list.end())
        return false;
    // Removing an output shifts later outputs down one place, which changes the voice index of any
    // of them without an explicit entry.
    list.erase(it);
    if (!isInput)
        route.outputVoiceIndices.erase(key);
    return true;
}

bool ReplaceRoutePort(Route& route, uint64_t key, uint64_t newKey, bool isInput)
{
    std::vector<uint64_t>& list = SideList(route, isInput);
    auto it = std::find(list.begin(), list.end(), key);
    if (newKey == key || it == list.end())
        return false;
    if (!isInput) {
        // The voice is read before its entry is erased, since GetOutputVoiceIndex would then fall
        // back to the position. Example: an output at position 2 without an entry gives newKey an
        // explicit 2.
        const uint8_t voice = GetOutputVoiceIndex(route, key);
        route.outputVoiceIndices.erase(key);
        route.outputVoiceIndices[newKey] = voice;
    }
    *it = newKey;
    return true;
}

void ToggleMutedRoutePort(Route& route, uint64_t key, bool isInput)
{
    std::vector<uint64_t>& muted = isInput ? route.mutedInputs : route.mutedOutputs;
    auto it = std::find(muted.begin(), muted.end(), key);
    if (it != muted.end())
        muted.erase(it);
    else
        muted.push_back(key);
}

uint64_t NewProcessorSource(const Route& route)
{
    if (!route.inputs.empty())
        return route.inputs.front();
    if (!route.outputs.empty())
        return route.outputs.front();
    return kNoPort;
}

Processor& AddRouteProcessor(Route& route)
{
    Processor processor;
    processor.sourcePortId = NewProcessorSource(route);
    processor.active = true;
    // The returned reference lasts only until processors next reallocates.
    return route.processors.emplace_back(std::move(processor));
}

std::optional<uint64_t> RemoveRouteProcessor(Route& route, size_t index)
{
    if (index >= route.processors.size())
        return std::nullopt;
    // The id is read before erase destroys the element.
    const uint64_t id = route.processors[index].uniqueId;
    route.processors.erase(route.processors.begin() + static_cast<std::ptrdiff_t>(index));
    return id;
}

bool MoveRouteProcessor(Route& route, size_t index, int direction)
{
    return SwapWithNeighbour(route.processors, index, direction);
}

RoutePortLook GetRoutePortLook(const Route& route, uint64_t key, bool isInput)
{
    const Port* port = FindPort(key);
    if (port == nullptr)
        return RoutePortLook::Missing;
    if (!port->available || !port->enabled)
        return RoutePortLook::Unusable;
    const PortModifierMap& map = isInput ? route.inputModifiers : route.outputModifiers;
    auto it = map.find(key);
    // A key whose modifier list is empty counts as Usable, not UsableModified.
    return it != map.end() && !it->second.empty() ? RoutePortLook::UsableModified : RoutePortLook::Usable;
}

std::string RoutePortLabel(uint64_t key)
{
    const Port* port = FindPort(key);
    return port != nullptr ? GetPortDisplayName(*port) : std::string(Tr("ports.missing"));
}

std::vector<FilteredPopupItem> AddRoutePortItems(const Route& route, bool isInput)
{
    // Inputs take source ports and outputs destination ports; IsUsableAs also accepts ports of
    // both directions.
    const uint8_t direction = isInput ? PortDirection_Source : PortDirection_Destination;
    const std::vector<uint64_t>& list = SideList(route, isInput);
    std::vector<FilteredPopupItem> items;
    for (const Port& port : MasterPortList)
        if (IsUsableAs(port, direction) && !Contains(list, port.uniqueId))
            items.push_back(PortItem(port));
    return items;
}

bool AnyPortInUse(bool isInput)
{
    const uint8_t direction = isInput ? PortDirection_Source : PortDirection_Destination;
    return std::any_of(MasterPortList.begin(), MasterPortList.end(),
                       [&](const Port& port) { return IsUsableAs(port, direction); });
}

std::vector<FilteredPopupItem> ReplaceRoutePortItems(const Route& route, uint64_t key, bool isInput)
{
    const uint8_t direction = isInput ? PortDirection_Source : PortDirection_Destination;
    const std::vector<uint64_t>& list = SideList(route, isInput);
    std::vector<FilteredPopupItem> items;
    for (const Port& port : MasterPortList) {
        // Even the row's own port must match the side's direction or be Both to appear.
        if (port.direction != PortDirection_Both && port.direction != direction)
            continue;
        const bool own = port.uniqueId == key;
        // The own port is kept whatever its state so the current choice stays in the list; other
        // ports must be usable and not already on this side.
        if (own || (port.available && port.enabled && !Contains(list, port.uniqueId)))
            items.push_back(PortItem(port));
    }
    return items;
}

std::vector<FilteredPopupItem> ClockInputItems()
{
    std::vector<FilteredPopupItem> items{TextItem("routing.internal_clock", kNoPort)};
    for (const Port& port : MasterPortList)
        if (IsUsableAs(port, PortDirection_Source))
            items.push_back(PortItem(port));
    return items;
}

std::vector<FilteredPopupItem> TriggerOutputItems(const Route& route)
{
    std::vector<FilteredPopupItem> items{TextItem("trigger.output.all", kNoPort)};
    for (uint64_t key : route.outputs) {
        const Port* port = FindPort(key);
        // Only ports whose direction is exactly Destination qualify; Both ports and keys missing
        // from the port list are left out.
        if (port != nullptr && port->direction == PortDirection_Destination && port->available && port->enabled)
            items.push_back(PortItem(*port));
    }
    return items;
}

std::vector<FilteredPopupItem> ProcessorSourceItems(const Route& route, const std::string& inputGlyph,
                                                    const std::array<float, 4>& inputColor,
                                                    const std::string& outputGlyph,
                                                    const std::array<float, 4>& outputColor)
{
    std::vector<FilteredPopupItem> items{TextItem("common.none", kNoPort)};
    AddMissingPortPickerItems(items, route.inputs, inputGlyph, inputColor);
    AddMissingPortPickerItems(items, route.outputs, outputGlyph, outputColor);
    return items;
}

ClockInputLabel GetClockInputLabel(uint64_t clockInputPortId)
{
    if (clockInputPortId == kNoPort)
        return {Tr("routing.internal_clock"), false};
    const Port* port = FindPort(clockInputPortId);
    if (port == nullptr)
        return {Tr("ports.missing"), true};
    return {GetPortDisplayName(*port), !IsUsableAs(*port, PortDirection_Source)};
}

std::string ClockLineText(uint64_t clockInputPortId, uint16_t internalClockBpm)
{
    if (clockInputPortId == kNoPort)
        return TrFormat("routing.internal_clock_tempo", internalClockBpm);
    return GetClockInputLabel(clockInputPortId).text;
}

int MeasuredTempoBpm(uint64_t quarterNoteMs)
{
    if (quarterNoteMs == 0)
        return 999;
    // Above 120000 ms the rounded value would be 0 (120001 gives 120000 / 120001), so 1 is
    // returned instead.
    if (quarterNoteMs > 120000)
        return 1;
    // (q / 2 + 60000) / q is 60000 / q rounded half up: q = 480 gives 60240 / 480 = 125; q = 7
    // gives 8571, capped at 999.
    return static_cast<int>(std::min<uint64_t>((quarterNoteMs / 2 + 60000) / quarterNoteMs, 999));
}

std::string RouteTempoText(uint64_t clockInputPortId, uint16_t internalClockBpm, bool tempoMeasured,
                           uint64_t quarterNoteMs)
{
    if (clockInputPortId == kNoPort) {
        // An internal tempo outside 20..300 shows "-- bpm." rather than the number.
        if (internalClockBpm >= 20 && internalClockBpm <= 300)
            return fmt::format("{} bpm.", internalClockBpm);
        return "-- bpm.";
    }
    // An external clock shows a number only once a tempo has been measured.
    if (!tempoMeasured)
        return "-- bpm.";
    return fmt::format("{} bpm.", MeasuredTempoBpm(quarterNoteMs));
}

TriggerOutputText GetTriggerOutputText(const std::vector<FilteredPopupItem>& items, uint64_t outputPortId)
{
    if (outputPortId == kNoPort)
        return {Tr("trigger.output.all"), Tr("trigger.output.all")};
    // The first item is the "all" entry; the ports follow from position 1.
    for (size_t i = 1; i < items.size(); ++i)
        if (items[i].id == outputPortId)
            return {std::to_string(i), items[i].label};
    // With items [all, A, B], B's id gives face "2" in the loop above; an id not among the items,
    // such as an output that is no longer a usable destination, ends here with "?".
    return {"?", Tr("ports.missing")};
}
