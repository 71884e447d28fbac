#pragma once
// Curves of the VelocityCurve, Aftertouch and CcCurve modifiers: evaluation,
// control-point helpers, and the sampling the curve canvas draws with.
#include <array>
#include <cstdint>
#include <vector>

#include "engine/monitor_events.h"
#include "model/modifier.h"

struct CurveTypeRow {
    CurveType type;
    const char* labelKey;
    const char* helpKey;
    char32_t icon; // code point of the icon font
};
extern const std::array<CurveTypeRow, kCurveTypeCount> CurveTypeTable; // indexed by CurveType

inline constexpr int kCurveInterpolationCount = 4;
extern const std::array<const char*, kCurveInterpolationCount> CurveInterpolationLabelKeys;

// Input velocities of the calibration layout. CalibrationAdvanced uses all,
// CalibrationStandard and CalibrationSimple a subset (see CurvePresetSlot).
inline constexpr std::array<uint8_t, 8> DefaultCalibrationLevels{5, 30, 45, 60, 75, 90, 108, 127};

// Calibration, Profile and Custom curves interpolate curvePoints; the others
// are formulas. A curve type outside the table is neither.
bool IsPointCurve(CurveType type);
bool IsFormulaCurve(CurveType type);

// The modifier's curve at x (0..127). 0 stays 0 unless the formula curve is
// flipped; the result is never NaN or infinite. Not rounded.
double EvaluateCurve(const Modifier& modifier, double x);

// The curve through the points (any order; of points sharing an input the
// later one counts) at x in 0..1, as 0..1.
double EvaluateCurvePoints(std::vector<CurvePoint> points, CurveInterpolation interpolation, double x);

std::vector<CurvePoint> DefaultCurvePoints(CurveType type);
void ResetCurvePoints(Modifier& modifier, CurveType type);
// The same curve sampled at count (2..16) evenly spaced inputs.
void ResampleCurvePoints(Modifier& modifier, int count);
// Brings the number of points in line with the curve type.
void NormalizeCurvePoints(Modifier& modifier);
// Index into DefaultCalibrationLevels of a control-point slot.
int CurvePresetSlot(CurveType type, int slot);

// [Curve canvas preview]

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
