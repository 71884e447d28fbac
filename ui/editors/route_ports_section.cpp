/*
 * Draws a route's inputs-and-outputs section: a collapsible header over a panel that holds either
 * a fixed plug-in diagram or the route's own port rows with a path diagram drawn over them.
 * DrawRouteInputsOutputsSection picks the mode. DrawNormalDiagram first lays out the port rows
 * through the row helpers and records one anchor per drawn row; only then does it draw curves,
 * nodes and a hub on the window draw list at those anchors. One frame's RoutePathState carries the
 * route, its muted sets, the computed flow and the colours. DrawRoutePathNode toggles mutes
 * through that state and rebuilds the sets at once, so nodes drawn later in the same frame see the
 * change. Port activity times come from the engine's UI snapshot and make lit curves flash.
 */
#include "ui/editors/route_ports_section.h"

#include <algorithm>
#include <cstdio>
#include <fmt/format.h>
#include <string>
#include <vector>

#include "core/localisation.h"
#include "engine/engine_time.h"
#include "engine/route_runtime_state.h"
#include "model/int_format.h"
#include "model/route_ports.h"
#include "ui/badges.h"
#include "ui/draw_primitives.h"
#include "ui/editors/route_pickers.h"
#include "ui/editors/route_port_rows.h"
#include "ui/filtered_popup.h"
#include "ui/frame_requests.h"
#include "ui/icons.h"
#include "ui/imgui_compat.h"
#include "ui/knob_grid.h"
#include "ui/theme.h"
#include "ui/ui_probe.h"

