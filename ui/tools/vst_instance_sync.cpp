/*
 * Keeps a plug-in instance's pseudo-route and the plug-in's own lists in step, in both directions.
 * syncedSnapshot and syncedRevision record what both sides last agreed on. Any difference between
 * that snapshot and the current state counts as unsent local edits, and these block every pull. A
 * pull takes the plug-in's lists when its revision is newer or when the earlier lists were
 * unreadable. A send queues a command whose revision is one above the newest either side has seen.
 * OpenVstInstanceEditor builds the state that the pull and send functions then work on.
 */
#include "ui/tools/vst_instance_sync.h"

#include "core/app_info.h"
#include "core/log.h"
#include "engine/scales.h"
#include "model/editor_state.h"
#include "model/fnv_hash.h"
#include "model/modifier_json.h"
#include "model/processor_json.h"
#include "model/undo.h"
#include "model/vst_command_writer.h"
#include "model/vst_instance_registry.h"

namespace {

void SetName(VstInstanceEditorState& state, const VstInstance& instance)
{
    // Called on every pull, so a rename of the plug-in shows in the window titles.
    state.route.name = "VST: " + GetVstInstanceDisplayName(instance);
}

void TakeLists(VstInstanceEditorState& state, const VstInstance& instance, std::vector<Modifier> modifiers,
               std::vector<Processor> processors)
{
    state.route.modifiers = std::move(modifiers);
    state.route.processors = std::move(processors);
    ClearGlobalScaleUse(state.route);
    // The snapshot is taken after the lists are stored, so the lists just taken count as already
    // synced and are not sent straight back.
    state.syncedSnapshot = SerializeEditorSnapshot(state);
    state.syncedRevision = instance.revision;
    state.listsRead = true;
}

// The newest command sent counts as unsent when the writer refused it (the
// instance file gone or changed): the edits stay ahead of a pull and leave
// again. One the folder did not take is retried by the writer itself.
void ForgetUndeliveredCommand(VstInstanceEditorState& state, const VstInstance& instance)
{
    std::optional<uint64_t> failed = TakeFailedVstInstanceCommand(instance.instanceId);
    // Only a failure of the revision last sent matters; an older failed command has been
    // superseded. Clearing the snapshot makes the current state differ from it, so the lists are
    // sent again and pulls wait.
    if (failed && *failed == state.syncedRevision)
        state.syncedSnapshot.clear();
}

json ListToJson(const auto& list)
{
    json array = json::array();
    for (const auto& entry : list)
        array.push_back(entry);
    return array;
}

} // namespace

uint64_t VstPseudoRouteId(std::string_view instanceId)
{
    FnvHash hash;
    hash.Bytes(instanceId);
    // Setting the top bit puts every pseudo-route id in the upper half of the 64-bit range.
    return hash.value | (uint64_t{1} << 63);
}

bool IsOwnVstVersion(const VstInstance& instance)
{
    return instance.version == kAppVersion;
}

bool ReadVstInstanceLists(const VstInstance& instance, std::vector<Modifier>& modifiers,
                          std::vector<Processor>& processors)
{
    try {
        // A copy, so migrating legacy curve points leaves the instance's own JSON untouched.
        json modifierJson = instance.modifiers;
        MigrateLegacyCurvePoints(modifierJson);
        std::vector<Modifier> readModifiers = modifierJson.get<std::vector<Modifier>>();
        AssignUniqueModifierNumbers(readModifiers);
        std::vector<Processor> readProcessors = ProcessorsFromJson(instance.processors);
        // The outputs are written only after both lists have parsed, so any exception leaves them
        // unchanged.
        modifiers = std::move(readModifiers);
        processors = std::move(readProcessors);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void OpenVstInstanceEditor(const VstInstance& instance)
{
    if (!IsOwnVstVersion(instance))
        return;
    // operator[] creates the entry on first use.
    VstInstanceEditorState& state = VstInstanceEditors()[instance.instanceId];
    if (!state.initialized) {
        state.route.uniqueId = VstPseudoRouteId(instance.instanceId);
        SetName(state, instance);
        std::vector<Modifier> modifiers;
        std::vector<Processor> processors;
        if (ReadVstInstanceLists(instance, modifiers, processors)) {
            TakeLists(state, instance, std::move(modifiers), std::move(processors));
        } else {
            LogWarning("Could not read the modifiers and arpeggiators of the plug-in " +
                       GetVstInstanceDisplayName(instance) + "; it can be edited once it sends readable ones.");
            // Unreadable lists start out empty. The undo history then begins from empty lists,
            // which the first readable pull replaces.
            state.route.modifiers.clear();
            state.route.processors.clear();
            state.syncedSnapshot = SerializeEditorSnapshot(state);
            state.syncedRevision = instance.revision;
            state.listsRead = false;
        }
        InitializeEditorUndoHistory(state);
    }
    GetRouteUiState(state.route.uniqueId).configurationVisible = true;
}

void PullVstInstanceLists(VstInstanceEditorState& state, const VstInstance& instance)
{
    SetName(state, instance);
    ForgetUndeliveredCommand(state, instance);
    // Local edits that have not been sent take precedence, so the plug-in's lists are not pulled
    // over them.
    if (SerializeEditorSnapshot(state) != state.syncedSnapshot)
        return; // unsent edits go first
    // Lists that could not be read are tried again whenever the plug-in
    // changes them, even without a newer revision.
    bool wanted = instance.revision > state.syncedRevision || !state.listsRead;
    if (!wanted)
        return;
    std::vector<Modifier> modifiers;
    std::vector<Processor> processors;
    if (!ReadVstInstanceLists(instance, modifiers, processors))
        return;
    TakeLists(state, instance, std::move(modifiers), std::move(processors));
    // Matches a history that holds only the empty starting entry. Rebuilding it there stops undo
    // from going back to empty lists.
    if (state.undoHistory.size() == 1 && state.undoIndex == 1 && state.undoHistory[0].modifiers.empty() &&
        state.undoHistory[0].processors.empty())
        InitializeEditorUndoHistory(state); // the first readable lists become the start of the history
}

void RecordAndSendVstInstanceEdits(VstInstanceEditorState& state, const VstInstance& instance, int64_t nowMs)
{
    if (!state.listsRead)
        return;
    ForgetUndeliveredCommand(state, instance);
    RecordEditorUndoStep(state, nowMs);
    if (SerializeEditorSnapshot(state) == state.syncedSnapshot)
        return;
    // One above the newest either side has seen. For example, synced revision 7 with the plug-in
    // at 9 sends revision 10.
    uint64_t newest = std::max(state.syncedRevision, instance.revision);
    // Nothing can go above UINT64_MAX. The warning is logged once and then repeats only after a
    // send has succeeded in between.
    if (newest == UINT64_MAX) {
        if (!state.revisionsExhausted)
            LogWarning("The plug-in " + GetVstInstanceDisplayName(instance) +
                       " reports the last possible revision; edits made here cannot reach it. Reload the plug-in.");
        state.revisionsExhausted = true;
        return;
    }
    state.revisionsExhausted = false;
    uint64_t revision = newest + 1;
    if (QueueVstInstanceCommand(instance.instanceId, revision, ListToJson(state.route.modifiers),
                                ListToJson(state.route.processors))) {
        // Marked as synced only when the command is queued. Otherwise the snapshot still differs,
        // so the send is tried again on the next frame.
        state.syncedRevision = revision;
        state.syncedSnapshot = SerializeEditorSnapshot(state);
    }
}
