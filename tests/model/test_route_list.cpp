// The routing window's list operations and counts, apart from drawing.
#include <gtest/gtest.h>

#include <set>

#include "model/port.h"
#include "model/route_list.h"
#include "support/test_ports.h"

namespace {

// Returns a default Modifier with only its active flag chosen by the caller, so the counts below
// depend on that flag and nothing else.
Modifier MakeModifier(bool active)
{
    Modifier m;
    m.active = active;
    return m;
}

// Sets the three checkbox flags in parameter order plus the name text; cases that pass no text get
// a default-constructed view.
RouteListFilters Filters(bool enabledOnly, bool modifiersOnly, bool processorsOnly, std::string_view text = {})
{
    RouteListFilters filters;
    filters.enabledOnly = enabledOnly;
    filters.withModifiersOnly = modifiersOnly;
    filters.withProcessorsOnly = processorsOnly;
    filters.nameFilter = text;
    return filters;
}

} // namespace

// Counts per list: route modifiers true, false, true give 2. Inputs 1 and 2 give 2, both from port
// 1, and port 9's entry is skipped because 9 is not an input. Output 3 has one inactive modifier,
// so 0. Three processors with index 1 switched off give 2 active out of 3.
TEST(RouteList, CountsAsTheWindowShowsThem)
{
    Route route;
    route.modifiers = {MakeModifier(true), MakeModifier(false), MakeModifier(true)};
    route.inputs = {1, 2};
    route.outputs = {3};
    route.inputModifiers[1] = {MakeModifier(true), MakeModifier(true)};
    route.inputModifiers[9] = {MakeModifier(true)};     // not an input: not counted
    route.outputModifiers[3] = {MakeModifier(false)};
    // New processors start active, so only the next line makes one of them inactive.
    route.processors.resize(3);
    route.processors[1].active = false;

    RouteModuleCounts counts = CountRouteModules(route);
    EXPECT_EQ(counts.activeRouteModifiers, 2u);
    EXPECT_EQ(counts.activeInputModifiers, 2u) << "port 2 has no entry and adds nothing";
    EXPECT_EQ(counts.activeOutputModifiers, 0u);
    EXPECT_EQ(counts.activeProcessors, 2u);
    EXPECT_EQ(counts.processors, 3u);

    // Switching off the route-level list zeroes its count even though two of its modifiers are
    // still active.
    route.modifiersActive = false;
    EXPECT_EQ(CountRouteModules(route).activeRouteModifiers, 0u) << "the list is switched off";
}

