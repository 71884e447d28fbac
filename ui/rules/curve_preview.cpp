/*
 * Builds the polyline the curve preview draws. EvaluateModifierForPreview runs an input value
 * through the modifier chain and maps the result to canvas coordinates. SampleCurveCanvas walks
 * whole input values across the axis, and SampleCurveAdaptive splits any step whose y jumps by
 * more than half a pixel. Points are appended to context.points in increasing x, and
 * MatchesPreviewSource decides which monitored events belong to the preview.
 */
#include "ui/rules/curve_preview.h"

#include <algorithm>
#include <cmath>

#include "engine/modifier_chain.h"

CurveCanvasPoint EvaluateModifierForPreview(const CurvePreviewContext& context, double x)
{
    // Each modifier takes the previous one's output, so the preview shows the whole chain; with
    // modifiers disabled or absent, the output equals the input.
    double running = x;
    if (context.modifiersEnabled && context.modifiers) {
        for (const Modifier& modifier : *context.modifiers) {
            // Every step sees the preview note and no channel, so neither
            // channel masks nor an earlier Transpose change what is drawn.
            uint8_t note = context.previewNote;
            uint8_t channel = 255;
            double velocity = 0;
            uint8_t controllerNumber = 74;
            double controllerValue = 0;
            double pressure = 0;
            // The kind decides which of velocity, controller value or pressure carries the running
            // value through ApplyModifierStep.
            switch (context.kind) {
            case CurvePreviewKind::Velocity:
                velocity = running;
                ApplyModifierStep(modifier, true, velocity, note, channel, 1, nullptr, nullptr, nullptr, 0x0FFF, 0);
                running = velocity;
                break;
            case CurvePreviewKind::Controller:
                controllerValue = running;
                ApplyModifierStep(modifier, false, velocity, note, channel, 1, &controllerNumber, &controllerValue,
                                  nullptr, 0x0FFF, 0);
                running = controllerValue;
                break;
            case CurvePreviewKind::Pressure:
                pressure = running;
                ApplyModifierStep(modifier, false, velocity, note, channel, 1, nullptr, nullptr, &pressure, 0x0FFF, 0);
                running = pressure;
                break;
            }
        }
    }
    CurveCanvasPoint point;
    // A zero span or zero y range is replaced by 1 so the divisions below stay finite.
    const double span = context.axisSpan != 0 ? context.axisSpan : 1.0;
    const double yRange = 127.0 - context.axisMin != 0 ? 127.0 - context.axisMin : 1.0;
    // A non-finite result is drawn at the axis floor; a finite one is clamped to the axis range.
    const double shown = std::isfinite(running) ? std::clamp(running, context.axisMin, context.axisMax) : context.axisMin;
    // For example, with axisMin 0, axisSpan 127, canvasLeft 10 and canvasWidth 254, x 63.5 maps to
    // 137.
    point.x = static_cast<float>(context.canvasLeft + ((x - context.axisMin) / span) * context.canvasWidth);
    // y is measured upwards from canvasBottom, scaled over 127 - axisMin.
    point.y = static_cast<float>(context.canvasBottom - (shown - context.axisMin) / yRange * context.canvasHeight);
    return point;
}

void SampleCurveAdaptive(CurvePreviewContext& context, int depth, double x0, float y0, double x1, CurveCanvasPoint p1)
{
    // Recursion stops once the right endpoint is within half a pixel in y or depth 10 is reached.
    // Only the right endpoint is pushed, because the left one is already in the list.
    if (std::fabs(p1.y - y0) <= 0.5f || depth >= 10) {
        context.points.push_back(p1);
        return;
    }
    const double xm = (x0 + x1) / 2;
    const CurveCanvasPoint pm = EvaluateModifierForPreview(context, xm);
    // When the midpoint lies within half a pixel of the straight chord, the chord is close enough.
    if (std::fabs(pm.y - (y0 + p1.y) / 2) <= 0.5f) {
        context.points.push_back(p1);
        return;
    }
    // The left half is sampled first so the points stay in increasing x.
    SampleCurveAdaptive(context, depth + 1, x0, y0, xm, pm);
    SampleCurveAdaptive(context, depth + 1, xm, pm.y, x1, p1);
}

void SampleCurveCanvas(CurvePreviewContext& context)
{
    context.points.clear();
    context.points.reserve(256);
    const double first = context.axisMin;
    CurveCanvasPoint previous = EvaluateModifierForPreview(context, first);
    context.points.push_back(previous);
    double previousX = first;
    // Whole input values from int(axisMin) + 1 up to int(axisMax), each joined to the previous
    // sample.
    for (int i = static_cast<int>(first) + 1; i <= static_cast<int>(context.axisMax); ++i) {
        const double x = i;
        const CurveCanvasPoint p = EvaluateModifierForPreview(context, x);
        if (std::fabs(p.y - previous.y) > 0.5f) {
            const double xm = (previousX + x) / 2;
            const CurveCanvasPoint pm = EvaluateModifierForPreview(context, xm);
            if (std::fabs(pm.y - (previous.y + p.y) / 2) <= 0.5f) {
                context.points.push_back(p);
            } else {
                // The halves start at depth 2, counting this step's own split, so no step is split
                // more than eight further levels.
                SampleCurveAdaptive(context, 2, previousX, previous.y, xm, pm);
                SampleCurveAdaptive(context, 2, xm, pm.y, x, p);
            }
        } else {
            context.points.push_back(p);
        }
        previous = p;
        previousX = x;
    }
}

bool MatchesPreviewSource(const PreviewSourceSelection& selection, const NoteMonitorEvent& event)
{
    // A mode value outside the three cases falls through to false.
    switch (static_cast<PreviewSourceMode>(selection.mode)) {
    case PreviewSourceMode::InputPort:
        // Only input-side events qualify; the recent-events list keeps output
        // events alone, so this preview runs without a note.
        return !event.outputSide && event.portKey == selection.portKey;
    case PreviewSourceMode::Route:
        // Route mode accepts events from either side of that route.
        return event.routeId == selection.routeId;
    case PreviewSourceMode::OutputPort:
        // Output-port mode needs both the route and the port to match.
        return event.routeId == selection.routeId && event.portKey == selection.portKey;
    }
    return false;
}
