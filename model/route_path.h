#pragma once
// The path diagram of a route's inputs and outputs, apart from drawing: where
// the hub lies, whether MIDI can flow, which curves and nodes are lit and how
// strongly an activity flash shows. UI thread (reads the master port list).
#include <cstdint>
#include <vector>

#include "model/route.h"

// A port's node on screen.
struct RoutePathAnchor {
    uint64_t key = 0;
    float x = 0.0f;
    float y = 0.0f;
};

struct RoutePathPoint {
    float x = 0.0f;
    float y = 0.0f;
};

// The midpoint between the centroid of the input nodes and that of the
// output nodes. Both lists must be non-empty.
RoutePathPoint ComputeRoutePathHub(const std::vector<RoutePathAnchor>& inputs,
                                   const std::vector<RoutePathAnchor>& outputs);

// flowIn: the route is enabled and some drawn input is unmuted and usable as
// an input; flowOut the same for outputs. A disabled route has neither.
struct RoutePathFlow {
    bool flowIn = false;
    bool flowOut = false;
};
RoutePathFlow ComputeRoutePathFlow(const Route& route, const std::vector<RoutePathAnchor>& inputs,
                                   const std::vector<RoutePathAnchor>& outputs);

// A node and its curve are lit when the route is enabled, the port is not
// muted and is usable on its side, and MIDI can flow on the other side.
bool IsRoutePathPortLit(const Route& route, const RoutePathFlow& flow, uint64_t key, bool isInput);

// Strength of the activity flash of a curve: 1 right after a message at
// activityMs, falling as 1 - smoothstep over 500 ms; 0 without activity
// (activityMs 0), for a time in the future or once faded.
float RoutePathFlash(uint64_t activityMs, uint64_t nowMs);
