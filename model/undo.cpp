/*
 * Keeps two kinds of snapshot undo history: one global list of route-list copies keyed by a
 * document hash, and one list per plug-in instance editor keyed by the JSON text of its modifiers
 * and processors. Each frame, the Record functions compare the live state with the current entry.
 * They start a timer on the first difference and append an entry once that difference has lasted
 * past kUndoRecordDelayMs. Undo first records any unrecorded change, so Redo can return to it,
 * then steps the index back and copies the older lists into the live state. CanUndo, Undo, CanRedo
 * and Redo use the active editor's history when FindActiveUndoHistory finds one, else the routes
 * history.
 */
#include "model/undo.h"

#include <chrono>

#include <nlohmann/json.hpp>

#include "model/modifier_json.h"
#include "model/processor_json.h"
#include "model/routes_document.h"
#include "model/vst_instance_state.h"

using json = nlohmann::json;

// [SECTION] Globals and clock

RoutesUndoHistory& GetRoutesUndoHistory()
{
    // One history for the whole program, built on first use.
    static RoutesUndoHistory history;
    return history;
}

int64_t UndoClockNowMs()
{
    // steady_clock, so wall-clock adjustments never shorten or stretch the record delay.
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

namespace {

bool PendingLongEnough(int64_t pendingSinceMs, int64_t nowMs)
{
    // The subtraction is unsigned, so a nowMs earlier than pendingSinceMs wraps to a huge value
    // and counts as long enough. The test is strictly greater: pending since 5000, a frame at 6000
    // waits and one at 6001 records.
    return static_cast<uint64_t>(nowMs) - static_cast<uint64_t>(pendingSinceMs) > kUndoRecordDelayMs;
}

template <typename Entries> void DropRedoTail(Entries& entries, uint64_t index)
{
    // `index` counts the entries up to the current one, so everything from position index on is
    // the redo tail. With 5 entries and index 3, entries 3 and 4 go; an index at or past the end
    // leaves the list as it is.
    if (index < entries.size())
        entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(index), entries.end());
}

// [SECTION] Routes history

void AppendRoutesEntry(RoutesUndoHistory& history, uint64_t documentHash)
{
    DropRedoTail(history.entries, history.index);
    // Copies the live route list; the hash comes from the caller, so it must belong to that same
    // document state.
    history.entries.push_back({documentHash, GetRoutesDocument().routes});
    history.pendingSinceMs = 0;
    history.index = history.entries.size();
}

bool DocumentMatchesCurrentEntry(const RoutesUndoHistory& history)
{
    // The bounds check keeps entries[index - 1] valid; index 0 means no entry is current.
    return history.index > 0 && history.index <= history.entries.size() &&
           HashRoutesDocument() == history.entries[history.index - 1].documentHash;
}

bool CanUndoRoutes()
{
    const RoutesUndoHistory& history = GetRoutesUndoHistory();
    // An unrecorded change after the first entry can be undone too: Undo
    // records it first.
    return history.index > 1 || (history.index == 1 && !DocumentMatchesCurrentEntry(history));
}

void UndoRoutes()
{
    RoutesUndoHistory& history = GetRoutesUndoHistory();
    if (history.index == 0)
        return;
    uint64_t hash = HashRoutesDocument();
    // An unrecorded change is appended first so Redo can bring it back. With entries A, B at index
    // 2 and the document edited to C, the list becomes A, B, C at index 3; Undo then steps to 2
    // and restores B.
    if (hash != history.entries[history.index - 1].documentHash)
        AppendRoutesEntry(history, hash);
    // Undo never steps below entry 1. Starting at index 1 with an unrecorded change, the append
    // lifts the index to 2, and this step restores entry 1.
    if (history.index > 1) {
        --history.index;
        GetRoutesDocument().routes = history.entries[history.index - 1].routes;
    }
}

// Redo never overwrites an edit that is not recorded yet: while the document
// differs from the current entry there is nothing to redo.
bool CanRedoRoutes()
{
    const RoutesUndoHistory& history = GetRoutesUndoHistory();
    return history.index < history.entries.size() && DocumentMatchesCurrentEntry(history);
}

void RedoRoutes()
{
    // CanRedoRoutes checks both that a later entry exists and that the live document matches the
    // current entry.
    if (!CanRedoRoutes())
        return;
    RoutesUndoHistory& history = GetRoutesUndoHistory();
    ++history.index;
    GetRoutesDocument().routes = history.entries[history.index - 1].routes;
}

// [SECTION] Editor histories

EditorUndoEntry MakeEditorEntry(const VstInstanceEditorState& state, std::string snapshot)
{
    // Later comparisons use the snapshot text; RestoreEditorEntry puts back the copied lists.
    return {std::move(snapshot), state.route.modifiers, state.route.processors};
}

void AppendEditorEntry(VstInstanceEditorState& state, std::string snapshot)
{
    DropRedoTail(state.undoHistory, state.undoIndex);
    state.undoHistory.push_back(MakeEditorEntry(state, std::move(snapshot)));
    state.undoIndex = state.undoHistory.size();
}

bool EditorMatchesCurrentEntry(const VstInstanceEditorState& state, const std::string& snapshot)
{
    return state.undoIndex > 0 && state.undoIndex <= state.undoHistory.size() &&
           snapshot == state.undoHistory[state.undoIndex - 1].snapshot;
}

void RestoreEditorEntry(VstInstanceEditorState& state)
{
    // Precondition: undoIndex lies between 1 and the history size; both callers have just ensured
    // it.
    const EditorUndoEntry& entry = state.undoHistory[state.undoIndex - 1];
    state.route.modifiers = entry.modifiers;
    state.route.processors = entry.processors;
}

bool CanUndoEditor(const VstInstanceEditorState& state)
{
    if (state.undoIndex == 0 || state.undoHistory.empty())
        return false;
    if (state.undoIndex > 1)
        return true;
    // At the first entry, undo is possible only when the live state differs from it, because
    // UndoEditor records that state and then returns to entry 1.
    return SerializeEditorSnapshot(state) != state.undoHistory[0].snapshot;
}

void UndoEditor(VstInstanceEditorState& state)
{
    std::string snapshot = SerializeEditorSnapshot(state);
    // An empty history takes the live state as its first entry; there is nothing older, so the
    // state is left unchanged.
    if (state.undoHistory.empty()) {
        state.undoHistory.push_back(MakeEditorEntry(state, std::move(snapshot)));
        state.undoIndex = 1;
    } else if (!EditorMatchesCurrentEntry(state, snapshot)) {
        AppendEditorEntry(state, std::move(snapshot));
    }
    if (state.undoIndex > 1) {
        --state.undoIndex;
        RestoreEditorEntry(state);
    }
    state.pendingSinceMs = 0;
}

bool CanRedoEditor(const VstInstanceEditorState& state)
{
    return state.undoIndex > 0 && state.undoIndex < state.undoHistory.size() &&
           EditorMatchesCurrentEntry(state, SerializeEditorSnapshot(state));
}

void RedoEditor(VstInstanceEditorState& state)
{
    if (CanRedoEditor(state)) {
        ++state.undoIndex;
        RestoreEditorEntry(state);
    }
    state.pendingSinceMs = 0;
}

} // namespace

