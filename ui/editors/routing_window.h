#pragma once
// The routing window: the list of every route of the open routes document,
// with the preset bar (load, save, presets folder, add, clear, filters) and
// one table row per route (activity, name with inline rename, port counts,
// active modifiers and processors, port warnings, and the controls to switch
// it, open its configuration, duplicate, remove and move it). "###routing".
// UI thread only.
#include <cstdint>

#include "ui/labels.h"

// Scratch state of the window, never saved.
struct RoutingWindowState {
    char filterText[kNameBufferSize] = {};
    uint64_t renamingRouteId = ~uint64_t{0};
    char renameBuffer[kNameBufferSize] = {};
    bool renameFocusPending = false;
    bool presetsNeedRefresh = false;
    char presetGroupBuffer[kNameBufferSize] = {};
};
RoutingWindowState& RoutingWindow();

// Every frame, with the document hash DrawUi computed in that frame; draws
// nothing unless routingVisible is set.
void DrawRoutingWindow(uint64_t documentHash);
