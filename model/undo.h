#pragma once
// Undo and redo by snapshots. Nothing is recorded edit by edit: every drawn
// frame compares the state with the current entry, and a difference that has
// lasted more than 1000 ms becomes a new entry. The routes history holds the
// routes document's route list; each plug-in instance editor keeps its own
// history of its modifier and processor lists. UI thread only.
#include <cstdint>
#include <string>
#include <vector>

#include "model/modifier.h"
#include "model/processor.h"
#include "model/route.h"

struct VstInstanceEditorState;

inline constexpr int64_t kUndoRecordDelayMs = 1000;

struct RoutesUndoEntry {
    uint64_t documentHash = 0;   // takes in the tempo and scale mask, which are not restored
    std::vector<Route> routes;
};

struct RoutesUndoHistory {
    int64_t pendingSinceMs = 0;  // first frame that differed from the current entry; 0 = none
    std::vector<RoutesUndoEntry> entries;
    uint64_t index = 0;          // entries up to and including the current one
};

struct EditorUndoEntry {
    std::string snapshot;        // SerializeEditorSnapshot text
    std::vector<Modifier> modifiers;
    std::vector<Processor> processors;
};

RoutesUndoHistory& GetRoutesUndoHistory();

// Monotonic milliseconds.
int64_t UndoClockNowMs();

// The frame driver, once per drawn frame, with the frame's document hash.
void RecordRoutesUndoStep(uint64_t documentHash, int64_t nowMs);
void RecordRoutesUndoStep(uint64_t documentHash);

// Plug-in instance editors.
std::string SerializeEditorSnapshot(const VstInstanceEditorState& state);
// The first entry of a freshly built editor state; sets `initialized`.
void InitializeEditorUndoHistory(VstInstanceEditorState& state);
void RecordEditorUndoStep(VstInstanceEditorState& state, int64_t nowMs);
void RecordEditorUndoStep(VstInstanceEditorState& state);
// The initialized editor state named by ActiveUndoContext, or null.
VstInstanceEditorState* FindActiveUndoHistory();

// "menu.undo" (Ctrl+Z) and "menu.redo" (Ctrl+Y): the active editor history,
// else the routes history.
bool CanUndo();
void Undo();
bool CanRedo();
void Redo();
