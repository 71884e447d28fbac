/*
 * Builds and draws the preview of a modifier chain. BuildModifierPreviewChain copies, in order,
 * the lists a note meets for the chosen source and takes the preview note from the newest matching
 * monitor event. DrawModifierPreviewWindow rebuilds that chain every frame and hands it to the
 * curve editor as one layer. A per-window kind, kept in a static map under the window key, chooses
 * whether the plot shows velocity, controller curve or aftertouch, and the window's size callback
 * keeps the plot square under its row of controls.
 */
#include "ui/editors/modifier_preview_window.h"

#include <algorithm>
#include <map>

#include "core/localisation.h"
#include "engine/curves.h"
#include "model/port.h"
#include "model/theme_palette.h"
#include "ui/badges.h"
#include "ui/editors/curve_editor.h"
#include "ui/filtered_popup.h"
#include "ui/icons.h"
#include "ui/home_layout.h"
#include "ui/imgui_compat.h"
#include "ui/knob.h"
#include "ui/labels.h"
#include "ui/rules/curve_preview.h"
#include "ui/theme.h"
#include "ui/ui_probe.h"
#include "ui/window_sizes.h"

namespace {

// Copies every modifier; a copy stays active only if both it and its list are, so a switched-off
// list still appears in the chain but marked inactive.
void AppendModifiers(std::vector<Modifier>& destination, const std::vector<Modifier>& source, bool active)
{
    for (const Modifier& m : source) {
        destination.push_back(m);
        destination.back().active = active && m.active;
    }
}

void SquarePlotSizeConstraint(ImGuiSizeCallbackData* data)
{
    // One row of framed controls: font size plus top and bottom frame padding.
    const float t = ImGui::GetFontSize() + 2 * ImGui::GetStyle().FramePadding.y;
    data->DesiredSize = SquarePlotSize(data->DesiredSize, t);
}

std::map<std::string, int>& PreviewKinds()
{
    // Kinds persist per window key for the session; operator[] starts a new key at 0, velocity.
    static std::map<std::string, int> kinds;
    return kinds;
}

const std::vector<NoteMonitorEvent>* RecentNotes()
{
    return CurveEditorMarkerSources().notes;
}

std::string PortName(uint64_t portKey)
{
    const Port* port = FindPort(portKey);
    return port ? GetPortDisplayName(*port) : std::string(Tr("ports.missing"));
}

} // namespace

ImVec2 SquarePlotSize(ImVec2 desired, float rowHeight)
{
    // Averages the two sides so dragging either edge resizes the square, e.g. 500 x 560 with a 24
    // row gives b = 518 and 518 x 542; the 320 floor wins for small windows.
    const float b = std::max((desired.x + desired.y - rowHeight) / 2, 320.0f);
    return ImVec2(b, b + rowHeight);
}

ModifierPreviewChain BuildModifierPreviewChain(const Route& route, const std::vector<Modifier>& edited,
                                               ModifierPreviewSource source, uint64_t portKey,
                                               const std::vector<NoteMonitorEvent>* events)
{
    ModifierPreviewChain result;
    PreviewSourceSelection selection;
    selection.mode = source;
    selection.routeId = route.uniqueId;
    selection.portKey = portKey;
    const NoteMonitorEvent* event = nullptr;
    // Scans newest first and stops at the first match, so the most recent matching note drives the
    // preview.
    if (events)
        for (auto it = events->rbegin(); it != events->rend(); ++it)
            if (MatchesPreviewSource(selection, *it)) {
                event = &*it;
                break;
            }
    // An input port's list runs first, so it is previewed alone and with the event's note field.
    if (source == 0) {
        AppendModifiers(result.chain, edited, true);
        if (event)
            result.previewNote = event->note;
        return result;
    }
    // All bits set marks no known input; the event's source port wins, then the route's first
    // input.
    uint64_t inputKey = event ? event->sourcePortKey : ~uint64_t{0};
    if (inputKey == ~uint64_t{0} && !route.inputs.empty())
        inputKey = route.inputs.front();
    if (inputKey != ~uint64_t{0}) {
        const auto found = route.inputModifiers.find(inputKey);
        if (found != route.inputModifiers.end())
            AppendModifiers(result.chain, found->second, true);
    }
    // The route's own list follows, active only as far as route.modifiersActive allows; source 2
    // appends the edited list last, while for source 1 the chain ends with route.modifiers.
    AppendModifiers(result.chain, route.modifiers, route.modifiersActive);
    if (source == 2)
        AppendModifiers(result.chain, edited, true);
    // Sources other than 0 take the event's noteBefore field rather than note.
    if (event)
        result.previewNote = event->noteBefore;
    return result;
}

