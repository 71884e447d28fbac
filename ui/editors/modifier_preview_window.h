#pragma once
// The modifier editor's companion window: the transfer curve of the whole
// chain a note of the route meets on its way to an output, driven by the
// newest matching note that went through. Read-only. UI thread only.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "engine/monitor_events.h"
#include "model/route.h"

// 0 an input port's list, 1 the route's own, 2 an output port's list.
using ModifierPreviewSource = int32_t;

void DrawModifierPreviewWindow(Route& route, std::string_view key, std::vector<Modifier>& modifiers, bool* open,
                               ModifierPreviewSource source, uint64_t portKey);

// What the preview draws: the chain as the engine would apply it and the
// note it is previewed with (255: any note).
struct ModifierPreviewChain {
    std::vector<Modifier> chain;
    uint8_t previewNote = 255;
};
// events: oldest first; the newest that matches the source drives the chain.
ModifierPreviewChain BuildModifierPreviewChain(const Route& route, const std::vector<Modifier>& edited,
                                               ModifierPreviewSource source, uint64_t portKey,
                                               const std::vector<NoteMonitorEvent>* events);

// The window's size constraint: a square plot under one row of controls of
// height rowHeight (font size + 2 x frame padding), never below 320.
ImVec2 SquarePlotSize(ImVec2 desired, float rowHeight);
