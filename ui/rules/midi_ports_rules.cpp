/*
 * Filters, switches, renames and removes entries of the Port vector passed in, for the MIDI ports
 * window.
 */
#include "ui/rules/midi_ports_rules.h"

#include <algorithm>

#include "ui/rules/filtered_list.h"

bool IsPortRowShown(const Port& port, const EditorState& filters, std::string_view filterText)
{
    if ((port.direction == PortDirection_Source && !filters.showInputPorts) ||
        (port.direction == PortDirection_Destination && !filters.showOutputPorts) ||
        (port.direction == PortDirection_Both && !filters.showBidirectionalPorts))
        return false;
    if (filters.hideUnavailablePorts && !port.available)
        return false;
    if (filters.showEnabledPortsOnly && !port.enabled)
        return false;
    // Each failing test hides the row; an empty filter text skips the name test, so every port
    // passing the filters shows.
    if (!filterText.empty() && !ContainsCaseInsensitive(port.endpointName, filterText) &&
        !ContainsCaseInsensitive(port.name, filterText) && !ContainsCaseInsensitive(port.customName, filterText))
        return false;
    return true;
}

bool CanSwitchPort(const Port& port)
{
    return !port.IsOwnPort() && port.uniqueId != OnscreenKeyboardPortKey;
}

void RenamePort(std::vector<Port>& ports, size_t index, std::string_view text)
{
    if (index >= ports.size())
        return;
    const int32_t loopback = ports[index].loopbackIndex;
    // A negative loopbackIndex renames this port alone; otherwise every port sharing the index
    // takes the text. An out-of-range index does nothing.
    if (loopback < 0) {
        ports[index].customName = std::string(text);
        return;
    }
    for (Port& p : ports)
        if (p.loopbackIndex == loopback)
            p.customName = std::string(text);
}

size_t RemoveUnavailablePorts(std::vector<Port>& ports)
{
    const size_t before = ports.size();
    std::erase_if(ports, [](const Port& p) { return !p.available; });
    return before - ports.size();
}

size_t RemoveUnavailablePort(std::vector<Port>& ports, uint64_t key)
{
    const size_t before = ports.size();
    // Only unavailable ports of that key go; an available port with the same key stays.
    std::erase_if(ports, [key](const Port& p) { return p.uniqueId == key && !p.available; });
    return before - ports.size();
}
