#pragma once
// What the layout tests share: the scene they draw and the way they show
// each tab of a home.
#include <cstdint>
#include <utility>
#include <vector>

#include "support/test_ports.h"

#include "engine/route_runtime_state.h"
#include "model/editor_state.h"
#include "model/port.h"
#include "model/routes_document.h"
#include "ui/home_layout.h"
#include "ui/imgui_compat.h"
#include "ui/main_window.h"
#include "ui/main_window_state.h"
#include "ui/ui_probe.h"
#include "ui_harness/ui_window.h"

// A keyboard port in, a synth port out, and the given routes between them,
// with the editor, the main window and the routes' runtime state as at a
// fresh start.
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

// The tab chosen as a click on it would, and the frames drawn until its
// window shows, the last with the probe cleared for what it reports.
inline void ShowHomeTab(RealWindow& window, uint32_t windowId)
{
    ChooseHomeTab(windowId);
    for (int i = 0; i < 3; ++i)
        window.Frame(DrawUi);
    Probe().items.clear();
    window.Frame(DrawUi);
}
