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

namespace {

// What the UI snapshot shows of the runtime states, folded into one value:
// equal values mean an equal map, so an unchanged state is not copied again.
uint64_t RouteUiSignature(const std::unordered_map<uint64_t, RouteRuntimeState>& states)
{
    uint64_t h = 0xCBF29CE484222325ull ^ states.size();
    auto mix = [&h](uint64_t v) { h = (h ^ v) * 0x100000001B3ull + (h >> 29); };
    for (const auto& [id, state] : states) {
        mix(id);
        mix(state.lastActivityMs);
        mix(state.quarterStartMs);
        mix(state.quarterNoteMs);
        mix(state.tempoMeasured);
        mix(state.inputActivity.size());
        for (const auto& [port, ms] : state.inputActivity) {
            mix(port);
            mix(ms);
        }
        mix(state.outputActivity.size());
        for (const auto& [port, ms] : state.outputActivity) {
            mix(port);
            mix(ms);
        }
    }
    return h;
}

} // namespace

void Midi::PublishRouteUiState()
{
    const auto& states = RouteRuntimeStates();
    // Worker thread, or the UI thread before the worker starts: never both.
    static uint64_t publishedSignature = 0;
    const uint64_t signature = RouteUiSignature(states);
    if (signature == publishedSignature && RouteUiSnapshot().load() != nullptr)
        return;
    publishedSignature = signature;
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
