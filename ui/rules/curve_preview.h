#pragma once
// What the curve canvas and the modifier preview window draw: a modifier list
// run over every input value, sampled to within half a pixel.
#include <cstdint>
#include <vector>

#include "engine/monitor_events.h"
#include "model/modifier.h"

enum class CurvePreviewKind : uint8_t {
    Velocity = 0,
    Controller = 1,
    Pressure = 2,
};

struct CurveCanvasPoint {
    float x = 0;
    float y = 0;
};

// What the curve canvas draws: one modifier list run over one value.
struct CurvePreviewContext {
    const std::vector<Modifier>* modifiers = nullptr;
    bool modifiersEnabled = true;
    uint8_t previewNote = 255;           // 255: no note, key filters are not applied
    CurvePreviewKind kind = CurvePreviewKind::Velocity;
    double axisMin = 1;                  // 1 for velocity, 0 otherwise
    double axisSpan = 126;
    double axisMax = 127;
    float canvasLeft = 0;
    float canvasWidth = 0;
    float canvasHeight = 0;
    float canvasBottom = 0;
    std::vector<CurveCanvasPoint> points; // SampleCurveAdaptive appends here
};

// Canvas point of input x and of the list's output at x.
CurveCanvasPoint EvaluateModifierForPreview(const CurvePreviewContext& context, double x);
// Appends p1 and, before it, the points needed for the segment from x0 to x1
// to follow the curve within half a pixel.
void SampleCurveAdaptive(CurvePreviewContext& context, int depth, double x0, float y0, double x1, CurveCanvasPoint p1);

// The curve canvas's polyline: every whole input from the axis minimum to
// the maximum, each interval refined where its midpoint leaves the chord by
// more than half a pixel. Replaces context.points.
void SampleCurveCanvas(CurvePreviewContext& context);

// Which note the modifier preview window previews with: the latest monitored
// note event this selection accepts.
enum class PreviewSourceMode : int {
    InputPort = 0,   // an input port's modifiers (portKey = the input port)
    Route = 1,       // the route's own modifiers
    OutputPort = 2,  // an output port's modifiers within the route
};

struct PreviewSourceSelection {
    int mode = 1;             // a PreviewSourceMode
    uint64_t routeId = 0;
    uint64_t portKey = 0;
};

bool MatchesPreviewSource(const PreviewSourceSelection& selection, const NoteMonitorEvent& event);
