#pragma once
// The routing window's operations on the routes list, apart from drawing:
// what a row counts and whether the filters hide it, and adding, duplicating,
// removing and moving routes. UI thread (they edit the master list).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/route.h"

// What the routing window counts of one route.
struct RouteModuleCounts {
    uint64_t activeRouteModifiers = 0;  // 0 while the route's own list is switched off
    uint64_t activeInputModifiers = 0;  // over the route's inputs only
    uint64_t activeOutputModifiers = 0; // over the route's outputs only
    uint64_t activeProcessors = 0;
    uint64_t processors = 0;
};
RouteModuleCounts CountRouteModules(const Route& route);

struct RouteListFilters {
    bool enabledOnly = false;
    bool withModifiersOnly = false;
    bool withProcessorsOnly = false;
    std::string_view nameFilter; // ASCII case-insensitive substring of the name
};
bool IsRouteHidden(const Route& route, const RouteListFilters& filters);

// Some input, else some output, names a port missing from the port list or
// not available.
bool HasUnavailableRoutePort(const Route& route);

// A default route (new id, enabled, internal clock) named `name`, appended.
Route& AddRoute(std::vector<Route>& routes, std::string name);

// A copy of routes[index] inserted right after it: a new route id, the given
// name, new ids for every modifier of its own and port lists; processors keep
// theirs. Returns the copy's index; an index past the list does nothing and
// returns the list's size.
size_t DuplicateRoute(std::vector<Route>& routes, size_t index, std::string name);

// Swaps routes[index] with its neighbour before (-1) or after (+1) in the
// whole list; false (nothing moved) at either end.
bool MoveRoute(std::vector<Route>& routes, size_t index, int direction);

// The route replaced by a default one named "My Route" that keeps its id.
void InitializeRoute(Route& route);
