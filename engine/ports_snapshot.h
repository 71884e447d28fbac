#pragma once
#include <memory>
#include <vector>

#include "model/port.h"

// The immutable copy of MasterPortList that the engine and the ALSA output
// read. Replaced whole by the UI thread; readers hold their pointer for the
// length of one task.
using PortsSnapshotPtr = std::shared_ptr<const std::vector<Port>>;

PortsSnapshotPtr LoadPortsSnapshot();
void StorePortsSnapshot(PortsSnapshotPtr ports);
// Publishes a copy of `ports` (the UI thread's MasterPortList).
void PublishPortsSnapshot(const std::vector<Port>& ports);
