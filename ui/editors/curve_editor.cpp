/*
 * Draws one square plot: grid and labels, one sampled transfer curve per layer, draggable handles
 * on editable point curves, fading markers of recent monitor events, and an output-axis lock
 * toggle. The geometry from ComputeCurvePlotGeometry drives every coordinate conversion. Handle
 * drags write directly into the modifiers the layers point to, so callers see the edits after the
 * call returns. The drag state, the lock flag and the marker sources are function-local statics
 * shared by every editor on screen. The handles and the lock button are submitted before the
 * region-wide invisible button, so they take hover and clicks over the plot.
 */
#include "ui/editors/curve_editor.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <type_traits>

#include "core/localisation.h"
#include "engine/curves.h"
#include "model/curve_plot_geometry.h"
#include "ui/draw_primitives.h"
#include "ui/frame_requests.h"
#include "ui/icons.h"
#include "ui/imgui_compat.h"
#include "ui/knob.h"
#include "ui/rules/curve_choices.h"
#include "ui/rules/curve_preview.h"
#include "ui/rules/recent_monitor_events.h"
#include "ui/theme.h"
#include "ui/ui_probe.h"

namespace {

// All bits set. A routeId equal to this turns off the route filter in DrawMarkers.
constexpr uint64_t kAllRoutes = ~uint64_t{0};

ImVec4 Lerp(const ImVec4& a, const ImVec4& b, float t)
{
    return ImVec4(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t);
}

// Milliseconds on the steady clock, which never goes backwards; marker ages are measured against
// it.
uint64_t NowMs()
{
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

void DrawGridAndLabels(ImDrawList* dl, const CurvePlotGeometry& g)
{
    const ImVec4 background = PaletteColor(ThemeColor_WindowBackground);
    const ImVec4 frame = PaletteColor(ThemeColor_Frame);
    const ImU32 major = ImGui::GetColorU32(Lerp(background, frame, 0.55f));
    const ImU32 minor = ImGui::GetColorU32(Lerp(background, frame, 0.3f));
    dl->AddRectFilled(ImVec2(g.left, g.top), ImVec2(g.right, g.bottom), ImGui::GetColorU32(background));
    for (int v : kCurveGridValues) {
        // Only the line at 64 is major, drawn in the stronger colour at full width. The other grid
        // values are drawn at half width.
        const bool isMajor = v == 64;
        const float x = CurvePlotX(g, v);
        const float y = CurvePlotY(g, v);
        dl->AddLine(ImVec2(x, g.top), ImVec2(x, g.bottom), isMajor ? major : minor, isMajor ? 1.0f : 0.5f);
        dl->AddLine(ImVec2(g.left, y), ImVec2(g.right, y), isMajor ? major : minor, isMajor ? 1.0f : 0.5f);
    }
    // The identity diagonal, from bottom-left to top-right, is where output equals input.
    dl->AddLine(ImVec2(g.left, g.bottom), ImVec2(g.right, g.top), major, 1.0f);
    DrawEdgeFades(dl, ImVec2(g.left, g.top), ImVec2(g.right, g.bottom), background);

    ImFont* font = ImGui::GetFont();
    const float size = 0.78f * ImGui::GetFontSize();
    const ImU32 labelColour = ImGui::GetColorU32(Lerp(background, PaletteColor(ThemeColor_TextMuted), 0.62f));
    const int values[] = {static_cast<int>(g.axisMin), 64, 127};
    for (int v : values) {
        char text[8];
        // Eight bytes hold any value from 0 to 127 with its terminator.
        std::snprintf(text, sizeof text, "%d", v);
        const ImVec2 ts = font->CalcTextSizeA(size, FLT_MAX, 0.0f, text);
        const ImVec2 under(CurveAxisLabelX(g, v, ts.x), g.bottom + 4);
        dl->AddText(font, size, under, labelColour, text);
        ProbeReportRect("##axis_label_x", text, under, ImVec2(under.x + ts.x, under.y + ts.y));
        if (v == static_cast<int>(g.axisMin))
            continue;
        const ImVec2 beside(CurveAxisLabelLeftX(g, ts.x), CurveAxisLabelY(g, v, ts.y));
        dl->AddText(font, size, beside, labelColour, text);
        ProbeReportRect("##axis_label_y", text, beside, ImVec2(beside.x + ts.x, beside.y + ts.y));
    }
}

// Copies the plot geometry and the layer's chain into a preview context. SampleCurveCanvas then
// fills context.points in screen coordinates, and consecutive points are joined as segments.
void DrawLayerCurve(ImDrawList* dl, const CurvePlotGeometry& g, const CurveEditorLayer& layer, uint8_t previewNote,
                    CurvePreviewKind kind)
{
    CurvePreviewContext context;
    context.modifiers = layer.modifiers;
    context.previewNote = previewNote;
    context.kind = kind;
    context.axisMin = g.axisMin;
    context.axisSpan = g.axisSpan;
    context.axisMax = 127;
    context.canvasLeft = g.left;
    context.canvasWidth = g.side;
    context.canvasHeight = g.side;
    context.canvasBottom = g.bottom;
    SampleCurveCanvas(context);
    const std::vector<CurveCanvasPoint>& points = context.points;
    // Fewer than two samples make no segment, so nothing is drawn.
    if (points.size() < 2)
        return;
    const ImVec4 base = ImGui::ColorConvertU32ToFloat4(layer.colour);
    const ImVec4 white(1, 1, 1, base.w);
    const ImVec4 light = Lerp(base, white, 0.24f);
    const float phase = CurveHighlightPhase(ImGui::GetTime());
    // Asked on every frame a curve is drawn, so the moving highlight keeps animating even with no
    // input.
    RequestNextFrame(); // the glint runs along the curve
    for (size_t k = 1; k < points.size(); ++k) {
        // c is the segment midpoint's horizontal fraction of the plot, clamped to 0..1. A midpoint
        // halfway across gives 0.5, which tints the segment halfway from base to light and places
        // it in the glint.
        const float c = std::clamp(((points[k - 1].x + points[k].x) / 2 - g.left) / g.side, 0.0f, 1.0f);
        const float glint = CurveSegmentGlint(c, phase);
        const ImVec4 along = Lerp(base, light, c);
        const ImVec4 colour = Lerp(along, ImVec4(1, 1, 1, along.w), glint);
        // The line thickens from 1.75 as the glint grows.
        dl->AddLine(ImVec2(points[k - 1].x, points[k - 1].y), ImVec2(points[k].x, points[k].y),
                    ImGui::GetColorU32(colour), 1.75f + 0.5f * glint);
    }
}

// Handles of the editable modifiers' points; true when any editable
// modifier was met.
bool DrawControlPoints(ImDrawList* dl, const CurvePlotGeometry& g, std::span<const CurveEditorLayer> layers,
                       ImVec2 innerOrigin)
{
    bool editable = false;
    // One drag state serves all editors, so the three indices identify the handle across every
    // layer.
    CurvePointDrag& drag = CurvePointDragState();
    const ImVec4 accent = PaletteColor(ThemeColor_Accent);
    const ImU32 accentU = ImGui::GetColorU32(accent);
    const ImU32 halo = ImGui::GetColorU32(PaletteColor(ThemeColor_Accent, 0.18f));
    const ImU32 outline = ImGui::GetColorU32(PaletteColor(ThemeColor_Text));
    for (size_t li = 0; li < layers.size(); ++li) {
        // A layer without a chain has nothing to edit.
        if (!layers[li].modifiers)
            continue;
        std::vector<Modifier>& chain = *layers[li].modifiers;
        for (size_t mi = 0; mi < chain.size(); ++mi) {
            Modifier& modifier = chain[mi];
            if (!IsEditablePointCurve(modifier.curveType))
                continue;
            editable = true;
            // The model's repair: Custom 2..16 points, calibration its exact count.
            NormalizeCurvePoints(modifier);
            for (size_t k = 0; k < modifier.curvePoints.size(); ++k) {
                CurvePoint& point = modifier.curvePoints[k];
                const CurvePlotPoint centre = CurveControlPointCentre(g, point.in, point.out);
                // A 20×20 hit box centred on the point. Pushing layer, modifier and point indices
                // keeps every handle's ID distinct.
                ImGui::SetCursorScreenPos(ImVec2(centre.x - 10, centre.y - 10));
                ImGui::PushID(static_cast<int>(li));
                ImGui::PushID(static_cast<int>(mi));
                ImGui::PushID(static_cast<int>(k));
                ImGui::InvisibleButton("##point_handle", ImVec2(20, 20));
                ImGui::PopID();
                ImGui::PopID();
                ImGui::PopID();
                ProbeReport("##point_handle", "");
                // Each handle moves the cursor, so it is put back to the inner origin afterwards.
                ImGui::SetCursorScreenPos(innerOrigin);
                const bool hovered = ImGui::IsItemHovered();
                if (ImGui::IsItemClicked(ImGuiMouseButton_Left))
                    drag = {static_cast<int32_t>(li), static_cast<int32_t>(mi), static_cast<int32_t>(k)};
                const bool isDragged = drag.layer == static_cast<int32_t>(li) &&
                                       drag.modifier == static_cast<int32_t>(mi) &&
                                       drag.point == static_cast<int32_t>(k);
                // While the handle is held, the mouse maps to fractions of the plot side. For
                // example, mouse x at g.left + side/2 gives 0.5 to CurveDragValue. The y fraction
                // is measured up from the bottom, so moving up raises the output.
                if (ImGui::IsItemActive()) {
                    const ImVec2 mouse = ImGui::GetIO().MousePos;
                    point.in = CurveDragValue((mouse.x - g.left) / g.side);
                    if (!CurveOutputAxisLocked())
                        point.out = CurveDragValue((g.bottom - mouse.y) / g.side);
                }
                // The drag ends when the left button is up. Until then, the handle stays
                // highlighted even if the mouse leaves it.
                if (!ImGui::IsMouseDown(ImGuiMouseButton_Left) && isDragged)
                    drag = {};
                // Recomputed after a possible edit, so the handle is drawn where the point now is.
                const CurvePlotPoint at = CurveControlPointCentre(g, point.in, point.out);
                const ImVec2 c(at.x, at.y);
                if (hovered || isDragged) {
                    dl->AddCircleFilled(c, 10, halo);
                    dl->AddCircleFilled(c, 6, accentU);
                    dl->AddCircle(c, 6, outline, 0, 1.5f);
                    if (isDragged) {
                        char text[24];
                        // The dragged point's input and output values appear above its circle.
                        std::snprintf(text, sizeof text, "%d \xE2\x86\x92 %d", point.in, point.out);
                        const ImVec2 ts = ImGui::CalcTextSize(text);
                        const ImVec2 pos(c.x - ts.x / 2, c.y - 6 - ts.y - 4);
                        dl->AddText(pos, ImGui::GetColorU32(ImGuiCol_Text), text);
                        ProbeReportRect("##point_value", text, pos, ImVec2(pos.x + ts.x, pos.y + ts.y));
                    }
                } else {
                    dl->AddCircleFilled(c, 6, accentU);
                    dl->AddCircle(c, 6, outline, 0, 1.5f);
                }
            }
        }
    }
    return editable;
}

// One loop for all three event kinds. Position maps an event to its plot point, and only notes
// carry an output-side flag that needs checking.
template <typename Event, typename Position>
void DrawMarkers(ImDrawList* dl, const std::vector<Event>* events, uint64_t routeId, uint64_t now,
                 const Position& position)
{
    if (!events)
        return;
    for (const Event& e : *events) {
        // Events of other routes are skipped unless every route is asked for.
        if (routeId != kAllRoutes && e.routeId != routeId)
            continue;
        if constexpr (std::is_same_v<Event, NoteMonitorEvent>)
            if (!e.outputSide)
                continue;
        // Saturates at zero when an event's time is ahead of now, so the unsigned subtraction
        // cannot wrap.
        const uint64_t age = now > e.timeMs ? now - e.timeMs : 0;
        const float alpha = CurveMarkerAlpha(age);
        // A negative alpha marks an expired event, which draws nothing.
        if (alpha < 0)
            continue;
        const CurvePlotPoint p = position(e);
        // Each visible marker asks for another frame so its fade keeps progressing.
        RequestNextFrame(); // the marker fades with age
        dl->AddCircleFilled(ImVec2(p.x, p.y), 3,
                            ImGui::GetColorU32(ImVec4(e.color[0], e.color[1], e.color[2], alpha)));
    }
}

} // namespace

CurvePointDrag& CurvePointDragState()
{
    static CurvePointDrag state;
    return state;
}

bool& CurveOutputAxisLocked()
{
    // Starts locked, so by default a drag changes only a point's input.
    static bool locked = true;
    return locked;
}

CurveMarkerSources& CurveEditorMarkerSources()
{
    // Points at the event pump's recent lists. Because callers get a reference, the pointers can
    // be replaced.
    static CurveMarkerSources sources{&RecentNoteEvents(), &RecentAftertouchEvents(), &RecentControlChangeEvents()};
    return sources;
}

void DrawCurveEditor(std::span<const CurveEditorLayer> layers, uint64_t routeId, uint8_t previewNote, bool readOnly,
                     bool fillHeight, bool aftertouch, bool controlChange, float margin)
{
    // Velocity mode is the case where neither aftertouch nor controller mode is set.
    const bool velocity = !aftertouch && !controlChange;
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const ImVec2 available = ImGui::GetContentRegionAvail();
    // The first pass finds the region size. The second pass repeats it with that region's
    // visibility, so a plot outside the clip rect can be reported as not drawable.
    CurvePlotGeometry g = ComputeCurvePlotGeometry(origin.x, origin.y, available.x, available.y, fillHeight, margin,
                                                   velocity);
    const ImVec2 regionSize(g.width, g.height);
    if (g.drawable)
        g = ComputeCurvePlotGeometry(origin.x, origin.y, available.x, available.y, fillHeight, margin, velocity,
                                     ImGui::IsRectVisible(regionSize));
    // A plot that cannot be drawn still reserves its size with Dummy, so the layout below stays
    // the same.
    if (!g.drawable) {
        ImGui::Dummy(regionSize);
        return;
    }
    ProbeReportRect("##curve_plot", "", ImVec2(g.left, g.top), ImVec2(g.right, g.bottom));
    ImDrawList* dl = ImGui::GetWindowDrawList();
    DrawGridAndLabels(dl, g);
    const CurvePreviewKind kind = aftertouch      ? CurvePreviewKind::Pressure
                                  : controlChange ? CurvePreviewKind::Controller
                                                  : CurvePreviewKind::Velocity;
    for (const CurveEditorLayer& layer : layers)
        DrawLayerCurve(dl, g, layer, previewNote, kind);
    const ImVec2 innerOrigin(origin.x + margin, origin.y + margin);
    // readOnly short-circuits, so no handles are submitted and the lock button stays hidden.
    const bool editable = !readOnly && DrawControlPoints(dl, g, layers, innerOrigin);

    const uint64_t now = NowMs();
    const CurveMarkerSources& sources = CurveEditorMarkerSources();
    // The marker source follows the mode. Velocity markers plot velocityBefore against velocity,
    // and the other modes plot valueIn against valueOut.
    if (velocity) {
        DrawMarkers(dl, sources.notes, routeId, now,
                    [&](const NoteMonitorEvent& e) { return CurveVelocityMarker(g, e.velocityBefore, e.velocity); });
    } else if (aftertouch) {
        DrawMarkers(dl, sources.aftertouch, routeId, now,
                    [&](const AftertouchMonitorEvent& e) { return CurveValueMarker(g, e.valueIn, e.valueOut); });
    } else {
        DrawMarkers(dl, sources.controlChanges, routeId, now,
                    [&](const ControlChangeMonitorEvent& e) { return CurveValueMarker(g, e.valueIn, e.valueOut); });
    }

    if (editable) {
        const float quarter = ImGui::GetFontSize() / 4;
        ImGui::SetCursorScreenPos(ImVec2(g.left + quarter, g.top + quarter));
        bool& locked = CurveOutputAxisLocked();
        if (CompactKnobButton("##lock_output_axis", locked ? IconLock : IconUnlock, locked))
            locked = !locked;
        ItemTooltip(Tr("modifier.lock_output_axis"));
    }
    // The whole region is one item, after the points and the lock (the
    // first item under the mouse takes it): a press on the plot's empty
    // space, a near miss of a point, stays with the plot and never moves
    // the window.
    ImGui::SetCursorScreenPos(origin);
    // Each side is at least 1 because ImGui rejects a zero-sized invisible button.
    ImGui::InvisibleButton("##curve_plot_area", ImVec2(std::max(regionSize.x, 1.0f), std::max(regionSize.y, 1.0f)));
}
