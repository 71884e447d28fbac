#pragma once
// The route configuration window: one route's name and switch, its own
// modifier list and the button to its modifier editor, voice splitting,
// trigger messages, processors with their sources, the clock, and its inputs
// and outputs with the path diagram. One window per route whose
// configurationVisible is set ("###route_config_<id>"); the plug-in instance
// editors draw it in plug-in mode for an instance's pseudo-route. UI thread.
#include <string_view>

#include "model/route.h"

// An empty instance id draws a route of the document; a non-empty one the
// pseudo-route of that plug-in instance (no preset bar, route row, voice
// splitting, triggers or clock).
void DrawRouteConfigurationWindow(Route& route, std::string_view instanceId = {});
