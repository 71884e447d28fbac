/*
 * Keeps the process-wide editor view state and converts it to and from the JSON of editor.json.
 * One X-macro field list drives both EditorStateToJson and ReadEditorStateOver. Each field is
 * paired with the reader used to load it, and its writer is the WriteField overload chosen by the
 * field's type. Per-route UI state and per-window editor state are stored as arrays of [id,
 * object] pairs through ReadIdMap and WriteIdMap. Loading starts from caller-given defaults,
 * overlays only the keys present and wraps globalScaleRoot to a pitch class; SaveEditorFile writes
 * the current state under the app data directory.
 */
#include "model/editor_state.h"

#include "core/field_list.h"
#include "core/json_number.h"
#include "core/platform/platform.h"
#include "core/state_file_save.h"
#include "model/preset_library.h"

// Every saved field with its reader, in declaration order; the writer and the
// reader both walk this list so the two can never disagree on a key.
#define TARNWICK_EDITOR_STATE_FIELDS(X)                                                                             \
    X(routingVisible, JsonBool)                                                                                     \
    X(vstVisible, JsonBool)                                                                                         \
    X(visualizerVisible, JsonBool)                                                                                  \
    X(keyboardVisible, JsonBool)                                                                                    \
    X(onscreenKeyboardPlaybackUniqueId, JsonPlainInt<uint64_t>)                                                     \
    X(globalScaleVisible, JsonBool)                                                                                 \
    X(globalScaleLocked, JsonBool)                                                                                  \
    X(globalScaleRoot, JsonPlainInt<uint8_t>)                                                                       \
    X(globalScaleType, JsonPlainInt<uint8_t>)                                                                       \
    X(remoteControlVisible, JsonBool)                                                                               \
    X(visualizerRouteUniqueId, JsonPlainInt<uint64_t>)                                                              \
    X(onscreenKeyboardVisualizationRouteUniqueId, JsonPlainInt<uint64_t>)                                           \
    X(onscreenKeyboardVelocity, JsonPlainInt<int32_t>)                                                              \
    X(onscreenKeyboardRandomVelocityMin, JsonPlainInt<int32_t>)                                                     \
    X(onscreenKeyboardRandomVelocityMax, JsonPlainInt<int32_t>)                                                     \
    X(onscreenKeyboardChannel, JsonPlainInt<int32_t>)                                                               \
    X(onscreenKeyboardLatch, JsonBool)                                                                              \
    X(onscreenKeyboardTranspose, JsonPlainInt<int32_t>)                                                             \
    X(onscreenKeyboardFirstNote, JsonPlainInt<int32_t>)                                                             \
    X(onscreenKeyboardLastNote, JsonPlainInt<int32_t>)                                                              \
    X(showUnmodifiedEvents, JsonBool)                                                                               \
    X(showModifiedEvents, JsonBool)                                                                                 \
    X(logVisible, JsonBool)                                                                                         \
    X(showInfoLogs, JsonBool)                                                                                       \
    X(showWarningLogs, JsonBool)                                                                                    \
    X(showErrorLogs, JsonBool)                                                                                      \
    X(showDebugLogs, JsonBool)                                                                                      \
    X(portsVisible, JsonBool)                                                                                       \
    X(hideUnavailablePorts, JsonBool)                                                                               \
    X(showEnabledPortsOnly, JsonBool)                                                                               \
    X(showInputPorts, JsonBool)                                                                                     \
    X(showOutputPorts, JsonBool)                                                                                    \
    X(showBidirectionalPorts, JsonBool)                                                                             \
    X(showEnabledRoutesOnly, JsonBool)                                                                              \
    X(showRoutesWithModifiersOnly, JsonBool)                                                                        \
    X(showRoutesWithProcessorsOnly, JsonBool)                                                                       \
    X(settingsVisible, JsonBool)                                                                                    \
    X(aboutVisible, JsonBool)                                                                                       \
    X(recentRoutePresets, ReadNameList)                                                                             \
    X(routeStates, ReadRouteStates)
// A new saved field needs an entry in this list and a WriteField overload for its type; without
// the entry it is neither written nor read.
TARNWICK_CHECK_FIELD_LIST(EditorState, TARNWICK_EDITOR_STATE_FIELDS)

namespace {

// Reads recentRoutePresets: a JSON array whose elements must each read as a string, kept in stored
// order.
std::vector<std::string> ReadNameList(const json& j)
{
    RequireJsonArray(j);
    std::vector<std::string> names;
    names.reserve(j.size());
    for (const json& name : j)
        names.push_back(JsonString(name));
    return names;
}

template <typename Map, typename ReadValue> Map ReadIdMap(const json& j, ReadValue readValue)
{
    RequireJsonArray(j);
    Map map;
    for (const json& pair : j) {
        RequireJsonArray(pair);
        // Each element is read as [id, value], the shape WriteIdMap produces.
        uint64_t key = JsonPlainInt<uint64_t>(pair.at(0));
        // The value starts default-built and readValue fills it. Both readers used here reset it
        // first anyway.
        typename Map::mapped_type value;
        readValue(pair.at(1), value);
        map.emplace(key, std::move(value));
    }
    return map;
}

// Reads the [id, window state] pairs written by WriteIdMap with EditorWindowStateToJson.
EditorWindowStateMap ReadWindowStates(const json& j)
{
    return ReadIdMap<EditorWindowStateMap>(j, EditorWindowStateFromJson);
}

RouteEditorUiStateMap ReadRouteStates(const json& j)
{
    return ReadIdMap<RouteEditorUiStateMap>(j, RouteEditorUiStateFromJson);
}

template <typename Map, typename WriteValue> json WriteIdMap(const Map& map, WriteValue writeValue)
{
    json pairs = json::array();
    for (const auto& [key, value] : map) {
        json v;
        writeValue(v, value);
        // Each entry becomes a two-element array [key, value], which is what ReadIdMap reads back.
        pairs.push_back(json::array({key, std::move(v)}));
    }
    return pairs;
}

// The overload is picked by the member's declared type. Narrow integers are widened to the 64-bit
// types, keeping signedness.
json WriteField(bool value) { return value; }
json WriteField(uint8_t value) { return static_cast<uint64_t>(value); }
json WriteField(uint64_t value) { return value; }
json WriteField(int32_t value) { return static_cast<int64_t>(value); }
json WriteField(const std::vector<std::string>& names) { return names; }
json WriteField(const RouteEditorUiStateMap& states) { return WriteIdMap(states, RouteEditorUiStateToJson); }

// Reads the present keys over `state`; missing keys keep what is there.
void ReadEditorStateOver(const json& j, EditorState& state)
{
    // The root must be an object. Fields are read in list order.
    RequireJsonObject(j);
// #name turns the member name into its JSON key, so the key always matches the member.
#define TARNWICK_READ_FIELD(name, reader) ReadJsonKey(j, #name, state.name, reader);
    TARNWICK_EDITOR_STATE_FIELDS(TARNWICK_READ_FIELD)
#undef TARNWICK_READ_FIELD
}

} // namespace