namespace {

// Fixed labels of the plug-in diagram; kVstOutput also sizes the output column, and kVstInput is
// the probe's label for the path.
constexpr const char* kVstInput = "VST Input";
constexpr const char* kVstOutput = "VST Output";

// Converts a palette colour to the packed form the draw list takes; GetColorU32 also applies the
// style's global alpha.
ImU32 Col(const ImVec4& c)
{
    return ImGui::GetColorU32(c);
}

// Short point constructor used for every diagram coordinate below.
ImVec2 P(float x, float y)
{
    return ImVec2(x, y);
}

// Copies the route's muted port lists into the state's sets; it runs when the state is built and
// again after every toggle, so the sets never lag the route within a frame.
void RebuildMutedSets(RoutePathState& state)
{
    state.mutedInputs = {state.route.mutedInputs.begin(), state.route.mutedInputs.end()};
    state.mutedOutputs = {state.route.mutedOutputs.begin(), state.route.mutedOutputs.end()};
}

// Last activity time for a port key, or 0 when no map is given or the key is absent; the caller
// passes null when the snapshot has no entry for the route.
uint64_t ActivityOf(const ActivityMap* map, uint64_t key)
{
    if (map == nullptr)
        return 0;
    auto it = map->find(key);
    return it == map->end() ? 0 : it->second;
}

// Plug-in mode: one fixed input and one fixed output in a two-column table, joined through a
// midpoint hub by two lit curves that never flash; g is the node radius.
void DrawPluginDiagram(float g)
{
    const ImGuiStyle& style = ImGui::GetStyle();
    // The fixed output column holds the icon, the label, the spacing between them and frame and
    // cell padding on both sides, so "VST Output" fits on one line.
    const float outputWidth = ImGui::CalcTextSize(kVstOutput).x + ImGui::CalcTextSize(IconOutput).x +
                              style.ItemSpacing.x + 2 * style.FramePadding.x + 2 * style.CellPadding.x;
    ImVec2 inPoint, outPoint;
    if (ImGui::BeginTable("RoutePorts", 2, ImGuiTableFlags_PadOuterX | ImGuiTableFlags_SizingStretchProp)) {
        ImGui::TableSetupColumn(Tr("routing.inputs"), ImGuiTableColumnFlags_WidthStretch, 1.0f);
        ImGui::TableSetupColumn(Tr("routing.outputs"), ImGuiTableColumnFlags_WidthFixed, outputWidth);
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        ImGui::TextColored(PaletteColor(ThemeColor_Success), "%s", IconInput);
        ImGui::SameLine();
        ImGui::TextUnformatted(kVstInput);
        // The input node sits one item spacing plus one radius right of the label's end, centred
        // on the text vertically.
        inPoint = P(ImGui::GetItemRectMax().x + style.ItemSpacing.x + g,
                    (ImGui::GetItemRectMin().y + ImGui::GetItemRectMax().y) / 2);
        ImGui::TableNextColumn();
        // The cell's left edge is taken before the icon is drawn, so the output node can mirror
        // the input node at the same distance to the left of the cell.
        const float cellLeft = ImGui::GetCursorScreenPos().x;
        ImGui::TextColored(PaletteColor(ThemeColor_Info), "%s", IconOutput);
        ImGui::SameLine();
        ImGui::TextUnformatted(kVstOutput);
        outPoint = P(cellLeft - style.ItemSpacing.x - g, (ImGui::GetItemRectMin().y + ImGui::GetItemRectMax().y) / 2);
        ImGui::EndTable();
    }
    ImDrawList* draw = ImGui::GetWindowDrawList();
    // The hub is the midpoint of the two nodes; each curve stops one radius short of the nodes it
    // joins, so lines end at the circles' rims.
    const ImVec2 hub((inPoint.x + outPoint.x) / 2, (inPoint.y + outPoint.y) / 2);
    const ImU32 accent = Col(PaletteColor(ThemeColor_Accent));
    const ImU32 text = Col(PaletteColor(ThemeColor_Text));
    DrawConnectorCurve(draw, true, accent, accent, P(inPoint.x + g, inPoint.y), P(hub.x - g, hub.y), 0.0f);
    DrawConnectorCurve(draw, true, accent, accent, P(hub.x + g, hub.y), P(outPoint.x - g, outPoint.y), 0.0f);
    // Circles are drawn after the curves so they cover the line ends: an accent fill with a 1.5 px
    // outline in the text colour.
    for (const ImVec2& c : {inPoint, outPoint, hub}) {
        draw->AddCircleFilled(c, g, accent);
        draw->AddCircle(c, g, text, 0, 1.5f);
    }
    ProbeReportRect("##vst_path", kVstInput, inPoint, outPoint);
    ImGui::Dummy(ImVec2(0, 0));
}

void DrawNormalDiagram(Route& route, RouteEditorUiState& uiState, float g)
{
    // Normal mode: measure the widths, decide between the side-by-side and stacked layouts, draw
    // the rows, then draw the diagram over them.
    const ImGuiStyle& style = ImGui::GetStyle();
    const float font = ImGui::GetFontSize();
    const float frameHeight = ImGui::GetFrameHeight();
    // One ID scope per route, built from the low 32 bits of uniqueId, keeps each route editor's
    // widgets apart.
    ImGui::PushID(static_cast<int>(static_cast<uint32_t>(route.uniqueId)));

    float voiceWidth = 0.0f;
    // With voice splitting on, every output row has a voice field sized for the widest index,
    // which is the output count formatted by the localised pattern, but never narrower than one
    // frame height.
    if (route.voiceSplitting != VoiceSplittingMode::Off) {
        char text[128] = "";
        std::snprintf(text, sizeof text, CheckedIntPrintfFormat(Tr("routing.output_voice_index_format")),
                      static_cast<int>(route.outputs.size()));
        voiceWidth = std::max(frameHeight, ImGui::CalcTextSize(text).x);
    }
    // Narrowest the output column may be: the picker (a combo button plus 90/16 of the font, so 90
    // px at a 16 px font), two square buttons, the voice field, spacing and cell padding; it is
    // never less than one square button plus padding.
    const float outputWidth =
        std::max(frameHeight + 2 * style.CellPadding.x, CalcComboButtonWidth() + 90.0f / 16.0f * font +
                                                            2 * frameHeight + voiceWidth + 2 * style.ItemSpacing.x +
                                                            2 * style.CellPadding.x);
    // Port names take the width the section has. Side by side, the inputs
    // keep room for the path diagram at their right; when the narrowest
    // readable rows do not fit beside each other the outputs go below the
    // inputs and the diagram runs in a strip at their left, so its lines
    // never cross a name.
    const float diagramRoom = 5.0f * font;
    // Width of the output row's buttons; one extra spacing is added only when the voice field is
    // present.
    const float outputButtons = 2 * frameHeight + voiceWidth + (voiceWidth > 0 ? 3 : 2) * style.ItemSpacing.x;
    const float narrowestPicker = CalcComboButtonWidth() + 90.0f / 16.0f * font;
    const float narrowestInputColumn =
        2 * frameHeight + 2 * style.ItemSpacing.x + narrowestPicker + diagramRoom + 2 * style.CellPadding.x;
    const float available = ImGui::GetContentRegionAvail().x - 2 * style.CellPadding.x;
    const bool sideBySide = available >= narrowestInputColumn + outputWidth;
    // Share the space left of the diagram room, kept between the minimum output width and whatever
    // the narrowest input column leaves. Example: font 16 gives diagramRoom 80; with available
    // 600, narrowestInputColumn 300 and outputWidth 200, the layout is side by side, and
    // outputColumn = clamp(260, 200, 300) = 260.
    const float outputColumn =
        std::clamp((available - diagramRoom) / 2, outputWidth, std::max(outputWidth, available - narrowestInputColumn));
    // Passes the picker's extra width, the diagram room at the right of input rows (0 when
    // stacked, because the strip is then on the left) and the output buttons' width.
    RoutePortRowContext context{route, uiState, 90.0f / 16.0f * font, sideBySide ? diagramRoom : 0.0f, outputButtons};
    // The loops walk copies, so they stay valid if a row or a picker changes route.inputs or
    // route.outputs during this frame.
    const std::vector<uint64_t> inputs = route.inputs;
    const std::vector<uint64_t> outputs = route.outputs;
    std::vector<RoutePathAnchor> inAnchors, outAnchors;

    // Records an anchor only for rows that DrawRoutePortRow reports as drawn. Side by side, the
    // anchor lies just right of the row's item and is centred on it; stacked, every anchor shares
    // nodeX in the left strip and sits half a frame below the row's top.
    auto inputRows = [&](float nodeX) {
        for (uint64_t key : inputs) {
            const float top = ImGui::GetCursorScreenPos().y;
            if (DrawRoutePortRow(context, key, true)) {
                const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
                const float x = sideBySide ? max.x + style.ItemSpacing.x + g : nodeX;
                inAnchors.push_back({key, x, sideBySide ? (min.y + max.y) / 2 : top + frameHeight / 2});
            }
        }
        // The empty check reads the live route, so a port added by this picker hides the callout
        // in the same frame.
        DrawAddInputPicker(route, AddRoutePortItems(route, true));
        if (route.inputs.empty()) {
            ImGui::PushID("NoInputCallout");
            Callout("routing.add_input_callout", false, 260.0f);
            ImGui::PopID();
        }
    };
    // Output anchors come from the cursor before the row. Side by side they sit one spacing plus
    // one radius left of the row; stacked they sit at nodeX.
    auto outputRows = [&](float nodeX) {
        for (uint64_t key : outputs) {
            const ImVec2 p = ImGui::GetCursorScreenPos();
            if (DrawRoutePortRow(context, key, false))
                outAnchors.push_back({key, sideBySide ? p.x - style.ItemSpacing.x - g : nodeX, p.y + frameHeight / 2});
        }
        DrawAddOutputPicker(route, AddRoutePortItems(route, false));
        if (route.outputs.empty()) {
            ImGui::PushID("NoOutputCallout");
            Callout("routing.add_output_callout", false, 260.0f);
            ImGui::PopID();
        }
    };
    if (sideBySide) {
        if (ImGui::BeginTable("RoutePorts", 2, ImGuiTableFlags_PadOuterX | ImGuiTableFlags_SizingStretchProp)) {
            ImGui::TableSetupColumn(Tr("routing.inputs"), ImGuiTableColumnFlags_WidthStretch, 1.0f);
            ImGui::TableSetupColumn(Tr("routing.outputs"), ImGuiTableColumnFlags_WidthFixed, outputColumn);
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            inputRows(0.0f);
            ImGui::TableNextColumn();
            outputRows(0.0f);
            ImGui::EndTable();
        }
    } else {
        // Stacked layout: a strip two radii plus one spacing wide is indented on the left, and
        // node centres sit one radius in from its edge so the circles fit inside it.
        const float strip = 2 * g + style.ItemSpacing.x;
        const float nodeX = ImGui::GetCursorScreenPos().x + g;
        ImGui::Indent(strip);
        inputRows(nodeX);
        ImGui::Spacing();
        outputRows(nodeX);
        ImGui::Unindent(strip);
    }

    // A curve needs both ends, so nothing is drawn until at least one input and one output row
    // have anchors.
    if (!inAnchors.empty() && !outAnchors.empty()) {
        const RoutePathPoint hubPoint = ComputeRoutePathHub(inAnchors, outAnchors);
        const ImVec2 hub(hubPoint.x, hubPoint.y);
        const uint64_t now = Midi::EngineNowMs();
        // Fields in order: route, the two muted sets (filled on the next line), the flow (computed
        // below), the draw list, the radius and the two colours.
        RoutePathState state{route, {}, {}, {}, ImGui::GetWindowDrawList(), g,
                             ImGui::ColorConvertFloat4ToU32(PaletteColor(ThemeColor_Accent)),
                             Col(PaletteColor(ThemeColor_TextMuted))};
        RebuildMutedSets(state);
        // The snapshot pointer is held for the whole block because entry points into it and is
        // read by every curve.
        const RouteUiSnapshotPtr snapshot = LoadRouteUiSnapshot();
        const RouteEntryUiState* entry = nullptr;
        if (snapshot)
            if (auto it = snapshot->find(route.uniqueId); it != snapshot->end())
                entry = &it->second;
        state.flow = ComputeRoutePathFlow(route, inAnchors, outAnchors);
        NoteRouteIndicatorsShown(route.uniqueId, RouteIndicatorPorts);
        // For each curve, the lit state comes from the flow and the port's mute. Only lit curves
        // flash, using the port's last activity time against now. A flash above zero requests
        // another frame, so the fade keeps running without input.
        auto curve = [&](const RoutePathAnchor& a, bool isInput) {
            const bool active = IsRoutePathPortLit(route, state.flow, a.key, isInput);
            const uint64_t t = ActivityOf(entry ? (isInput ? &entry->inputActivity : &entry->outputActivity) : nullptr,
                                          a.key);
            const float flash = active ? RoutePathFlash(t, now) : 0.0f;
            if (flash > 0.0f)
                RequestActivityFrame(); // the route flash fades over 500 ms
            // Side by side the lines run right, from the inputs through the
            // hub to the outputs; stacked they run down the strip.
            const ImVec2 along = sideBySide ? P(g, 0) : P(0, g);
            const ImVec2 from = isInput ? P(a.x + along.x, a.y + along.y) : P(hub.x + along.x, hub.y + along.y);
            const ImVec2 to = isInput ? P(hub.x - along.x, hub.y - along.y) : P(a.x - along.x, a.y - along.y);
            DrawConnectorCurve(state.draw, active, state.activeColor, state.mutedColor, from, to, flash);
            ProbeReportRect(isInput ? "##route_path_curve_in" : "##route_path_curve_out",
                            fmt::format("{} {:.2f}", active ? "active" : "inactive", flash).c_str(), from, to);
        };
        // All curves are drawn before any node, so the node dots and their buttons sit over every
        // line.
        for (const RoutePathAnchor& a : inAnchors)
            curve(a, true);
        for (const RoutePathAnchor& a : outAnchors)
            curve(a, false);
        for (const RoutePathAnchor& a : inAnchors)
            DrawRoutePathNode(state, a, true);
        for (const RoutePathAnchor& a : outAnchors)
            DrawRoutePathNode(state, a, false);
        // The hub is lit only when MIDI can flow both in and out.
        const bool hubOn = state.flow.flowIn && state.flow.flowOut;
        DrawIndicatorDot(state.draw, hubOn, false, state.activeColor, state.mutedColor, hub, g);
        ProbeReportRect("##route_path_hub", hubOn ? "on" : "off", P(hub.x - g, hub.y - g), P(hub.x + g, hub.y + g));
        ImGui::Dummy(ImVec2(0, 0));
    }
    ImGui::PopID();
}

} // namespace

