/*
 * Computes the route path diagram's geometry and lighting: the hub between the input and output
 * nodes, whether MIDI can flow on each side, which port nodes are lit, and how far an activity
 * flash has faded. ComputeRoutePathFlow's result feeds IsRoutePathPortLit.
 */
#include "model/route_path.h"

#include <algorithm>

#include "model/port.h"

namespace {

bool IsMuted(const Route& route, uint64_t key, bool isInput)
{
    const std::vector<uint64_t>& muted = isInput ? route.mutedInputs : route.mutedOutputs;
    return std::find(muted.begin(), muted.end(), key) != muted.end();
}

bool AnyOpen(const Route& route, const std::vector<RoutePathAnchor>& anchors, bool isInput)
{
    return std::any_of(anchors.begin(), anchors.end(), [&](const RoutePathAnchor& a) {
        return !IsMuted(route, a.key, isInput) && IsPortUsable(a.key, isInput);
    });
}

RoutePathPoint Centroid(const std::vector<RoutePathAnchor>& anchors)
{
    RoutePathPoint c;
    for (const RoutePathAnchor& a : anchors) {
        c.x += a.x;
        c.y += a.y;
    }
    // The max with 1 keeps an empty list from dividing by zero; such a list yields (0,0).
    const float n = static_cast<float>(std::max<size_t>(anchors.size(), 1));
    return {c.x / n, c.y / n};
}

} // namespace

RoutePathPoint ComputeRoutePathHub(const std::vector<RoutePathAnchor>& inputs,
                                   const std::vector<RoutePathAnchor>& outputs)
{
    const RoutePathPoint in = Centroid(inputs);
    const RoutePathPoint out = Centroid(outputs);
    // Example: inputs at (0,10) and (0,30) average to (0,20); one output at (100,20) puts the hub
    // at (50,20).
    return {(in.x + out.x) / 2, (in.y + out.y) / 2};
}

RoutePathFlow ComputeRoutePathFlow(const Route& route, const std::vector<RoutePathAnchor>& inputs,
                                   const std::vector<RoutePathAnchor>& outputs)
{
    RoutePathFlow flow;
    flow.flowIn = route.enabled && AnyOpen(route, inputs, true);
    flow.flowOut = route.enabled && AnyOpen(route, outputs, false);
    return flow;
}

bool IsRoutePathPortLit(const Route& route, const RoutePathFlow& flow, uint64_t key, bool isInput)
{
    // An input node needs flowOut and an output node needs flowIn.
    return route.enabled && !IsMuted(route, key, isInput) && IsPortUsable(key, isInput) &&
           (isInput ? flow.flowOut : flow.flowIn);
}

float RoutePathFlash(uint64_t activityMs, uint64_t nowMs)
{
    if (activityMs < 1 || activityMs > nowMs)
        return 0.0f;
    // s is the elapsed time as a fraction of 500 ms: 250 ms gives s = 0.5 and (3 - 1) * 0.25 =
    // 0.5, so the flash is 0.5; 0 ms gives 1 and 500 ms gives 0.
    const double s = static_cast<double>(nowMs - activityMs) / 500.0;
    if (s > 1.0)
        return 0.0f;
    return static_cast<float>(1.0 - (3.0 - 2.0 * s) * s * s);
}
