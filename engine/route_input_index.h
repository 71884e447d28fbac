#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "model/route.h"

// Which routes listen to which input port, so that an event reaches the routes
// of its port without a look at every route. Built on the worker from the
// routes snapshot it holds, again only when a new snapshot was published;
// rebuilding reuses the storage, so steady publications allocate nothing.

struct RouteInputEntry {
    uint64_t inputKey = 0;
    uint32_t routeIndex = 0;  // position in the snapshot
    uint32_t inputIndex = 0;  // position in the route's inputs
};

struct RouteInputIndex {
    // The snapshot the entries describe. Held, not watched: dropping it never
    // frees on the worker, since the snapshot slot frees old routes on the UI thread.
    std::shared_ptr<const std::vector<Route>> indexed;
    bool built = false;
    std::vector<RouteInputEntry> entries;              // by input key, then route, then input
};

// The index of `routes` (null: no routes), rebuilt in `index` when it describes
// another snapshot.
const RouteInputIndex& IndexRouteInputs(RouteInputIndex& index, const std::shared_ptr<const std::vector<Route>>& routes);

// The entries of one input key, as a [first, last) range.
std::pair<const RouteInputEntry*, const RouteInputEntry*> RoutesListeningTo(const RouteInputIndex& index,
                                                                            uint64_t inputKey);