void DrawRoutePathNode(RoutePathState& state, const RoutePathAnchor& anchor, bool isInput)
{
    // The button is placed at the node's absolute position, and the cursor is restored afterwards
    // so the layout that follows does not move.
    const ImVec2 saved = ImGui::GetCursorScreenPos();
    // A 20 x 20 px hit area centred on the anchor, hence the 10 px offsets.
    ImGui::SetCursorScreenPos(P(anchor.x - 10, anchor.y - 10));
    // IDs are scoped by side and then by the key's low 32 bits, so an input and an output with the
    // same key get different buttons.
    ImGui::PushID(isInput ? 1 : 2);
    ImGui::PushID(static_cast<int>(static_cast<uint32_t>(anchor.key)));
    ImGui::InvisibleButton("##route_path_node", ImVec2(20, 20));
    const bool hovered = ImGui::IsItemHovered();
    if (ImGui::IsItemClicked(ImGuiMouseButton_Left)) {
        // The sets are rebuilt right after the toggle, so the lit test below and the nodes drawn
        // later this frame use the new mute.
        ToggleMutedRoutePort(state.route, anchor.key, isInput);
        RebuildMutedSets(state);
    }
    const bool lit = IsRoutePathPortLit(state.route, state.flow, anchor.key, isInput);
    ProbeReport(isInput ? "##route_path_node_in" : "##route_path_node_out", lit ? "lit" : "off");
    ImGui::PopID();
    ImGui::PopID();
    ImGui::SetCursorScreenPos(saved);

    const ImVec2 centre(anchor.x, anchor.y);
    // Hovering shows a halo four pixels wider than the dot in accent at 18 % alpha, and a hand
    // cursor.
    if (hovered) {
        state.draw->AddCircleFilled(centre, state.radius + 4, Col(PaletteColor(ThemeColor_Accent, 0.18f)));
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    }
    state.draw->AddCircleFilled(centre, state.radius, lit ? state.activeColor : state.mutedColor);
    state.draw->AddCircle(centre, state.radius, Col(PaletteColor(ThemeColor_Text)), 0, 1.5f);
}

void DrawRouteInputsOutputsSection(Route& route, RouteEditorUiState& uiState, bool pluginMode)
{
    // A collapsed header draws nothing else, not even the panel.
    if (!SectionHeader("ports_section_header", IconPlug, Tr("routing.inputs_outputs"), true))
        return;
    BeginPanel("RoutePortsTableChild");
    // The node radius scales with the font: 6 px at a 16 px font.
    const float g = 6.0f / 16.0f * ImGui::GetFontSize();
    if (pluginMode)
        DrawPluginDiagram(g);
    else
        DrawNormalDiagram(route, uiState, g);
    EndPanel();
}
