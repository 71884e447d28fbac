#pragma once
// What the layout tests share: the scene they draw and the way they show
// each tab of a home.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/curve_modifier.h"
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

// Six routes between the two ports, the first (id 11, with a long name) with
// a curve modifier.
inline void SetUpSixRoutes()
{
    Route strings;
    strings.uniqueId = 11;
    strings.name = "Strings Layer Left Hand Split1";
    strings.modifiers = {CurveModifier(CurveType::Power, 0.4)};
    std::vector<Route> routes = {strings};
    const char* const names[] = {"Bass", "Pads", "Lead", "Drums", "Choir"};
    for (int i = 0; i < 5; ++i) {
        Route route = strings;
        route.uniqueId = 12 + i;
        route.name = names[i];
        routes.push_back(route);
    }
    ShowRoutesBetweenTwoPorts(routes);
}

// A window the layout tests open: its id (the part of its name from "###")
// and the flag that shows it, the editor's or route 11's.
struct SceneWindow {
    const char* id;
    bool EditorState::*flag = nullptr;
    bool RouteEditorUiState::*routeFlag = nullptr;
};

// Every window in the Windows menu's order, then route 11's editors.
inline const SceneWindow kSceneWindows[] = {
    {"###midi_ports", &EditorState::portsVisible},
    {"###routing", &EditorState::routingVisible},
    {"###onscreen_keyboard", &EditorState::keyboardVisible},
    {"###global_scale", &EditorState::globalScaleVisible},
    {"###visualizer", &EditorState::visualizerVisible},
    {"###vst_plugins", &EditorState::vstVisible},
    {"###remote_control", &EditorState::remoteControlVisible},
    {"###log", &EditorState::logVisible},
    {"###settings", &EditorState::settingsVisible},
    {"###route_config_11", nullptr, &RouteEditorUiState::configurationVisible},
    {"###modifier_editor_11", nullptr, &RouteEditorUiState::editorVisible},
    {"###modifier_preview_11", nullptr, &RouteEditorUiState::modifierPreviewVisible},
};

inline void SetSceneWindowShown(const SceneWindow& w, bool shown)
{
    if (w.flag)
        GetEditorState().*w.flag = shown;
    else
        GetRouteUiState(11).*w.routeFlag = shown;
}

inline const SceneWindow& SceneWindowWithId(std::string_view id)
{
    for (const SceneWindow& w : kSceneWindows)
        if (w.id == id)
            return w;
    throw std::invalid_argument(std::string(id));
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
