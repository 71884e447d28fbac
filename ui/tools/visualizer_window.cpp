/*
 * Draws the visualizer window each frame from top to bottom: a toolbar that picks the route, a
 * keyboard over all 128 notes, a strip of fading velocity markers, the sample count and trimmed
 * means, two histograms before and after modification, and a table of recent notes. Every part
 * reads the route id the toolbar stores in EditorState, so a choice made in the toolbar applies to
 * the whole frame. The toolbar's reset empties both the recent monitor events and the session
 * velocity statistics. The window's minimum height is measured with HomeMinimumTop between draws,
 * so the order of the sections matters.
 */
#include "ui/tools/visualizer_window.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "core/localisation.h"
#include "engine/engine_time.h"
#include "engine/midi_message.h"
#include "model/editor_state.h"
#include "model/filtered_popup_item.h"
#include "model/routes_document.h"
#include "model/velocity_statistics.h"
#include "ui/badges.h"
#include "ui/draw_primitives.h"
#include "ui/filtered_popup.h"
#include "ui/frame_requests.h"
#include "ui/icons.h"
#include "ui/home_layout.h"
#include "ui/imgui_compat.h"
#include "ui/knob.h"
#include "ui/knob_grid.h"
#include "ui/labels.h"
#include "ui/piano_keyboard.h"
#include "ui/rules/recent_monitor_events.h"
#include "ui/theme.h"
#include "ui/toolbar.h"
#include "ui/ui_probe.h"
#include "ui/window_sizes.h"

