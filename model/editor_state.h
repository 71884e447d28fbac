#pragma once
// What the user interface remembers between runs, kept in editor.json in the
// data directory: window visibility, view filters, the on-screen keyboard's
// settings, the global scale window's choice, the recent routes presets and
// the editor windows open per route. One global record, UI thread only.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

using json = nlohmann::json;

struct EditorWindowState {
    bool editorVisible = false;
    bool modifierPreviewVisible = false; // unused for processors

    bool operator==(const EditorWindowState&) const = default;
};

using EditorWindowStateMap = std::unordered_map<uint64_t, EditorWindowState>;

struct RouteEditorUiState {
    bool configurationVisible = false;
    bool editorVisible = false;
    bool modifierPreviewVisible = false;
    EditorWindowStateMap inputModifierEditors;   // by input port key
    EditorWindowStateMap outputModifierEditors;  // by output port key
    EditorWindowStateMap processorEditors;       // by processor id

    bool operator==(const RouteEditorUiState&) const = default;
};

using RouteEditorUiStateMap = std::unordered_map<uint64_t, RouteEditorUiState>;

// Field names are the editor.json keys.
struct EditorState {
    bool routingVisible = true;
    bool vstVisible = false;
    bool visualizerVisible = false;
    bool keyboardVisible = true;
    uint64_t onscreenKeyboardPlaybackUniqueId = ~uint64_t{0};     // 0 the built-in piano, else nowhere
    bool globalScaleVisible = false;
    bool globalScaleLocked = false;                               // loading routes keeps the scale mask
    uint8_t globalScaleRoot = 0;
    uint8_t globalScaleType = 0;
    bool remoteControlVisible = false;
    uint64_t visualizerRouteUniqueId = ~uint64_t{0};              // all routes
    uint64_t onscreenKeyboardVisualizationRouteUniqueId = ~uint64_t{0} - 1; // none
    int32_t onscreenKeyboardVelocity = 100;
    int32_t onscreenKeyboardRandomVelocityMin = 0;
    int32_t onscreenKeyboardRandomVelocityMax = 0;
    int32_t onscreenKeyboardChannel = 1;                          // counted from 1
    bool onscreenKeyboardLatch = false;
    int32_t onscreenKeyboardTranspose = 0;
    int32_t onscreenKeyboardFirstNote = 21;
    int32_t onscreenKeyboardLastNote = 108;
    bool showUnmodifiedEvents = false;
    bool showModifiedEvents = true;
    bool logVisible = false;
    bool showInfoLogs = false;
    bool showWarningLogs = true;
    bool showErrorLogs = true;
    bool showDebugLogs = false;
    bool portsVisible = true;
    bool hideUnavailablePorts = false;
    bool showEnabledPortsOnly = false;
    bool showInputPorts = true;
    bool showOutputPorts = true;
    bool showBidirectionalPorts = true;
    bool showEnabledRoutesOnly = false;
    bool showRoutesWithModifiersOnly = false;
    bool showRoutesWithProcessorsOnly = false;
    bool settingsVisible = false;
    bool aboutVisible = false;
    std::vector<std::string> recentRoutePresets;                  // most recently loaded first
    RouteEditorUiStateMap routeStates;                            // entries are never removed

    bool operator==(const EditorState&) const = default;
};

EditorState& GetEditorState();

// The welcome dialog is asked for; beside the record, never saved.
bool& WelcomeRequested();

// The route's entry, made on first use.
RouteEditorUiState& GetRouteUiState(uint64_t routeId);

// Readers: null gives the defaults; anything but an object fails with the
// JSON library's type error 306; a present key must convert to its field's
// type (type error otherwise); a missing key keeps the default. Maps are
// [[key, value], ...] arrays whose first pair of a key wins.
void EditorWindowStateFromJson(const json& j, EditorWindowState& state);
void RouteEditorUiStateFromJson(const json& j, RouteEditorUiState& state);
void RouteStatesFromJson(const json& j, RouteEditorUiStateMap& states);
// The record read over a copy of `defaults` (normally EditorState{}); the
// global scale root is reduced to a pitch class (modulo 12).
[[nodiscard]] EditorState EditorStateFromJson(const json& j, const EditorState& defaults);

void EditorWindowStateToJson(json& j, const EditorWindowState& state);
void RouteEditorUiStateToJson(json& j, const RouteEditorUiState& state);
void EditorStateToJson(json& j, const EditorState& state);
json EditorStateToJson(const EditorState& state);

// Writes editor.json (through a temporary file and a rename). False when it
// did not reach the disk (told as core/state_file_save.h says); false without
// a message when there is no data directory.
bool SaveEditorFile();
