#pragma once
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "model/port.h"

// The immutable copy of MasterPortList that the engine and the ALSA output
// read. Replaced whole by the UI thread; readers hold their pointer for the
// length of one task. The indexes are built with the copy, so the worker finds
// a port by key, and the inputs an event can come through by its source hash,
// without a search.
struct PortsSnapshot {
    std::vector<Port> ports;
    std::unordered_map<uint64_t, uint32_t> indexByKey;  // first record with the key
    // Records that can take input (available, enabled, direction 0 or 1) per
    // endpoint id hash, in list order.
    std::unordered_map<uint64_t, std::vector<uint32_t>> inputsBySource;
};
using PortsSnapshotPtr = std::shared_ptr<const PortsSnapshot>;

PortsSnapshotPtr MakePortsSnapshot(std::vector<Port> ports);
PortsSnapshotPtr LoadPortsSnapshot();
void StorePortsSnapshot(PortsSnapshotPtr ports);
// Publishes a copy of `ports` (the UI thread's MasterPortList).
void PublishPortsSnapshot(const std::vector<Port>& ports);

// The first record with this key, or null (also for a null snapshot).
const Port* FindSnapshotPort(const PortsSnapshot* snapshot, uint64_t key);
// The records of a snapshot, or null for none.
inline const std::vector<Port>* SnapshotPortList(const PortsSnapshotPtr& snapshot)
{
    return snapshot ? &snapshot->ports : nullptr;
}
