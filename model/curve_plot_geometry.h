#pragma once
// The geometry of the curve editor's plot: where the square plot sits in its
// region, how MIDI values map to pixels, where the axis labels go, how a drag
// turns into a control-point byte, and how the highlight and the live note
// markers fade. Pure functions over floats; the editor draws with them.
#include <array>
#include <cstdint>

struct CurvePlotGeometry {
    bool drawable = false;  // false: the region only takes its space
    float width = 0;        // the region (the dummy item's size)
    float height = 0;
    float left = 0, top = 0, right = 0, bottom = 0, side = 0;
    float axisMin = 1;      // L: 1 for velocity curves, 0 for controller and aftertouch curves
    float axisSpan = 126;   // S = 127 - L
};

// Region at (originX, originY) of the available size: height = the width
// unless fillHeight. Labels take 32 px left of and 20 px below the plot,
// 4 px stay free right of it; the plot is centred in the area inside margin.
// regionVisible false (clipped away) leaves it undrawable.
CurvePlotGeometry ComputeCurvePlotGeometry(float originX, float originY, float availableWidth,
                                           float availableHeight, bool fillHeight, float margin, bool velocity,
                                           bool regionVisible = true);

// A value v on the axes.
float CurvePlotX(const CurvePlotGeometry& g, double v);
float CurvePlotY(const CurvePlotGeometry& g, double v);

// Grid values between the edges; 64 is the major line.
inline constexpr std::array<int, 7> kCurveGridValues{16, 32, 48, 64, 80, 96, 112};

// Axis labels of text size (tw, th) for v in {L, 64, 127}: under the x axis
// (clamped to the plot's width) and left of the y axis (not for L; clamped
// to its height).
float CurveAxisLabelX(const CurvePlotGeometry& g, int v, float textWidth);
float CurveAxisLabelLeftX(const CurvePlotGeometry& g, float textWidth);
float CurveAxisLabelY(const CurvePlotGeometry& g, int v, float textHeight);

// Control points map 1..127 onto the plot for every curve kind.
struct CurvePlotPoint {
    float x = 0;
    float y = 0;
};
CurvePlotPoint CurveControlPointCentre(const CurvePlotGeometry& g, uint8_t in, uint8_t out);
// The byte a drag to fraction t of the plot gives: 1 below 0, 127 above 1,
// else lround(1 + 126 t) within 1..127.
uint8_t CurveDragValue(float t);

// Live markers: velocity events map their 1..127 values like control
// points, controller and pressure events their 0..127 values.
CurvePlotPoint CurveVelocityMarker(const CurvePlotGeometry& g, double velocityBefore, double velocityAfter);
CurvePlotPoint CurveValueMarker(const CurvePlotGeometry& g, double valueIn, double valueOut);
// An event is drawn while its age is at most 4999 ms; alpha 0.65 x (1 - s)
// with s the smoothstep of age / 5000. Negative when not drawn.
float CurveMarkerAlpha(uint64_t ageMs);

// The moving highlight: its phase sweeps -0.18..1.18 every 7 seconds; the
// glint of a segment whose middle is at fraction c of the plot.
float CurveHighlightPhase(double timeSeconds);
float CurveSegmentGlint(float c, float phase);