// Each case sets one filter against one fixture. The modifier filter counts active modifiers from
// the route list and the port lists, so switchedOff shows none while portModified passes through
// output 4. The processor filter counts processors whatever their state, so arp passes. The name
// filter ignores case and matches anywhere, so AB is found in xaby but abc is not.
TEST(RouteList, FiltersHideRows)
{
    Route plain;
    plain.name = "xaby";
    Route disabled;
    disabled.enabled = false;
    Route modified;
    modified.modifiers = {MakeModifier(true)};
    Route switchedOff = modified;
    switchedOff.modifiersActive = false;
    Route portModified;
    portModified.outputs = {4};
    portModified.outputModifiers[4] = {MakeModifier(true)};
    Route arp;
    arp.processors.resize(1);
    arp.processors[0].active = false;

    // route is a reference, so the fixtures above must stay alive for the whole loop.
    struct Case {
        const char* what;
        const Route& route;
        RouteListFilters filters;
        bool hidden;
    };
    const Case cases[] = {
        {"no filter", disabled, Filters(false, false, false), false},
        {"enabled only hides a disabled route", disabled, Filters(true, false, false), true},
        {"enabled only keeps an enabled one", plain, Filters(true, false, false), false},
        {"modifiers only hides a route without", plain, Filters(false, true, false), true},
        {"modifiers only keeps an active modifier", modified, Filters(false, true, false), false},
        {"a switched-off list counts nothing", switchedOff, Filters(false, true, false), true},
        {"output port modifiers count", portModified, Filters(false, true, false), false},
        {"processors only hides none", plain, Filters(false, false, true), true},
        {"an inactive processor still counts", arp, Filters(false, false, true), false},
        {"AB finds xaby", plain, Filters(false, false, false, "AB"), false},
        {"abc does not", plain, Filters(false, false, false, "abc"), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsRouteHidden(c.route, c.filters), c.hidden) << c.what;
}

// MasterPortList is global. Port 1 is available and port 2 is not, and the list is emptied at the
// end so later tests start without ports; the checks use EXPECT, so a failure still reaches that
// clear. An id absent from the list, such as 77, counts as unavailable too.
TEST(RouteList, UnavailablePortsOnEitherSide)
{
    MasterPortList = {MakeTestPort(1, PortDirection_Both, true), MakeTestPort(2, PortDirection_Both, false)};
    Route route;
    EXPECT_FALSE(HasUnavailableRoutePort(route));
    route.inputs = {1};
    route.outputs = {1};
    EXPECT_FALSE(HasUnavailableRoutePort(route));
    route.outputs = {1, 2};
    EXPECT_TRUE(HasUnavailableRoutePort(route)) << "unavailable output";
    route.outputs = {1};
    route.inputs = {77};
    EXPECT_TRUE(HasUnavailableRoutePort(route)) << "missing input";
    MasterPortList.clear();
}

TEST(RouteList, AddDuplicateMoveInitialize)
{
    std::vector<Route> routes;
    Route& added = AddRoute(routes, "New Route");
    EXPECT_EQ(added.name, "New Route");
    EXPECT_TRUE(added.enabled);
    EXPECT_TRUE(added.modifiersActive);
    EXPECT_EQ(added.clockInputPortId, kNoPort);

    // Bass goes to the front, so the list reads Bass, New Route, Last once Last is added.
    // Duplicating index 0 inserts at 1, so the list grows to four and New Route moves to index 2.
    Route bass;
    bass.name = "Bass";
    bass.modifiers = {MakeModifier(true), MakeModifier(true)};
    bass.inputModifiers[5] = {MakeModifier(true)};
    bass.outputModifiers[6] = {MakeModifier(false)};
    bass.processors.resize(2);
    bass.inputs = {5};
    bass.outputs = {6};
    routes.insert(routes.begin(), bass);
    AddRoute(routes, "Last");

    EXPECT_EQ(DuplicateRoute(routes, 0, "Bass copy"), 1u);
    ASSERT_EQ(routes.size(), 4u);
    const Route& copy = routes[1];
    EXPECT_EQ(copy.name, "Bass copy");
    EXPECT_EQ(routes[2].name, "New Route") << "inserted right after the original";
    EXPECT_NE(copy.uniqueId, bass.uniqueId);
    // The set holds every modifier id of the original, taken from the route list and both port
    // maps; none of them may reappear in the copy, while processors are copied with their ids
    // unchanged.
    std::set<uint64_t> ids;
    for (const Modifier& m : bass.modifiers)
        ids.insert(m.uniqueId);
    ids.insert(bass.inputModifiers.at(5)[0].uniqueId);
    ids.insert(bass.outputModifiers.at(6)[0].uniqueId);
    for (const Modifier& m : copy.modifiers)
        EXPECT_FALSE(ids.count(m.uniqueId));
    EXPECT_FALSE(ids.count(copy.inputModifiers.at(5)[0].uniqueId));
    EXPECT_FALSE(ids.count(copy.outputModifiers.at(6)[0].uniqueId));
    EXPECT_EQ(copy.processors, bass.processors) << "processors keep their ids";
    EXPECT_EQ(copy.inputs, bass.inputs);
    // Index 9 is past the end: the returned index equals the size, which marks that nothing was
    // done, and the list stays at four.
    EXPECT_EQ(DuplicateRoute(routes, 9, "x"), routes.size()) << "past the end does nothing";
    EXPECT_EQ(routes.size(), 4u);

    // Moves swap with the neighbour in the whole list and stop at the ends.
    const uint64_t first = routes[0].uniqueId, second = routes[1].uniqueId;
    // Index 0 cannot go up and index 3, the last of four, cannot go down; both calls return false
    // and leave the order alone.
    EXPECT_FALSE(MoveRoute(routes, 0, -1));
    EXPECT_FALSE(MoveRoute(routes, 3, +1));
    EXPECT_TRUE(MoveRoute(routes, 0, +1));
    EXPECT_EQ(routes[0].uniqueId, second);
    EXPECT_EQ(routes[1].uniqueId, first);
    EXPECT_TRUE(MoveRoute(routes, 1, -1));
    EXPECT_EQ(routes[0].uniqueId, first);

    // Resetting keeps the route's uniqueId but restores every default, including the name My
    // Route.
    Route& r = routes[0];
    const uint64_t id = r.uniqueId;
    InitializeRoute(r);
    EXPECT_EQ(r.uniqueId, id);
    EXPECT_EQ(r.name, "My Route");
    EXPECT_TRUE(r.inputs.empty() && r.modifiers.empty() && r.processors.empty() && r.inputModifiers.empty());
}
