#pragma once
// A heavy stage for the benchmarks: `count` routes, each with 8 modifiers on
// a calibrated curve, an arpeggiator and per-port chains.
#include <string>
#include <utility>
#include <vector>

#include "model/route.h"

inline std::vector<Route> HeavyRoutes(int count)
{
    std::vector<Route> routes;
    for (int i = 0; i < count; ++i) {
        Route route;
        route.name = "Route " + std::to_string(i);
        route.inputs = {1, 2};
        route.outputs = {3, 4, 5};
        route.modifiers.resize(8);
        for (Modifier& modifier : route.modifiers)
            modifier.curvePoints = {{1, 1}, {40, 60}, {90, 110}, {127, 127}};
        route.processors.resize(1);
        route.inputModifiers[1].resize(2);
        route.outputModifiers[3].resize(2);
        routes.push_back(std::move(route));
    }
    return routes;
}
