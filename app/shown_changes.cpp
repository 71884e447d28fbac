#include "app/shown_changes.h"

#include <functional>
#include <string>

#include "app/monitor_collector.h"
#include "core/log.h"
#include "engine/monitor_events.h"
#include "engine/remote_control.h"
#include "engine/route_runtime_state.h"
#include "engine/scales.h"
#include "midi/alsa_session.h"
#include "model/routes_document.h"
#include "model/vst_instance_registry.h"

bool UiEventsWaiting()
{
    return CollectedMonitorEventsWaiting() || !NoteMonitorQueue().Empty() || !AftertouchMonitorQueue().Empty() ||
           !ControlChangeMonitorQueue().Empty() || !LogQueue().Empty() ||
           Midi::GetAlsaMidiSession().portsChanged.load(std::memory_order_acquire) ||
           PendingRemoteProgram.load(std::memory_order_acquire) >= 0 ||
           MonitorDroppedCount.load(std::memory_order_relaxed) != 0;
}

uint64_t ShownStateSignature()
{
    uint64_t h = 0xCBF29CE484222325ull;
    auto mix = [&h](uint64_t v) { h = (h ^ v) * 0x100000001B3ull + (h >> 29); };
    const RoutesDocument& document = GetRoutesDocument();
    mix(document.internalClockBpm.load(std::memory_order_acquire));
    mix(document.globalScaleMask.load(std::memory_order_acquire));
    mix(GlobalScaleRoot.load(std::memory_order_acquire));
    // The worker reuses three maps in turn, so their contents are folded, not
    // the pointer.
    if (const RouteUiSnapshotPtr routes = LoadRouteUiSnapshot()) {
        for (const auto& [id, entry] : *routes) {
            mix(id);
            mix(entry.lastActivityMs);
            mix(entry.quarterStartMs);
            mix(entry.quarterNoteMs);
            mix(entry.tempoMeasured);
            for (const ActivityMap* activity : {&entry.inputActivity, &entry.outputActivity})
                for (const auto& [port, ms] : *activity)
                    mix(port ^ ms);
        }
    }
    PollVstInstances();
    for (const VstInstance& instance : GetVstInstanceRegistry().instances) {
        mix(std::hash<std::string>{}(instance.instanceId));
        mix(instance.revision);
        mix(std::hash<std::string>{}(instance.name + '\n' + instance.hostName + '\n' + instance.trackName));
        mix(instance.trackColor.value_or(~0u));
    }
    return h;
}