namespace {

// Each plot reserves 100 px of layout but draws only 80 px, so 20 px are left as a gap below every
// plot.
constexpr float kRegionHeight = 100.0f;
constexpr float kPlotHeight = 80.0f;
// After 500 ms VisualizerMarkerAlpha gives no value and the marker is no longer drawn.
constexpr uint64_t kMarkerLifeMs = 500;

// Rebuilt every frame, so a renamed or removed route shows at once. The two fixed entries for all
// routes and for no route come first, which is why two extra slots are reserved.
std::vector<FilteredPopupItem> RouteItems()
{
    std::vector<FilteredPopupItem> items;
    items.reserve(GetRoutesDocument().routes.size() + 2);
    items.push_back(PopupItem(Tr("visualizer.all_routes"), kStatisticsAllRoutes));
    items.push_back(PopupItem(Tr("common.none"), kStatisticsNoRoute));
    for (const Route& route : GetRoutesDocument().routes)
        items.push_back(PopupItem(route.name, route.uniqueId));
    return items;
}

void DrawRouteChoice(EditorState& editor)
{
    // Static, so the text typed into the combo's filter stays across frames.
    static char filter[kFilterBufferSize] = "";
    const std::vector<FilteredPopupItem> items = RouteItems();
    BeginToolbar("visualizer_toolbar");
    ToolbarItem();
    FilteredCombo("visualizer_route", "visualizer.select_route", filter, items, "common.no_matches",
                  &editor.visualizerRouteUniqueId, kStatisticsAllRoutes, "visualizer.all_routes");
    ToolbarItem();
    const FilterOption options[] = {
        {"visualizer.show_unmodified", &editor.showUnmodifiedEvents, false},
        {"visualizer.show_modified", &editor.showModifiedEvents, true},
    };
    FilterOptionsButton("visualizer_filter", options, 2);
    ToolbarItem();
    const bool reset = KnobButton(Tr("keyboard.reset_label"), IconReset, false);
    ItemTooltip(Tr("visualizer.reset"));
    ProbeReport("##visualizer_reset", Tr("keyboard.reset_label"));
    EndToolbar();
    // The reset is acted on only after the toolbar is closed, so the toolbar's layout is finished
    // before the data changes.
    if (reset) {
        ClearRecentMonitorEvents();
        ResetVelocityStatistics(SessionVelocityStatistics());
    }
}

// The all-routes value matches every event. Any other id, including kStatisticsNoRoute, must equal
// the event's route id exactly.
bool ShownFor(const NoteMonitorEvent& event, uint64_t routeId)
{
    return routeId == kStatisticsAllRoutes || event.routeId == routeId;
}

void DrawMarkerStrip(const EditorState& editor, uint64_t routeId, uint64_t nowMs)
{
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const float width = ImGui::GetContentRegionAvail().x;
    const ImVec2 plotMax(origin.x + width, origin.y + kPlotHeight);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    DrawVelocityPlotBackground(draw, origin, plotMax);
    int drawn = 0;
    for (const NoteMonitorEvent& event : RecentNoteEvents()) {
        // Only output-side events get markers; input-side ones still appear in the events table.
        if (!event.outputSide || !ShownFor(event, routeId))
            continue;
        // An event stamped later than now counts as age 0 rather than wrapping around to a huge
        // unsigned age.
        const uint64_t age = nowMs > event.timeMs ? nowMs - event.timeMs : 0;
        const std::optional<float> alpha = VisualizerMarkerAlpha(age);
        if (!alpha)
            continue;
        // Velocities above 127 are clamped to 127, and negatives to 0, before being mapped onto
        // the width. For example, velocity 63.5 on a 400 px strip lands 200 px from the left,
        // drawn as a bar 3 px wide.
        auto marker = [&](double velocity, ThemeColor role) {
            const double v = velocity > 0.0 ? std::min(velocity, 127.0) : 0.0; // NaN at 0
            const float x = origin.x + width * static_cast<float>(v / 127.0);
            DrawGradientBar(draw, ImVec2(x - 1.5f, origin.y), ImVec2(x + 1.5f, plotMax.y), PaletteColor(role, *alpha));
            ++drawn;
        };
        if (editor.showUnmodifiedEvents)
            marker(event.velocityBefore, ThemeColor_Error);
        if (editor.showModifiedEvents)
            marker(event.velocity, ThemeColor_Accent);
    }
    ImGui::Dummy(ImVec2(width, kRegionHeight));
    ProbeReport("##visualizer_markers", std::to_string(drawn).c_str());
    // Frames are requested only while a marker is visible, so an idle window stops redrawing.
    if (drawn > 0)
        RequestNextFrame(); // the markers fade with age
}

void DrawHistogram(const char* probeId, const VelocityHistogram& histogram, float scale, ThemeColor role)
{
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const float width = ImGui::GetContentRegionAvail().x;
    const ImVec2 plotMax(origin.x + width, origin.y + kPlotHeight);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    DrawVelocityPlotBackground(draw, origin, plotMax);
    const ImVec4 color = PaletteColor(role);
    int bars = 0;
    for (int i = 0; i < 128; ++i) {
        const float value = histogram.bins[i];
        // Written as a negated comparison so that bins holding zero, a negative value or NaN are
        // all skipped.
        if (!(value > 0.0f))
            continue;
        const HistogramBar bar = VisualizerHistogramBar(i, value, scale, origin.x, width, plotMax.y, kPlotHeight);
        DrawGradientBar(draw, bar.min, bar.max, color);
        ++bars;
    }
    ImGui::Dummy(ImVec2(width, kRegionHeight));
    ProbeReport(probeId, std::to_string(bars).c_str());
}

void DrawStatistics(const RouteVelocityHistograms& histograms)
{
    // The sample count is read from the unmodified histogram only.
    const std::string samples = TrFormat("visualizer.samples", histograms.unmodified.count);
    ImGui::TextUnformatted(samples.c_str());
    ProbeReport("##visualizer_samples", samples.c_str());
    SameLineWithSpacing();
    const std::string before = TrFormat("visualizer.average", TrimmedMeanVelocity(histograms.unmodified));
    ImGui::TextColored(PaletteColor(ThemeColor_Error), "%s", before.c_str());
    ProbeReport("##visualizer_average_unmodified", before.c_str());
    SameLineWithSpacing();
    const std::string after = TrFormat("visualizer.average", TrimmedMeanVelocity(histograms.modified));
    ImGui::TextColored(PaletteColor(ThemeColor_Accent), "%s", after.c_str());
    ProbeReport("##visualizer_average_modified", after.c_str());
}

void DrawEventsTable(uint64_t routeId)
{
    if (!ImGui::BeginTable("Events", 4, ImGuiTableFlags_PadOuterX))
        return;
    ImGui::TableSetupColumn(Tr("visualizer.unmodified_note"));
    ImGui::TableSetupColumn(Tr("visualizer.modified_note"));
    ImGui::TableSetupColumn(Tr("visualizer.unmodified_velocity"));
    ImGui::TableSetupColumn(Tr("visualizer.modified_velocity"));
    DrawTableHeaderRow();
    // Newest first; only the rows in view are drawn (five seconds of dense
    // playing are hundreds of rows).
    static std::vector<const NoteMonitorEvent*> rows;
    rows.clear();
    const std::vector<NoteMonitorEvent>& events = RecentNoteEvents();
    for (auto it = events.rbegin(); it != events.rend(); ++it)
        if (ShownFor(*it, routeId))
            rows.push_back(&*it);
    const ImVec4 error = PaletteColor(ThemeColor_Error);
    const ImVec4 accent = PaletteColor(ThemeColor_Accent);
    // The clipper asks for only the rows in view, so the per-row formatting runs for a handful of
    // rows rather than all of them.
    ImGuiListClipper clipper;
    clipper.Begin(static_cast<int>(rows.size()));
    while (clipper.Step()) {
        for (int r = clipper.DisplayStart; r < clipper.DisplayEnd; ++r) {
            const NoteMonitorEvent& event = *rows[r];
            char before[8], after[8];
            FormatNoteName(event.noteBefore, before, sizeof before);
            FormatNoteName(event.note, after, sizeof after);
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            ImGui::TextUnformatted(before);
            ImGui::TableNextColumn();
            ImGui::TextUnformatted(after);
            ImGui::TableNextColumn();
            ImGui::TextColored(error, "%.2f", event.velocityBefore);
            ImGui::TableNextColumn();
            ImGui::TextColored(accent, "%.2f", event.velocity);
        }
    }
    const size_t shown = rows.size();
    ImGui::EndTable();
    ProbeReport("##visualizer_events", std::to_string(shown).c_str());
}

} // namespace

