#pragma once
// The editing state of each running plug-in instance whose route settings are
// edited here, keyed by the instance id, and which history Ctrl+Z acts on.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/route.h"
#include "model/undo.h"

struct VstInstanceEditorState {
    Route route{Route::NoId{}};          // its modifiers and processors are the instance's edited lists
    uint64_t syncedRevision = 0;         // of the lists last pulled from or sent to the plug-in
    int64_t pendingSinceMs = 0;          // monotonic ms; 0 = no unrecorded change
    std::string syncedSnapshot;          // SerializeEditorSnapshot of the lists last pulled or sent
    std::vector<EditorUndoEntry> undoHistory;
    uint64_t undoIndex = 0;              // entries up to and including the current one
    bool initialized = false;
    // False while the plug-in's lists could not be read: nothing is edited
    // or sent until a pull succeeds, so empty lists never overwrite its own.
    bool listsRead = false;
    // The plug-in reports the largest revision there is: no later command can
    // carry a greater one. Logged once.
    bool revisionsExhausted = false;
};

std::unordered_map<std::string, VstInstanceEditorState>& VstInstanceEditors();

// Empty: the routes history. Otherwise the id of the instance whose editor
// window has the focus; cleared when its windows close or it disappears.
std::string& ActiveUndoContext();