EditorState& GetEditorState()
{
    // A function-local static, built on first call and shared by every caller in the process.
    static EditorState state;
    return state;
}

bool& WelcomeRequested()
{
    static bool requested = false;
    return requested;
}

RouteEditorUiState& GetRouteUiState(uint64_t routeId)
{
    // operator[] creates a default RouteEditorUiState for an id seen for the first time. The
    // lookup never fails, and the new entry becomes part of routeStates and is saved with it.
    return GetEditorState().routeStates[routeId];
}

void EditorWindowStateFromJson(const json& j, EditorWindowState& state)
{
    // The state is reset before reading, so a null or partial object leaves no values from
    // whatever the state held before.
    state = EditorWindowState{};
    // null reads as all defaults.
    if (j.is_null())
        return;
    RequireJsonObject(j);
    ReadJsonKey(j, "editorVisible", state.editorVisible, JsonBool);
    ReadJsonKey(j, "modifierPreviewVisible", state.modifierPreviewVisible, JsonBool);
}

void RouteEditorUiStateFromJson(const json& j, RouteEditorUiState& state)
{
    state = RouteEditorUiState{};
    if (j.is_null())
        return;
    // Each key is read only if present, so a file missing one of these keeps that field's default.
    RequireJsonObject(j);
    ReadJsonKey(j, "configurationVisible", state.configurationVisible, JsonBool);
    ReadJsonKey(j, "editorVisible", state.editorVisible, JsonBool);
    ReadJsonKey(j, "modifierPreviewVisible", state.modifierPreviewVisible, JsonBool);
    ReadJsonKey(j, "inputModifierEditors", state.inputModifierEditors, ReadWindowStates);
    ReadJsonKey(j, "outputModifierEditors", state.outputModifierEditors, ReadWindowStates);
    ReadJsonKey(j, "processorEditors", state.processorEditors, ReadWindowStates);
}

void RouteStatesFromJson(const json& j, RouteEditorUiStateMap& states)
{
    states = ReadRouteStates(j);
}

EditorState EditorStateFromJson(const json& j, const EditorState& defaults)
{
    // Starting from defaults means keys missing from the file, or a null document, keep the
    // caller's values.
    EditorState state = defaults;
    if (!j.is_null())
        ReadEditorStateOver(j, state);
    // The root is a pitch class: a larger stored value would shift the
    // global scale keyboard past its 128 keys.
    state.globalScaleRoot %= 12;
    return state;
}

void EditorWindowStateToJson(json& j, const EditorWindowState& state)
{
    j = json{{"editorVisible", state.editorVisible}, {"modifierPreviewVisible", state.modifierPreviewVisible}};
}

void RouteEditorUiStateToJson(json& j, const RouteEditorUiState& state)
{
    // The three window maps are written as [id, object] pair arrays, the shape ReadWindowStates
    // reads.
    j = json::object();
    j["configurationVisible"] = state.configurationVisible;
    j["editorVisible"] = state.editorVisible;
    j["modifierPreviewVisible"] = state.modifierPreviewVisible;
    j["inputModifierEditors"] = WriteIdMap(state.inputModifierEditors, EditorWindowStateToJson);
    j["outputModifierEditors"] = WriteIdMap(state.outputModifierEditors, EditorWindowStateToJson);
    j["processorEditors"] = WriteIdMap(state.processorEditors, EditorWindowStateToJson);
}

void EditorStateToJson(json& j, const EditorState& state)
{
    j = json::object();
// The reader half of each entry is unused here. The list supplies only the key and the member.
#define TARNWICK_WRITE_FIELD(name, reader) j[#name] = WriteField(state.name);
    TARNWICK_EDITOR_STATE_FIELDS(TARNWICK_WRITE_FIELD)
#undef TARNWICK_WRITE_FIELD
}

json EditorStateToJson(const EditorState& state)
{
    json j;
    EditorStateToJson(j, state);
    return j;
}

bool SaveEditorFile()
{
    std::filesystem::path dir = GetAppDataDirectory();
    // An empty path means no app data directory is known, so nothing is written and false is
    // returned.
    if (dir.empty())
        return false;
    // Writes the whole current state of the process-wide instance each time, not only what
    // changed.
    return SaveStateFile(dir / "editor.json", FormatJsonFile(EditorStateToJson(GetEditorState())),
                         "the window and view choices");
}
