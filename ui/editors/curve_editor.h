#pragma once
// The curve editor: one square plot of MIDI values with a grid and axis
// labels, the transfer curve of one or more modifier chains (a moving
// highlight runs along them), draggable control points for calibration and
// custom curves, and fading markers of the values that really passed through
// in the last five seconds. UI thread only.
#include <imgui.h>

#include <cstdint>
#include <span>
#include <vector>

#include "engine/monitor_events.h"
#include "model/modifier.h"

struct CurveEditorLayer {
    std::vector<Modifier>* modifiers = nullptr; // the chain, in order; control-point drags rewrite it
    ImU32 colour = 0;                           // base colour of the curve
};

// The control point being dragged; -1 in all three when none. Shared by every
// curve editor, not saved.
struct CurvePointDrag {
    int32_t layer = -1;
    int32_t modifier = -1;
    int32_t point = -1;
};
CurvePointDrag& CurvePointDragState();
// While set (the default) a drag moves only a point's input.
bool& CurveOutputAxisLocked();

// Where the live markers come from: the recent event lists the event pump
// keeps (oldest first), unless a test points elsewhere. Null lists draw no
// markers.
struct CurveMarkerSources {
    const std::vector<NoteMonitorEvent>* notes = nullptr;
    const std::vector<AftertouchMonitorEvent>* aftertouch = nullptr;
    const std::vector<ControlChangeMonitorEvent>* controlChanges = nullptr;
};
CurveMarkerSources& CurveEditorMarkerSources();

// routeId ~0 = markers of every route; previewNote 255 = any note. Submits
// one item of the region's size.
void DrawCurveEditor(std::span<const CurveEditorLayer> layers, uint64_t routeId, uint8_t previewNote, bool readOnly,
                     bool fillHeight, bool aftertouch, bool controlChange, float margin);
