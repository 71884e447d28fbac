/*
 * Builds immutable port snapshots with their lookup indexes and swaps them through one
 * process-wide slot. Publishing copies the list, indexes it and stores the result. Readers keep
 * the shared pointer they loaded, so a later store does not disturb them.
 */
#include "engine/ports_snapshot.h"

#include "engine/snapshot_slot.h"

namespace {

SnapshotSlot<PortsSnapshot>& PortsSnapshotSlot()
{
    static SnapshotSlot<PortsSnapshot> snapshot;
    return snapshot;
}

} // namespace

PortsSnapshotPtr MakePortsSnapshot(std::vector<Port> ports)
{
    auto snapshot = std::make_shared<PortsSnapshot>();
    snapshot->ports = std::move(ports);
    snapshot->indexByKey.reserve(snapshot->ports.size());
    for (uint32_t i = 0; i < snapshot->ports.size(); ++i) {
        const Port& port = snapshot->ports[i];
        // emplace keeps the first index stored for a duplicate key, which is why lookups find the
        // first record.
        snapshot->indexByKey.emplace(port.uniqueId, i);
        if (port.available && port.enabled && port.direction < PortDirection_Destination)
            snapshot->inputsBySource[port.endpointIdHash].push_back(i);
    }
    return snapshot;
}

PortsSnapshotPtr LoadPortsSnapshot()
{
    return PortsSnapshotSlot().Load();
}

void StorePortsSnapshot(PortsSnapshotPtr ports)
{
    PortsSnapshotSlot().Store(std::move(ports));
}

void PublishPortsSnapshot(const std::vector<Port>& ports)
{
    StorePortsSnapshot(MakePortsSnapshot(ports));
}

const Port* FindSnapshotPort(const PortsSnapshot* snapshot, uint64_t key)
{
    if (snapshot == nullptr)
        return nullptr;
    auto it = snapshot->indexByKey.find(key);
    return it == snapshot->indexByKey.end() ? nullptr : &snapshot->ports[it->second];
}
