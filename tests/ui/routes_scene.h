#pragma once
// The scene the layout tests draw: a keyboard port in, a synth port out, and
// the given routes between them, with the editor, the main window and the
// routes' runtime state as at a fresh start.
#include <utility>
#include <vector>

#include "support/test_ports.h"

#include "engine/route_runtime_state.h"
#include "model/editor_state.h"
#include "model/port.h"
#include "model/routes_document.h"
#include "ui/main_window_state.h"

inline void ShowRoutesBetweenTwoPorts(std::vector<Route> routes)
{
    MasterPortList = {MakeNamedTestPort(1, PortDirection_Source, "Virtual Raw MIDI 1-0"),
                      MakeNamedTestPort(2, PortDirection_Destination, "Midi Through Port-0")};
    for (Route& route : routes) {
        route.inputs = {1};
        route.outputs = {2};
    }
    GetRoutesDocument().routes = std::move(routes);
    GetEditorState() = EditorState{};
    MainWindow() = MainWindowState{};
    RouteRuntimeStates().clear();
    Midi::PublishRouteUiState();
}
