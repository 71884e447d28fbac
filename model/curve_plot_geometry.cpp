/*
 * Places the curve editor's square plot in the space it is given, and maps MIDI values, drag
 * fractions, marker ages and time onto pixels, bytes, alphas and glint strengths.
 * ComputeCurvePlotGeometry runs first. The other mappings read the left, top, right, bottom, side
 * and axis fields it fills.
 */
#include "model/curve_plot_geometry.h"

#include <algorithm>
#include <cmath>

CurvePlotGeometry ComputeCurvePlotGeometry(float originX, float originY, float availableWidth,
                                           float availableHeight, bool fillHeight, float margin, bool velocity,
                                           bool regionVisible)
{
    CurvePlotGeometry g;
    // Velocity axes run 1..127 (span 126); all other axes run 0..127 (span 127).
    g.axisMin = velocity ? 1.0f : 0.0f;
    g.axisSpan = 127.0f - g.axisMin;
    g.width = std::max(availableWidth, 0.0f);
    g.height = fillHeight ? std::max(availableHeight, 0.0f) : g.width;
    const float w = g.width - 2 * margin;
    const float h = g.height - 2 * margin;
    // !(w > 0) also rejects NaN. The undrawable result still carries width and height, so the
    // region keeps its space.
    if (!regionVisible || !(w > 0) || !(h > 0))
        return g;
    // 36 is the 32 px label column plus the 4 px kept free on the right, and 20 is the label row
    // below. E.g. w 300 and h 200 give side min(264, 180) = 180, and left = originX + margin + 42
    // + 32.
    const float side = std::min(w - 36, h - 20);
    if (!(side > 0))
        return g;
    g.side = side;
    g.left = originX + margin + (w - (side + 36)) / 2 + 32;
    g.top = originY + margin + (h - (side + 20)) / 2;
    g.right = g.left + side;
    g.bottom = g.top + side;
    g.drawable = true;
    return g;
}

float CurvePlotX(const CurvePlotGeometry& g, double v)
{
    return static_cast<float>(g.left + (v - g.axisMin) / g.axisSpan * g.side);
}

float CurvePlotY(const CurvePlotGeometry& g, double v)
{
    return static_cast<float>(g.bottom - (v - g.axisMin) / g.axisSpan * g.side);
}

float CurveAxisLabelX(const CurvePlotGeometry& g, int v, float textWidth)
{
    // std::max keeps the upper bound at or above left, so std::clamp gets a valid range even when
    // the label is wider than the plot; it is then pinned at left.
    return std::clamp(CurvePlotX(g, v) - textWidth / 2, g.left, std::max(g.left, g.right - textWidth));
}

float CurveAxisLabelLeftX(const CurvePlotGeometry& g, float textWidth)
{
    return g.left - textWidth - 4;
}

float CurveAxisLabelY(const CurvePlotGeometry& g, int v, float textHeight)
{
    return std::clamp(CurvePlotY(g, v) - textHeight / 2, g.top, std::max(g.top, g.bottom - textHeight));
}

CurvePlotPoint CurveControlPointCentre(const CurvePlotGeometry& g, uint8_t in, uint8_t out)
{
    // Control points always use 1..127 over a span of 126, whatever the axis kind, so on a 0..127
    // axis they sit slightly off the value grid.
    return {g.left + (in - 1) / 126.0f * g.side, g.bottom - (out - 1) / 126.0f * g.side};
}

uint8_t CurveDragValue(float t)
{
    if (!(t >= 0)) // below 0, or NaN
        return 1;
    if (t > 1)
        return 127;
    // E.g. t 0.5 gives lround(64) = 64. The clamp only guards rounding at the ends.
    return static_cast<uint8_t>(std::clamp<long>(std::lround(1 + 126.0 * t), 1, 127));
}

CurvePlotPoint CurveVelocityMarker(const CurvePlotGeometry& g, double velocityBefore, double velocityAfter)
{
    return {static_cast<float>(g.left + (velocityBefore - 1) / 126.0 * g.side),
            static_cast<float>(g.bottom - (velocityAfter - 1) / 126.0 * g.side)};
}

CurvePlotPoint CurveValueMarker(const CurvePlotGeometry& g, double valueIn, double valueOut)
{
    return {static_cast<float>(g.left + valueIn / 127.0 * g.side),
            static_cast<float>(g.bottom - valueOut / 127.0 * g.side)};
}

float CurveMarkerAlpha(uint64_t ageMs)
{
    if (ageMs > 4999)
        return -1.0f;
    const float t = ageMs / 5000.0f;
    // This is the smoothstep of t. At 2500 ms, t and s are both 0.5, giving alpha 0.325; at 0 ms
    // alpha is 0.65.
    const float s = t * t * (3 - 2 * t);
    return 0.65f * (1 - s);
}

float CurveHighlightPhase(double timeSeconds)
{
    // Over one 7-second cycle the phase runs from -0.18 to 1.18, so the glint band of half-width
    // 0.18 starts and ends fully outside 0..1. At 3.5 s the phase is 0.5.
    return static_cast<float>(std::fmod(timeSeconds / 7.0, 1.0) * 1.36 - 0.18);
}

float CurveSegmentGlint(float c, float phase)
{
    const float d = (c - phase) / 0.18f;
    const float g = 1 - d * d;
    // The glint is 0 once c is 0.18 or more from the phase, and peaks at 0.55 where c equals the
    // phase.
    return g > 0 ? 0.55f * g * g : 0.0f;
}
