#include "engine/ports_snapshot.h"

#include <atomic>

namespace {

std::atomic<PortsSnapshotPtr>& PortsSnapshot()
{
    static std::atomic<PortsSnapshotPtr> snapshot;
    return snapshot;
}

} // namespace

PortsSnapshotPtr LoadPortsSnapshot()
{
    return PortsSnapshot().load();
}

void StorePortsSnapshot(PortsSnapshotPtr ports)
{
    PortsSnapshot().store(std::move(ports));
}

void PublishPortsSnapshot(const std::vector<Port>& ports)
{
    StorePortsSnapshot(std::make_shared<const std::vector<Port>>(ports));
}
