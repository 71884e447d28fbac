/*
 * Draws, once per frame, the editing windows of every plug-in instance that has editor state, and
 * keeps that state in step with the plug-in. Remembered windows are rebuilt first. Then each
 * instance is checked: one that is gone or of another version has its windows closed but keeps its
 * state, and one with unreadable lists is closed as well. For each live instance the newest lists
 * are pulled before the windows are drawn, and edits are recorded and sent after drawing. That
 * order lets a frame's edits leave in the same frame.
 */
#include "ui/tools/vst_instance_editors.h"

#include <chrono>
#include <string>

#include "model/editor_state.h"
#include "model/vst_instance_registry.h"
#include "model/vst_instance_state.h"
#include "ui/editors/modifier_editor_window.h"
#include "ui/editors/processor_editor_window.h"
#include "ui/editors/route_config_window.h"
#include "ui/frame_requests.h"
#include "ui/tools/vst_instance_sync.h"

namespace {

// Looks up the instance by id in the registry; returns null when the plug-in is no longer present.
const VstInstance* FindLiveInstance(const std::string& id)
{
    for (const VstInstance& instance : GetVstInstanceRegistry().instances)
        if (instance.instanceId == id)
            return &instance;
    return nullptr;
}

// Windows left open in editor.json come back after a restart, without
// opening the configuration window when only the modifier editor was open.
void ReopenRememberedEditors()
{
    const RouteEditorUiStateMap& states = GetEditorState().routeStates;
    for (const VstInstance& instance : GetVstInstanceRegistry().instances) {
        uint64_t routeId = VstPseudoRouteId(instance.instanceId);
        auto ui = states.find(routeId);
        if (ui == states.end() || !IsOwnVstVersion(instance))
            continue;
        if (!ui->second.configurationVisible && !ui->second.editorVisible && !ui->second.modifierPreviewVisible)
            continue;
        // An instance that already has initialized state is left alone, so this reopening runs
        // only once per instance.
        auto editor = VstInstanceEditors().find(instance.instanceId);
        if (editor != VstInstanceEditors().end() && editor->second.initialized)
            continue;
        bool configurationWasVisible = ui->second.configurationVisible;
        OpenVstInstanceEditor(instance);
        // OpenVstInstanceEditor always shows the configuration window, so the saved flag is put
        // back afterwards.
        GetRouteUiState(routeId).configurationVisible = configurationWasVisible;
    }
}

void CloseWindows(uint64_t routeId, const std::string& instanceId)
{
    RouteEditorUiState& ui = GetRouteUiState(routeId);
    ui.configurationVisible = false;
    ui.editorVisible = false;
    ui.modifierPreviewVisible = false;
    // The undo context is released only if it belongs to this instance, so another window's
    // context is left untouched.
    if (ActiveUndoContext() == instanceId)
        ActiveUndoContext().clear();
}

void DrawProcessorEditors(Route& route, RouteEditorUiState& ui, const std::string& instanceId)
{
    for (Processor& processor : route.processors) {
        auto window = ui.processorEditors.find(processor.uniqueId);
        if (window == ui.processorEditors.end() || !window->second.editorVisible)
            continue;
        // The key combines the instance id and the processor's id, so editors of different
        // instances never share a window.
        std::string key = "vst_processor_" + instanceId + "_" + std::to_string(processor.uniqueId);
        DrawProcessorEditorWindow(route, processor, key, &window->second.editorVisible, false, instanceId);
    }
}

// A steady clock, unaffected by changes to the wall clock, used to time when undo steps settle.
int64_t SteadyNowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

void DrawVstInstanceEditors()
{
    ReopenRememberedEditors();
    for (auto& [id, state] : VstInstanceEditors()) {
        uint64_t routeId = VstPseudoRouteId(id);
        const VstInstance* instance = FindLiveInstance(id);
        if (!instance || !IsOwnVstVersion(*instance)) {
            CloseWindows(routeId, id); // the state waits for the instance to return
            continue;
        }
        // Entries created but not yet built by OpenVstInstanceEditor are skipped.
        if (!state.initialized)
            continue;
        PullVstInstanceLists(state, *instance);
        RouteEditorUiState& ui = GetRouteUiState(routeId);
        // Lists that could not be read are not shown for editing until a
        // pull brings readable ones.
        if (!state.listsRead) {
            CloseWindows(routeId, id);
            continue;
        }
        // The arpeggiator editors of a pseudo-route show only while its
        // configuration window is open.
        if (ui.configurationVisible) {
            DrawRouteConfigurationWindow(state.route, id);
            DrawProcessorEditors(state.route, ui, id);
        }
        if (ui.editorVisible || ui.modifierPreviewVisible)
            DrawModifierEditorWindow(state.route, id, nullptr, nullptr, {}, id, false, 1, ~uint64_t{0});
        // With every window closed nothing is recorded or sent, and the instance releases the undo
        // context if it holds it.
        if (!ui.configurationVisible && !ui.editorVisible && !ui.modifierPreviewVisible) {
            if (ActiveUndoContext() == id)
                ActiveUndoContext().clear();
            continue;
        }
        RecordAndSendVstInstanceEdits(state, *instance, SteadyNowMs());
        RequestFrameForPendingUndo(state.pendingSinceMs);
    }
}
