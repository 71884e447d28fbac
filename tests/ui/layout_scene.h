#pragma once
// What the layout tests share: the scene they draw, the way they show
// each tab of a home, and a look at one program window size: frames until
// the layout has settled, then eight more compared with the first.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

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
#include "ui_harness/ui_harness.h"
#include "ui_harness/ui_window.h"

// A test's name for the language it runs in: "de_DE" for "de-DE".
inline std::string LanguageTestName(const testing::TestParamInfo<const char*>& info)
{
    std::string name = info.param;
    for (char& c : name)
        if (c == '-')
            c = '_';
    return name;
}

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

// Where every window of the scene and every tab strip is in one frame.
inline std::string Places()
{
    std::string out;
    char line[96];
    for (const SceneWindow& w : kSceneWindows) {
        ImVec2 min, max;
        if (!WindowShown(w.id) || !FindWindowRect(w.id, min, max))
            continue;
        const LayoutSize m = MeasuredHomeMinimum(w.id);
        std::snprintf(line, sizeof line, "%s %.0f,%.0f %.0fx%.0f (%.0fx%.0f)\n", w.id, min.x, min.y, max.x - min.x,
                      max.y - min.y, m.width, m.height);
        out += line;
    }
    for (const HomeTabStrip& strip : CurrentHomeTabStrips()) {
        std::snprintf(line, sizeof line, "strip %d %.0f,%.0f %.0fx%.0f\n", strip.home, strip.min.x, strip.min.y,
                      strip.max.x - strip.min.x, strip.max.y - strip.min.y);
        out += line;
    }
    return out;
}

// How many rows each toolbar of the frame has, by its id: where this
// changes between two widths, a window's height needs change too.
inline std::string ToolbarRows()
{
    std::map<std::string, std::vector<float>> rows;
    for (const ProbeItem& item : Probe().items)
        if (item.id == "##toolbar_item") {
            std::vector<float>& tops = rows[item.label];
            bool known = false;
            for (float top : tops)
                known = known || std::fabs(top - item.min.y) < 1.0f;
            if (!known)
                tops.push_back(item.min.y);
        }
    std::string out;
    for (const auto& [id, tops] : rows)
        out += id + "=" + std::to_string(tops.size()) + " ";
    return out;
}

struct SizeResult {
    std::string toolbars; // the toolbars' rows once settled
    int changedFrames = 0; // of the eight frames after settling
    std::string first, changed;
};

// The program window at this size: frames until the layout has had time to
// settle, then eight more, each compared with the first.
inline SizeResult LookAtSize(UiHarness& ui, int width, int height)
{
    ImGui::GetIO().DisplaySize = ImVec2(float(width), float(height));
    ui.Step(8);
    SizeResult result;
    result.toolbars = ToolbarRows();
    result.first = Places();
    for (int i = 0; i < 8; ++i) {
        ui.Step();
        const std::string now = Places();
        if (now != result.first) {
            ++result.changedFrames;
            result.changed = now;
        }
    }
    return result;
}
