#include "engine/route_runtime_state.h"

#include "engine/snapshot_slot.h"

#include "engine/publication.h"
#include "model/fnv_hash.h"
#include "model/routes_document.h"

namespace {

SnapshotSlot<std::vector<Route>>& RoutesSnapshot()
{
    static SnapshotSlot<std::vector<Route>> snapshot;
    return snapshot;
}

SnapshotSlot<RouteUiMap>& RouteUiSnapshot()
{
    static SnapshotSlot<RouteUiMap> snapshot;
    return snapshot;
}

// UI maps the worker refills in turn: the published one, one the UI may still
// read, and one to fill.
constexpr size_t kRouteUiMaps = 3;

} // namespace

std::unordered_map<uint64_t, RouteRuntimeState>& RouteRuntimeStates()
{
    static std::unordered_map<uint64_t, RouteRuntimeState> states;
    return states;
}

RouteRuntimeState& Midi::GetRouteRuntimeState(uint64_t routeId)
{
    return RouteRuntimeStates()[routeId];
}

RoutesSnapshotPtr LoadRoutesSnapshot()
{
    return RoutesSnapshot().Load();
}

void StoreRoutesSnapshot(RoutesSnapshotPtr routes)
{
    RoutesSnapshot().Store(std::move(routes));
}

void PublishRoutes(uint64_t documentHash)
{
    RoutesDocument& document = GetRoutesDocument();
    StoreRoutesSnapshot(std::make_shared<const std::vector<Route>>(document.routes));
    document.publishedHash = documentHash;
}

RouteUiSnapshotPtr LoadRouteUiSnapshot()
{
    return RouteUiSnapshot().Load();
}

namespace {

// What the UI snapshot shows of the runtime states, folded into one value:
// equal values mean an equal map, so an unchanged state is not copied again.
uint64_t RouteUiSignature(const std::unordered_map<uint64_t, RouteRuntimeState>& states)
{
    FnvHash h;
    h.Count(states.size());
    for (const auto& [id, state] : states) {
        h.Int(id);
        h.Int(state.lastActivityMs);
        h.Int(state.quarterStartMs);
        h.Int(state.quarterNoteMs);
        h.Bool(state.tempoMeasured);
        h.Count(state.inputActivity.size());
        for (const auto& [port, ms] : state.inputActivity) {
            h.Int(port);
            h.Int(ms);
        }
        h.Count(state.outputActivity.size());
        for (const auto& [port, ms] : state.outputActivity) {
            h.Int(port);
            h.Int(ms);
        }
    }
    return h.value;
}

} // namespace

void Midi::PublishRouteUiState()
{
    // Refills a map the UI no longer holds, so that in steady state the worker
    // neither allocates nor frees (the activity maps' nodes are reused).
    SnapshotSlot<RouteUiMap>& slot = RouteUiSnapshot();
    const auto& states = RouteRuntimeStates();
    // Worker thread, or the UI thread before the worker starts: never both.
    static uint64_t publishedSignature = 0;
    const uint64_t signature = RouteUiSignature(states);
    if (signature == publishedSignature && slot.Load() != nullptr)
        return;
    static size_t created = 0;
    std::shared_ptr<RouteUiMap> map;
    if (created < kRouteUiMaps) {
        map = std::make_shared<RouteUiMap>();
        ++created;
    } else {
        // The slot made the map non-const and the caller is its only owner now.
        map = std::const_pointer_cast<RouteUiMap>(slot.TakeUnused());
        if (!map)
            return; // a UI read is under way; publish on the next round
    }
    for (const auto& [id, state] : states) {
        RouteEntryUiState& entry = (*map)[id];
        entry.lastActivityMs = state.lastActivityMs;
        entry.quarterStartMs = state.quarterStartMs;
        entry.quarterNoteMs = state.quarterNoteMs;
        entry.tempoMeasured = state.tempoMeasured;
        entry.inputActivity = state.inputActivity;
        entry.outputActivity = state.outputActivity;
    }
    if (map->size() != states.size()) // the runtime states were emptied (a new session)
        std::erase_if(*map, [&states](const auto& entry) { return !states.contains(entry.first); });
    slot.Store(std::move(map), false);
    publishedSignature = signature;
}
