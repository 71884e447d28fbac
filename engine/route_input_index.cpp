/*
 * Builds, for the worker, a sorted flat list of (input key, route position, input position)
 * covering every input of every route. It then answers which entries share one input key by a
 * binary search. IndexRouteInputs keeps the list until the snapshot pointer changes, and
 * RoutesListeningTo reads whatever list it left. The returned pointers point into `entries`, so
 * they are valid only until the next rebuild.
 */
#include "engine/route_input_index.h"

#include <algorithm>
#include <tuple>

namespace {

bool SameSnapshot(const std::shared_ptr<const std::vector<Route>>& a, const std::shared_ptr<const std::vector<Route>>& b)
{
    // The index holds its snapshot, so a new one never shares its address.
    return a == b;
}

} // namespace

const RouteInputIndex& IndexRouteInputs(RouteInputIndex& index, const std::shared_ptr<const std::vector<Route>>& routes)
{
    // Pointer equality alone decides whether to rebuild. The `built` flag keeps a null snapshot
    // from matching the empty index before the first build.
    if (index.built && SameSnapshot(index.indexed, routes))
        return index;
    index.entries.clear();
    if (routes) {
        for (uint32_t r = 0; r < routes->size(); ++r) {
            const std::vector<uint64_t>& inputs = (*routes)[r].inputs;
            for (uint32_t i = 0; i < inputs.size(); ++i)
                index.entries.push_back(RouteInputEntry{inputs[i], r, i});
        }
    }
    // std::sort works in place: a rebuild of the same size allocates nothing.
    std::sort(index.entries.begin(), index.entries.end(), [](const RouteInputEntry& a, const RouteInputEntry& b) {
        return std::tie(a.inputKey, a.routeIndex, a.inputIndex) < std::tie(b.inputKey, b.routeIndex, b.inputIndex);
    });
    index.indexed = routes;
    index.built = true;
    return index;
}

std::pair<const RouteInputEntry*, const RouteInputEntry*> RoutesListeningTo(const RouteInputIndex& index,
                                                                            uint64_t inputKey)
{
    // An absent key gives first == last, an empty range. Otherwise the walk after lower_bound
    // covers the run of equal keys.
    auto first = std::lower_bound(index.entries.begin(), index.entries.end(), inputKey,
                                  [](const RouteInputEntry& e, uint64_t key) { return e.inputKey < key; });
    auto last = first;
    while (last != index.entries.end() && last->inputKey == inputKey)
        ++last;
    const RouteInputEntry* base = index.entries.data();
    return {base + (first - index.entries.begin()), base + (last - index.entries.begin())};
}