void DrawModifierPreviewWindow(Route& route, std::string_view key, std::vector<Modifier>& modifiers, bool* open,
                               ModifierPreviewSource source, uint64_t portKey)
{
    if (!open || !*open)
        return;
    // Rebuilt from the live lists each frame, so edits show at once.
    ModifierPreviewChain preview = BuildModifierPreviewChain(route, modifiers, source, portKey, RecentNotes());

    SetNextWindowFirstUseSize(500.0f, 500.0f);
    // Minimum 320 by 320; the callback then reshapes any drag into a square plot.
    ImGui::SetNextWindowSizeConstraints(ImVec2(320, 320), ImVec2(FLT_MAX, FLT_MAX), SquarePlotSizeConstraint);
    const std::string id = "modifier_preview_" + std::string(key);
    const std::string title = MakeWindowTitle(IconChartLine, "window.modifier_preview", id);
    SetNextWindowHome(WindowHome::Right, title.c_str());
    if (!ImGui::Begin(title.c_str(), open)) {
        ImGui::End();
        return;
    }
    WindowHelpIcon("modifier.preview_help");

    // Source line: what kind of list this is, the route and the port.
    const ImVec4 inputColour = PaletteColor(ThemeColor_Success);
    const ImVec4 outputColour = PaletteColor(ThemeColor_Info);
    // Input and output lists get their own glyph and colour; the route's list gets the routing
    // glyph and no colour.
    const char* glyph = source == 0 ? IconInput : source == 2 ? IconOutput : IconRouting;
    const ImVec4* colour = source == 0 ? &inputColour : source == 2 ? &outputColour : nullptr;
    CompactKnobButton("##preview_source", glyph, false, colour);
    ItemTooltip(Tr("modifier.preview_source_tooltip"));
    ImGui::SameLine();
    ImGui::AlignTextToFramePadding();
    std::string sourceText = route.name;
    // Only port lists name a port; source 1 shows the route name alone.
    if (source == 0 || source == 2)
        sourceText += " / " + PortName(portKey);
    ImGui::TextUnformatted(sourceText.c_str());
    ProbeReport("##preview_source_text", sourceText.c_str());

    // Kind line: velocity, controller curve or aftertouch.
    int& kind = PreviewKinds()[std::string(key)];
    ImGui::SameLine();
    ImGui::PushID("modifier_preview_display");
    static char filter[kFilterBufferSize] = "";
    std::vector<FilteredPopupItem> items(3);
    const char* kindKeys[3] = {"modifier.velocity", "modifier.cc_curve", "modifier.aftertouch"};
    for (int i = 0; i < 3; ++i) {
        items[i].label = Tr(kindKeys[i]);
        items[i].id = static_cast<uint64_t>(i);
    }
    const float rowWidth = ImGui::GetContentRegionAvail().x;
    FilteredPopupHeader header;
    header.kind = FilteredPopupHeader::CompactKnobButtonHeader;
    header.glyph = IconChartLine;
    header.captionless = true;
    // Clamped before indexing items, since the stored kind is only a map value.
    kind = std::clamp(kind, 0, 2);
    FilteredPopup("kind", "modifier.preview_select_type_tooltip", header, items, filter, "common.no_matches",
                  items[kind].label, [&](const FilteredPopupItem& item) { kind = static_cast<int>(item.id); });
    ImGui::SameLine();
    ImGui::AlignTextToFramePadding();
    const std::string& kindLabel = items[kind].label;
    // Leaves room for the kind button and the spacing after it, never going below zero.
    const float width = std::max(rowWidth - ImGui::GetFrameHeight() - ImGui::GetStyle().ItemSpacing.x, 0.0f);
    const std::string shown = TruncateTextToWidth(kindLabel, width);
    ImGui::TextUnformatted(shown.c_str());
    ProbeReport("##preview_kind_text", shown.c_str());
    // The full label appears as a tooltip only when truncation shortened it.
    if (shown != kindLabel)
        ItemTooltip(kindLabel.c_str());
    ImGui::PopID();

    ImGui::Spacing();
    ImGui::Separator();
    ImGui::Spacing();
    // The window needs its pickers and a plot ten lines high.
    SetCurrentWindowHomeMinimumBelow(HomeMinimumTop(), 10 * ImGui::GetTextLineHeightWithSpacing());
    CurveEditorLayer layer;
    layer.modifiers = &preview.chain;
    layer.colour = ImGui::GetColorU32(PaletteColor(ThemeColor_Accent));
    DrawCurveEditor(std::span<const CurveEditorLayer>(&layer, 1), route.uniqueId,
                    kind == 0 ? preview.previewNote : uint8_t{255}, true, true, kind == 2, kind == 1, 8.0f);
    ProbeReport("##preview_note", std::to_string(preview.previewNote).c_str());
    ImGui::End();
}
