/*
 * Implements the routing window's operations on a vector of routes: counting a route's active
 * modules, deciding whether the list filters hide it, and adding, duplicating, moving and
 * resetting entries. IsRouteHidden builds its modifier filter on CountRouteModules. The edit
 * functions change the vector in place, so indices and references taken before them may no longer
 * point at the same route.
 */
#include "model/route_list.h"

#include <algorithm>
#include <utility>

#include "model/ids.h"
#include "model/port.h"
#include "model/text_match.h"

RouteModuleCounts CountRouteModules(const Route& route)
{
    RouteModuleCounts counts;
    if (route.modifiersActive)
        counts.activeRouteModifiers = static_cast<uint64_t>(std::count_if(
            route.modifiers.begin(), route.modifiers.end(), [](const Modifier& m) { return m.active; }));
    counts.activeInputModifiers = CountContainedIds(route.inputs, route.inputModifiers);
    counts.activeOutputModifiers = CountContainedIds(route.outputs, route.outputModifiers);
    counts.activeProcessors = static_cast<uint64_t>(
        std::count_if(route.processors.begin(), route.processors.end(), [](const Processor& p) { return p.active; }));
    counts.processors = route.processors.size();
    return counts;
}

bool IsRouteHidden(const Route& route, const RouteListFilters& filters)
{
    if (filters.enabledOnly && !route.enabled)
        return true;
    if (filters.withModifiersOnly) {
        const RouteModuleCounts counts = CountRouteModules(route);
        // Only the three modifier counts matter here; a route with processors but no active
        // modifier is still hidden.
        if (counts.activeRouteModifiers + counts.activeInputModifiers + counts.activeOutputModifiers == 0)
            return true;
    }
    // This tests for any processor at all, active or not.
    if (filters.withProcessorsOnly && route.processors.empty())
        return true;
    // An empty name filter never hides a route.
    return !filters.nameFilter.empty() && !ContainsCaseInsensitive(route.name, filters.nameFilter);
}

bool HasUnavailableRoutePort(const Route& route)
{
    return FindUnavailablePort(route.inputs.begin(), route.inputs.end()) != route.inputs.end() ||
           FindUnavailablePort(route.outputs.begin(), route.outputs.end()) != route.outputs.end();
}

Route& AddRoute(std::vector<Route>& routes, std::string name)
{
    Route& route = routes.emplace_back();
    route.name = std::move(name);
    return route;
}

size_t DuplicateRoute(std::vector<Route>& routes, size_t index, std::string name)
{
    if (index >= routes.size())
        return routes.size();
    // The copy is taken before insert, which may reallocate the vector and invalidate
    // routes[index].
    Route copy = routes[index];
    copy.uniqueId = NewId();
    copy.name = std::move(name);
    for (Modifier& modifier : copy.modifiers)
        modifier.uniqueId = NewId();
    RegeneratePortModifierIds(copy.inputModifiers);
    RegeneratePortModifierIds(copy.outputModifiers);
    routes.insert(routes.begin() + static_cast<std::ptrdiff_t>(index) + 1, std::move(copy));
    // Example: duplicating index 2 of five routes puts the copy at 3, shifts the old 3 and 4 to 4
    // and 5, and returns 3.
    return index + 1;
}

bool MoveRoute(std::vector<Route>& routes, size_t index, int direction)
{
    if (index >= routes.size() || direction == 0)
        return false;
    if (direction < 0 && index == 0)
        return false;
    if (direction > 0 && index + 1 >= routes.size())
        return false;
    // Only the sign of direction is used, so 5 moves one step just like +1.
    const size_t other = direction < 0 ? index - 1 : index + 1;
    std::swap(routes[index], routes[other]);
    return true;
}

void InitializeRoute(Route& route)
{
    const uint64_t id = route.uniqueId;
    // Route{} draws a new id and resets every field, name included; the saved id is then put back.
    route = Route{};
    route.uniqueId = id;
}
