#include "engine/route_runtime_state.h"

#include <atomic>

#include "engine/publication.h"
#include "model/routes_document.h"

namespace {

std::atomic<RoutesSnapshotPtr>& RoutesSnapshot()
{
    static std::atomic<RoutesSnapshotPtr> snapshot;
    return snapshot;
}

std::atomic<RouteUiSnapshotPtr>& RouteUiSnapshot()
{
    static std::atomic<RouteUiSnapshotPtr> snapshot;
    return snapshot;
}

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
    return RoutesSnapshot().load();
}

void StoreRoutesSnapshot(RoutesSnapshotPtr routes)
{
    RoutesSnapshot().store(std::move(routes));
}

void PublishRoutes(uint64_t documentHash)
{
    RoutesDocument& document = GetRoutesDocument();
    StoreRoutesSnapshot(std::make_shared<const std::vector<Route>>(document.routes));
    document.publishedHash = documentHash;
}

RouteUiSnapshotPtr LoadRouteUiSnapshot()
{
    return RouteUiSnapshot().load();
}

void Midi::PublishRouteUiState()
{
    const auto& states = RouteRuntimeStates();
    auto map = std::make_shared<RouteUiMap>();
    map->reserve(states.size());
    for (const auto& [id, state] : states) {
        RouteEntryUiState entry;
        entry.lastActivityMs = state.lastActivityMs;
        entry.quarterStartMs = state.quarterStartMs;
        entry.quarterNoteMs = state.quarterNoteMs;
        entry.tempoMeasured = state.tempoMeasured;
        entry.inputActivity = state.inputActivity;
        entry.outputActivity = state.outputActivity;
        map->emplace(id, std::move(entry));
    }
    RouteUiSnapshot().store(std::move(map));
}
