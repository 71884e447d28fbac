#pragma once
// The last section of the route configuration window: the route's inputs in
// a left column, its outputs in a right one, and between them the path
// diagram: a curve from every input to a hub and from the hub to every
// output, a node per port that mutes or unmutes it with a click, curves lit
// while MIDI can flow and flashing when messages pass. In plug-in mode a
// fixed diagram from "VST Input" to "VST Output". UI thread only.
#include <imgui.h>

#include <unordered_set>

#include "model/editor_state.h"
#include "model/route.h"
#include "model/route_path.h"

void DrawRouteInputsOutputsSection(Route& route, RouteEditorUiState& uiState, bool pluginMode);

// The diagram's state for one frame.
struct RoutePathState {
    Route& route;
    std::unordered_set<uint64_t> mutedInputs;
    std::unordered_set<uint64_t> mutedOutputs;
    RoutePathFlow flow;
    ImDrawList* draw = nullptr;
    float radius = 0.0f;
    ImU32 activeColor = 0;
    ImU32 mutedColor = 0;
};

// One node: a 20 x 20 px button that mutes or unmutes the port, and its dot.
void DrawRoutePathNode(RoutePathState& state, const RoutePathAnchor& anchor, bool isInput);