// An inverted smoothstep over the marker's life. For example, age 250 gives t = 0.5 and alpha 1 −
// 0.25·2 = 0.5; age 0 gives 1.
std::optional<float> VisualizerMarkerAlpha(uint64_t ageMs)
{
    if (ageMs >= kMarkerLifeMs)
        return std::nullopt;
    const float t = static_cast<float>(ageMs) / static_cast<float>(kMarkerLifeMs);
    return 1.0f - t * t * (3.0f - 2.0f * t);
}

HistogramBar VisualizerHistogramBar(int bin, float value, float scale, float left, float width, float plotBottom,
                                    float plotHeight)
{
    // One 128th of the width per bin. For example, width 640 gives w = 5 and inset min(1, 1) = 1.
    // Bin 10 with value 3, scale 6 and plot height 80 is then 40 px high and spans from left+51 to
    // left+54.
    const float w = width / 128.0f;
    const float inset = std::min(0.2f * w, 1.0f);
    // A scale of zero or below draws no height, and a value above the scale is capped at the full
    // plot height.
    const float height = scale > 0.0f ? plotHeight * std::min(value / scale, 1.0f) : 0.0f;
    return {ImVec2(left + w * bin + inset, plotBottom - height), ImVec2(left + w * (bin + 1) - inset, plotBottom)};
}

void DrawVisualizerWindow()
{
    EditorState& editor = GetEditorState();
    if (!editor.visualizerVisible)
        return;
    SetNextWindowFirstUseSize(1024.0f, 640.0f);
    const std::string title = MakeWindowTitle(IconSquareWave, "window.visualizer", "visualizer");
    SetNextWindowHome(WindowHome::Left, title.c_str());
    const bool open = ImGui::Begin(title.c_str(), &editor.visualizerVisible);
    // ImGui needs End even when Begin reports the window as collapsed.
    if (!open) {
        ImGui::End();
        return;
    }
    WindowHelpIcon("window.visualizer_help");

    DrawRouteChoice(editor);
    const uint64_t routeId = editor.visualizerRouteUniqueId;
    ImGui::Spacing();
    ImGui::Separator();
    ImGui::Spacing();
    const float contentTop = HomeMinimumTop();
    ImGui::BeginChild("VisualizerContent", ImVec2(0, 0), false, ImGuiWindowFlags_NoBackground);

    // One timestamp is shared by the keyboard and the marker strip, so both show the same instant.
    const uint64_t nowMs = Midi::EngineNowMs();
    PianoKeyboardArgs keyboard;
    keyboard.displayRouteId = routeId;
    keyboard.firstNote = 0;
    keyboard.lastNote = 127;
    // The keys grow with the width up to a height the window always keeps
    // room for, so its minimum is the same at every width.
    keyboard.maxHeight = 5.0f * ImGui::GetFontSize();
    // Taken just before the keyboard so that the height it actually used can be measured.
    const float keysTop = HomeMinimumTop();
    DrawPianoKeyboard(keyboard, KeyboardDisplayNotes(), nowMs);
    // What the keys leave of that room (none at their tallest), from where
    // they began to where the next line begins, in whole pixels.
    const float keysShort = keyboard.maxHeight + ImGui::GetStyle().ItemSpacing.y - (HomeMinimumTop() - keysTop);
    ImGui::Spacing();

    DrawMarkerStrip(editor, routeId, nowMs);
    const RouteVelocityHistograms& histograms = HistogramsForRoute(SessionVelocityStatistics(), routeId);
    DrawStatistics(histograms);
    // Both histograms share one scale so their bar heights can be compared.
    const float scale = HistogramScale(histograms.unmodified, histograms.modified);
    DrawHistogram("##visualizer_unmodified_plot", histograms.unmodified, scale, ThemeColor_Error);
    // Taken after the first histogram, because the window's minimum reaches down to the bottom of
    // that plot.
    const float firstPlotBottom = HomeMinimumTop();
    DrawHistogram("##visualizer_modified_plot", histograms.modified, scale, ThemeColor_Accent);
    DrawEventsTable(routeId);

    ImGui::EndChild();
    // The window needs its toolbar, the keyboard and the first plot.
    SetCurrentWindowHomeMinimumBelow(contentTop, firstPlotBottom + keysShort);
    ImGui::End();
}
