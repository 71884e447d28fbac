/*
 * Tells the main loop what is waiting to be shown, and fingerprints what is on screen.
 * UiEventsWaiting ranks pending work into three levels. The two signature functions fold the
 * displayed values into one 64-bit number with Fold, so the number stays the same while those
 * values do.
 */
#include "app/shown_changes.h"

#include <functional>
#include <string>

#include "app/monitor_collector.h"
#include "core/log.h"
#include "core/platform/platform.h"
#include "engine/monitor_events.h"
#include "engine/remote_control.h"
#include "engine/route_runtime_state.h"
#include "engine/scales.h"
#include "midi/alsa_session.h"
#include "model/routes_document.h"
#include "model/vst_instance_registry.h"

WaitingUiEvents UiEventsWaiting()
{
    // Log lines, port changes, a pending remote program (0 or above) and dropped monitor events
    // rank highest; the monitor queues are checked only after them.
    if (!LogQueue().Empty() || Midi::GetAlsaMidiSession().portsChanged.load(std::memory_order_acquire) ||
        PendingRemoteProgram.load(std::memory_order_acquire) >= 0 ||
        MonitorDroppedCount.load(std::memory_order_relaxed) != 0)
        return UiEventsToShowNow;
    if (CollectedMonitorEventsWaiting() || !NoteMonitorQueue().Empty() || !AftertouchMonitorQueue().Empty() ||
        !ControlChangeMonitorQueue().Empty())
        return ActivityWaiting;
    return NoUiEventsWaiting;
}

namespace {

struct Fold {
    uint64_t h = 0xCBF29CE484222325ull;
    // Xors the value in, multiplies, and adds back the high bits shifted down, so the result
    // depends on the order of the values as well as on the values themselves.
    void operator()(uint64_t v) { h = (h ^ v) * 0x100000001B3ull + (h >> 29); }
};

} // namespace

uint64_t ShownStateSignature()
{
    Fold mix;
    const RoutesDocument& document = GetRoutesDocument();
    mix(document.internalClockBpm.load(std::memory_order_acquire));
    mix(document.globalScaleMask.load(std::memory_order_acquire));
    mix(GlobalScaleRoot.load(std::memory_order_acquire));
    // Refreshes the registry before reading it, so each signature also polls the instances.
    PollVstInstances();
    for (const VstInstance& instance : GetVstInstanceRegistry().instances) {
        mix(std::hash<std::string>{}(instance.instanceId));
        mix(instance.revision);
        // Joined with newlines so that moving text between fields, as "ab","c" against "a","bc",
        // changes the string.
        mix(std::hash<std::string>{}(instance.name + '\n' + instance.hostName + '\n' + instance.trackName));
        mix(instance.trackColor.value_or(~0u));
    }
    mix(Tarnwick::Platform::IsSystemTrayAvailable());
    mix(static_cast<uint64_t>(Tarnwick::Platform::GetTrayMissingReason()));
    return mix.h;
}

uint64_t ShownRouteIndicatorsSignature(std::span<const ShownRouteIndicators> shown)
{
    Fold mix;
    // The worker reuses three maps in turn, so their contents are folded, not
    // the pointer.
    const RouteUiSnapshotPtr routes = LoadRouteUiSnapshot();
    for (const ShownRouteIndicators& route : shown) {
        mix(route.routeId);
        mix(route.indicators);
        if (!routes)
            continue;
        auto it = routes->find(route.routeId);
        if (it == routes->end())
            continue;
        const RouteEntryUiState& entry = it->second;
        // Only the values behind the bits the route shows are folded. A route missing from the
        // snapshot adds just its id and bits.
        if (route.indicators & RouteIndicatorActivity)
            mix(entry.lastActivityMs);
        if (route.indicators & RouteIndicatorBeat) {
            mix(entry.quarterStartMs);
            mix(entry.quarterNoteMs);
            mix(entry.tempoMeasured);
        }
        if (route.indicators & RouteIndicatorPorts)
            for (const ActivityMap* activity : {&entry.inputActivity, &entry.outputActivity})
                for (const auto& [port, ms] : *activity)
                    mix(port ^ ms);
    }
    return mix.h;
}