void RecordRoutesUndoStep(uint64_t documentHash, int64_t nowMs)
{
    RoutesUndoHistory& history = GetRoutesUndoHistory();
    // With no current entry, the frame's state becomes the first entry at once, with no delay.
    if (history.entries.empty() || history.index == 0) {
        AppendRoutesEntry(history, documentHash);
        return;
    }
    // A return to the current entry's state cancels the timer, for example an edit undone by hand
    // within the delay, so nothing is recorded.
    if (documentHash == history.entries[history.index - 1].documentHash) {
        history.pendingSinceMs = 0;
        return;
    }
    // Only the first differing frame sets the start. Later frames that still differ keep it, even
    // with other hashes, so a burst of edits becomes one entry holding the state of the frame
    // where the delay ran out: edits from 10000 ms on are recorded at the first frame after 11000
    // ms.
    if (history.pendingSinceMs == 0) {
        history.pendingSinceMs = nowMs;
        return;
    }
    if (PendingLongEnough(history.pendingSinceMs, nowMs))
        AppendRoutesEntry(history, documentHash);
}

void RecordRoutesUndoStep(uint64_t documentHash)
{
    RecordRoutesUndoStep(documentHash, UndoClockNowMs());
}

std::string SerializeEditorSnapshot(const VstInstanceEditorState& state)
{
    json snapshot = json::object();
    to_json(snapshot["modifiers"], state.route.modifiers);
    json processors = json::array();
    for (const Processor& processor : state.route.processors)
        processors.push_back(processor);
    snapshot["processors"] = std::move(processors);
    // Compact text, and the library keeps object keys sorted, so equal lists give equal text and
    // string comparison works. Invalid UTF-8 is replaced instead of throwing.
    return snapshot.dump(-1, ' ', false, json::error_handler_t::replace);
}

void InitializeEditorUndoHistory(VstInstanceEditorState& state)
{
    state.undoHistory.clear();
    // Any earlier history is dropped; the first entry is the state at this call.
    state.undoHistory.push_back(MakeEditorEntry(state, SerializeEditorSnapshot(state)));
    state.undoIndex = 1;
    state.pendingSinceMs = 0;
    state.initialized = true;
}

void RecordEditorUndoStep(VstInstanceEditorState& state, int64_t nowMs)
{
    std::string snapshot = SerializeEditorSnapshot(state);
    if (state.undoHistory.empty()) {
        state.undoHistory.push_back(MakeEditorEntry(state, std::move(snapshot)));
        state.undoIndex = state.undoHistory.size();
        return;
    }
    if (EditorMatchesCurrentEntry(state, snapshot)) {
        state.pendingSinceMs = 0;
        return;
    }
    if (state.pendingSinceMs == 0) {
        state.pendingSinceMs = nowMs;
    } else if (PendingLongEnough(state.pendingSinceMs, nowMs)) {
        AppendEditorEntry(state, std::move(snapshot));
        // AppendEditorEntry leaves the timer alone, so it is cleared here.
        state.pendingSinceMs = 0;
    }
}

void RecordEditorUndoStep(VstInstanceEditorState& state)
{
    RecordEditorUndoStep(state, UndoClockNowMs());
}

VstInstanceEditorState* FindActiveUndoHistory()
{
    const std::string& context = ActiveUndoContext();
    // With no active context, the routes history is used.
    if (context.empty())
        return nullptr;
    auto it = VstInstanceEditors().find(context);
    // An editor whose history was never initialized also falls back to the routes history.
    if (it == VstInstanceEditors().end() || !it->second.initialized)
        return nullptr;
    return &it->second;
}

bool CanUndo()
{
    VstInstanceEditorState* editor = FindActiveUndoHistory();
    return editor ? CanUndoEditor(*editor) : CanUndoRoutes();
}

void Undo()
{
    if (VstInstanceEditorState* editor = FindActiveUndoHistory())
        UndoEditor(*editor);
    else
        UndoRoutes();
}

bool CanRedo()
{
    VstInstanceEditorState* editor = FindActiveUndoHistory();
    return editor ? CanRedoEditor(*editor) : CanRedoRoutes();
}

void Redo()
{
    if (VstInstanceEditorState* editor = FindActiveUndoHistory())
        RedoEditor(*editor);
    else
        RedoRoutes();
}
