// The routing window.
//   [SECTION] Preset bar
//   [SECTION] Column widths
//   [SECTION] One route's row
//   [SECTION] DrawRoutingWindow
#include "ui/editors/routing_window.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "core/localisation.h"
#include "engine/route_runtime_state.h"
#include "model/editor_state.h"
#include "model/preset_library.h"
#include "model/preset_name.h"
#include "model/route_list.h"
#include "model/routes_document.h"
#include "ui/badges.h"
#include "ui/filtered_popup.h"
#include "ui/frame_requests.h"
#include "ui/editors/routes_presets.h"
#include "ui/icons.h"
#include "ui/labels.h"
#include "ui/home_layout.h"
#include "ui/imgui_compat.h"
#include "ui/knob.h"
#include "ui/knob_grid.h"
#include "ui/main_window_state.h"
#include "ui/rules/list_columns.h"
#include "ui/theme.h"
#include "ui/toolbar.h"
#include "ui/ui_probe.h"
#include "ui/window_sizes.h"

// A function-local static gives one routing window state, created on first use and shared by every
// caller.
RoutingWindowState& RoutingWindow()
{
    static RoutingWindowState state;
    return state;
}

namespace {

// All-ones sentinel used for "no route being renamed" and for a route that has no saved hash.
constexpr uint64_t kNoRoute = ~uint64_t{0};

std::string CountText(uint64_t n)
{
    return std::to_string(n);
}

// [SECTION] Preset bar

void DrawPresetBar(RoutesDocument& document)
{
    // Toolbar items in order: load popup, save, presets folder, add route, initialise and filter
    // options; each ToolbarItem call comes before its item.
    BeginToolbar("routing_toolbar");
    ToolbarItem();
    DrawRoutesPresetPopup("routing.select_preset", "routing.no_presets_available", Tr("routing.load_preset_label"),
                          MainWindow().routesPresetNameBuffer);
    ToolbarItem();
    // The popup title is built every frame, so OpenPopup and DrawSaveRoutesPopup use the same ID.
    const std::string saveTitle = MakePopupTitle("popup.save_routes", "save_routes");
    if (KnobButton((std::string(Tr("routing.save_preset_label")) + "##save_routes_preset").c_str(), IconSave, false)) {
        // An empty name buffer gets the translated default name before the popup opens, so the
        // form never starts blank.
        char* name = MainWindow().routesPresetNameBuffer;
        if (name[0] == '\0')
            CopyToNameBuffer(MainWindow().routesPresetNameBuffer, Tr("routing.default_preset_name"));
        ImGui::OpenPopup(saveTitle.c_str());
    }
    ItemTooltip(Tr("routing.save_preset_tooltip"));
    DrawSaveRoutesPopup(saveTitle.c_str(), "common.save_tooltip");
    ToolbarItem();
    ImGui::PushID("route_presets_folder");
    if (KnobButton((std::string(Tr("routing.open_folder_label")) + "##open_folder").c_str(), IconFolder, false))
        OpenPresetsFolder();
    ItemTooltip(Tr("routing.open_presets_folder"));
    ImGui::PopID();
    ToolbarItem();
    if (KnobButton((std::string(Tr("routing.add_route_label")) + "##add_route").c_str(), IconAdd, false))
        AddRoute(document.routes, Tr("routing.new_route_name"));
    ItemTooltip(Tr("routing.add_route"));
    ToolbarItem();
    if (KnobButton((std::string(Tr("routing.initialize_label")) + "##initialize_routes").c_str(), IconReset,
                   false))
        document.routes.clear();
    ItemTooltip(Tr("routing.initialize_routes_tooltip"));
    ToolbarItem();
    EditorState& editor = GetEditorState();
    // The three route filters are bound by pointer, so FilterOptionsButton edits the editor state
    // in place; the count passed must match this array.
    const FilterOption options[] = {
        {"routing.filter_enabled_only", &editor.showEnabledRoutesOnly, false},
        {"routing.filter_modifiers", &editor.showRoutesWithModifiersOnly, false},
        {"routing.filter_processors", &editor.showRoutesWithProcessorsOnly, false},
    };
    FilterOptionsButton("routes_filter", options, 3);
    EndToolbar();
}

// [SECTION] Column widths

struct ColumnWidths {
    // Content widths without cell padding; RouteListColumns adds the padding.
    float activity, name, sources, modules, warnings, controls;
};

// The table's columns; the name identifies a route and never goes.
enum RouteColumn { ColumnActivity, ColumnName, ColumnSources, ColumnModules, ColumnWarnings, ColumnControls };
// Must equal the number of RouteColumn values, because setup and shown are indexed by them.
constexpr int kRouteColumnCount = 6;

// The name keeps room for its first ten or so letters, and the modules,
// ports, warnings and activity columns go in that order when they do not
// fit beside it. The controls (switch, edit) never go: rather than lose
// them, the name is cut to its first few letters.
std::vector<ListColumn> RouteListColumns(const ColumnWidths& w)
{
    const float padding = 2 * ImGui::GetStyle().CellPadding.x;
    // The second value gives the order in which columns are dropped: modules (5) first, then
    // sources (4), warnings (3) and activity (2); 0 is never dropped. The name may shrink to three
    // font widths (48 px at 16 px) or less if it is narrower.
    return {
        {w.activity + padding, 2},
        {w.name + padding, 0, std::min(w.name, 3 * ImGui::GetFontSize()) + padding},
        {w.sources + padding, 4},
        {w.modules + padding, 5},
        {w.warnings + padding, 3},
        {w.controls + padding, 0},
    };
}

std::vector<bool> ShownRouteColumns(const ColumnWidths& w, float available)
{
    const float padding = 2 * ImGui::GetStyle().CellPadding.x;
    // The table's outer padding (PadOuterX) is taken from the available width before the columns
    // are fitted.
    return FitListColumns(available - padding, RouteListColumns(w));
}

// Inside the list's child window, before the table: the narrowest the
// window can be with its controls and a name's first few letters beside them.
float RoutingMinimumWidth(const ColumnWidths& w)
{
    // The narrowest list, plus outer padding, turned into a whole window width.
    return WindowWidthAround(NarrowestListWidth(RouteListColumns(w)) + 2 * ImGui::GetStyle().CellPadding.x);
}

ColumnWidths ComputeColumnWidths(const std::vector<Route>& routes)
{
    const ImGuiStyle& style = ImGui::GetStyle();
    const float frameHeight = ImGui::GetFrameHeight();
    auto header = [](const char* key) { return ImGui::CalcTextSize(Tr(key)).x; };
    uint64_t inputs = 0, outputs = 0, routeMods = 0, inputMods = 0, outputMods = 0, processors = 0;
    float widestName = 0;
    for (const Route& route : routes) {
        // The name is measured with the unsaved marker "*" so the marker always fits.
        widestName = std::max(widestName, ImGui::CalcTextSize((route.name + "*").c_str()).x);
        const RouteModuleCounts counts = CountRouteModules(route);
        inputs = std::max<uint64_t>(inputs, route.inputs.size());
        outputs = std::max<uint64_t>(outputs, route.outputs.size());
        routeMods = std::max(routeMods, counts.activeRouteModifiers);
        inputMods = std::max(inputMods, counts.activeInputModifiers);
        outputMods = std::max(outputMods, counts.activeOutputModifiers);
        processors = std::max(processors, counts.processors);
    }
    ColumnWidths w;
    w.activity = std::max(header("routing.activity"), frameHeight);
    const float font = ImGui::GetFontSize();
    // Name width is clamped between 4 and 10 font widths: 64 to 160 px at a 16 px font.
    w.name = std::clamp(widestName, 4 * font, 10 * font);
    w.sources = std::max(header("routing.sources"),
                         ImGui::CalcTextSize(IconInput).x + CalcNumberTextWidth(inputs) +
                             ImGui::CalcTextSize(IconOutput).x + CalcNumberTextWidth(outputs) +
                             2 * style.ItemInnerSpacing.x + style.ItemSpacing.x + ImGui::GetFontSize());
    // The modules cell draws two badges per line, so its width is the wider of the two lines plus
    // one spacing.
    const float firstLine = CalcBadgeWidth(IconSliders, CountText(routeMods).c_str()) +
                            CalcBadgeWidth(IconInput, CountText(inputMods).c_str());
    const float secondLine = CalcBadgeWidth(IconOutput, CountText(outputMods).c_str()) +
                             CalcBadgeWidth(IconProcessors, CountText(processors).c_str());
    w.modules = std::max(header("routing.modules"), style.ItemSpacing.x + std::max(firstLine, secondLine));
    w.warnings = std::max(header("routing.warnings"), CalcBadgeWidth(IconWarning, Tr("routing.unavailable_ports")));
    // The controls cell has three frame-high buttons per line with two spacings between them.
    w.controls = std::max(header("common.controls"), 3 * frameHeight + 2 * style.ItemSpacing.x);
    return w;
}

// [SECTION] One route's row

struct RouteWarning {
    int severity = 1; // 1 warning, 2 error, other information
    std::string label;
    const char* tooltipKey = "";
};

void DrawNameCell(Route& route, uint64_t savedHash)
{
    RoutingWindowState& window = RoutingWindow();
    // Rename mode replaces the label with a text field for the route whose id matches
    // renamingRouteId.
    if (window.renamingRouteId == route.uniqueId) {
        // Focus is requested once, on the first frame of renaming, so the user can still click
        // away afterwards.
        if (window.renameFocusPending) {
            ImGui::SetKeyboardFocusHere();
            window.renameFocusPending = false;
        }
        ImGui::SetNextItemWidth(-FLT_MIN);
        const bool enter = ImGui::InputText("##route_name", window.renameBuffer, sizeof window.renameBuffer,
                                            ImGuiInputTextFlags_EnterReturnsTrue);
        ProbeReport("##route_name", window.renameBuffer);
        ItemTooltip(Tr("routing.rename_route"));
        // Escape first: the field also stops being active when Escape is
        // pressed, which must not count as a commit.
        const bool escape = ImGui::IsItemFocused() && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), true);
        const bool deactivated = ImGui::IsItemDeactivated();
        // Tab leaves the field too; the library would only cycle back to it,
        // the one text field of its child window.
        const bool tab = (ImGui::IsItemActive() || deactivated) &&
                         ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Tab), false);
        if (escape || (deactivated && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false))) {
            window.renamingRouteId = kNoRoute;
        } else if (enter || deactivated || tab) {
            route.name = window.renameBuffer;
            window.renamingRouteId = kNoRoute;
        }
        // In rename mode nothing else is drawn in the cell.
        return;
    }
    std::string shown = route.name;
    // The asterisk marks a route whose hash differs from its saved hash. A route with no saved
    // hash is compared against kNoRoute, so it is marked unless its hash equals that value.
    if (HashRoute(route) != savedHash)
        shown += "*";
    ImGui::AlignTextToFramePadding();
    const float available = ImGui::GetContentRegionAvail().x;
    // The name is cut to the cell's width; the tooltip then shows the full name above the rename
    // hint.
    const std::string cut = TruncateTextToWidth(shown, available);
    ImGui::TextUnformatted(cut.c_str());
    ProbeReport("##route_display_name", shown.c_str());
    if (ImGui::IsItemHovered()) {
        const std::string tooltip =
            cut != shown ? shown + "\n" + Tr("routing.rename_route_inline") : std::string(Tr("routing.rename_route_inline"));
        ItemTooltip(tooltip.c_str());
        // A double-click seeds the buffer with the current name and enters rename mode, with focus
        // set on the next frame.
        if (ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) {
            CopyToNameBuffer(window.renameBuffer, route.name);
            window.renamingRouteId = route.uniqueId;
            window.renameFocusPending = true;
        }
    }
}

void DrawModulesCell(const RouteModuleCounts& counts)
{
    // A badge shows the accent colour when its count is non-zero and its own colour otherwise.
    auto pick = [](bool accent, ThemeColor otherwise) {
        return PaletteColor(accent ? ThemeColor_Accent : otherwise);
    };
    // Four badges on two lines: route and input modifiers, then output modifiers and processors.
    DrawBadge(IconSliders, CountText(counts.activeRouteModifiers).c_str(),
              pick(counts.activeRouteModifiers != 0, ThemeColor_Warning), "routing.active_route_modifiers");
    ImGui::SameLine();
    DrawBadge(IconInput, CountText(counts.activeInputModifiers).c_str(),
              pick(counts.activeInputModifiers != 0, ThemeColor_Success), "routing.active_input_modifiers");
    DrawBadge(IconOutput, CountText(counts.activeOutputModifiers).c_str(),
              pick(counts.activeOutputModifiers != 0, ThemeColor_Info), "routing.active_output_modifiers");
    ImGui::SameLine();
    DrawBadge(IconProcessors, CountText(counts.processors).c_str(), pick(counts.activeProcessors != 0, ThemeColor_Warning),
              "routing.processors_tooltip");
}

void DrawWarningsCell(const std::vector<RouteWarning>& warnings)
{
    // All warnings go on one line.
    bool first = true;
    for (const RouteWarning& warning : warnings) {
        if (!first)
            ImGui::SameLine();
        first = false;
        // Severity 1 draws a warning badge, 2 an error badge and any other value an information
        // badge.
        const char* glyph = warning.severity == 1 ? IconWarning : warning.severity == 2 ? IconError : IconInfo;
        const ThemeColor color =
            warning.severity == 1 ? ThemeColor_Warning : warning.severity == 2 ? ThemeColor_Error : ThemeColor_Info;
        DrawBadge(glyph, warning.label.c_str(), PaletteColor(color), warning.tooltipKey);
    }
}

enum class RowAction { None, Removed, Duplicated, MovedUp, MovedDown };

// Returns what the controls did; the caller changes the list after the row.
RowAction DrawControlsCell(Route& route, size_t rowIndex, size_t routeCount)
{
    // rowIndex is 1-based (the caller passes index + 1), so the first row is 1 and the last is
    // routeCount; up is disabled on the first row and down on the last.
    RowAction action = RowAction::None;
    if (ToggleKnob("##enabled", &route.enabled, true))
        (void)0;
    ItemTooltip(Tr("routing.enable_route"));
    ImGui::SameLine();
    RouteEditorUiState& ui = GetRouteUiState(route.uniqueId);
    if (CompactKnobButton("##edit_route", IconEditRoute, ui.configurationVisible))
        ui.configurationVisible = !ui.configurationVisible;
    ItemTooltip(Tr("routing.edit_route"));
    ImGui::SameLine();
    if (CompactKnobButton("##duplicate_route", IconDuplicate, false))
        action = RowAction::Duplicated;
    ItemTooltip(Tr("routing.duplicate_route"));
    // Remove returns at once and skips the move buttons, because the caller erases the row
    // straight after.
    if (CompactKnobButton("##remove_route", IconTrash, false))
        return RowAction::Removed;
    ItemTooltip(Tr("routing.remove_route"));
    ImGui::SameLine();
    ImGui::BeginDisabled(rowIndex == 1);
    if (CompactKnobButton("##move_route_up", IconMoveUp, false) && rowIndex != 1)
        action = RowAction::MovedUp;
    ImGui::EndDisabled();
    ItemTooltip(Tr("routing.move_up"));
    ImGui::SameLine();
    ImGui::BeginDisabled(rowIndex == routeCount);
    if (CompactKnobButton("##move_route_down", IconMoveDown, false) && rowIndex != routeCount)
        action = RowAction::MovedDown;
    ImGui::EndDisabled();
    ItemTooltip(Tr("routing.move_down"));
    return action;
}

// Draws routes[index]'s row, noting where it starts in rowTops (the table's
// own coordinates, scroll-free); returns what its controls did.
RowAction DrawRouteRow(RoutesDocument& document, size_t index, const RouteUiMap* snapshot,
                       const std::vector<bool>& shown, std::vector<float>& rowTops)
{
    // A reference into routes, so the caller changes the list only after this returns.
    Route& route = document.routes[index];
    std::vector<RouteWarning> warnings;
    if (HasUnavailableRoutePort(route))
        warnings.push_back({1, Tr("routing.unavailable_ports"), "routing.unavailable_ports_tooltip"});
    uint64_t lastActivityMs = 0;
    if (snapshot != nullptr)
        if (auto it = snapshot->find(route.uniqueId); it != snapshot->end())
            lastActivityMs = it->second.lastActivityMs;
    auto saved = document.savedRouteHashes.find(route.uniqueId);
    // A route with no saved hash gets kNoRoute to compare against.
    const uint64_t savedHash = saved == document.savedRouteHashes.end() ? kNoRoute : saved->second;
    const RouteModuleCounts counts = CountRouteModules(route);

    ImGui::PushID(static_cast<int>(static_cast<uint32_t>(route.uniqueId)));
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    // The row's top in the window's own coordinates, cell padding taken off, so measured rows
    // include their padding.
    rowTops.push_back(ImGui::GetCursorPosY() - ImGui::GetStyle().CellPadding.y);
    if (shown[ColumnActivity]) {
        NoteRouteIndicatorsShown(route.uniqueId, RouteIndicatorActivity);
        // With no snapshot entry, lastActivityMs stays 0, which the probe reports as idle.
        const ImVec4 lamp = FlashColor(lastActivityMs, 500);
        CompactKnobButton("##activity_indicator", IconRouting, false, &lamp);
        ItemTooltip(Tr("routing.activity_tooltip"));
        ProbeReportRect("##activity_indicator/state", lastActivityMs == 0 ? "idle" : "seen",
                        ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
        // Moving to the next column happens here only; when the activity column is hidden, the
        // name is drawn in the column entered above.
        ImGui::TableNextColumn();
    }

    DrawNameCell(route, savedHash);

    if (shown[ColumnSources]) {
        ImGui::TableNextColumn();
        DrawBadge(IconInput, CountText(route.inputs.size()).c_str(), PaletteColor(ThemeColor_Success),
                  "routing.inputs_tooltip");
        ImGui::SameLine();
        DrawBadge(IconOutput, CountText(route.outputs.size()).c_str(), PaletteColor(ThemeColor_Info),
                  "routing.outputs_tooltip");
    }
    if (shown[ColumnModules]) {
        ImGui::TableNextColumn();
        DrawModulesCell(counts);
    }
    if (shown[ColumnWarnings]) {
        ImGui::TableNextColumn();
        DrawWarningsCell(warnings);
    }
    RowAction action = RowAction::None;
    if (shown[ColumnControls]) {
        ImGui::TableNextColumn();
        // index + 1 makes the row index 1-based for the move limits.
        action = DrawControlsCell(route, index + 1, document.routes.size());
    }
    ImGui::PopID();
    return action;
}

void DrawRoutesTable(RoutesDocument& document)
{
    RoutingWindowState& window = RoutingWindow();
    const EditorState& editor = GetEditorState();
    ImGui::SetNextItemWidth(-FLT_MIN);
    ImGui::InputTextWithHint("##routes_filter", Tr("common.filter"), window.filterText, sizeof window.filterText);
    ProbeReport("##routes_filter", window.filterText);
    // The window needs what the toolbar, picker and filter took, the header
    // row and one whole route row, and is better with up to three (an
    // estimate until rows are drawn).
    const ImGuiStyle& style = ImGui::GetStyle();
    const float frameHeight = ImGui::GetFrameHeight();
    // The list's top in content coordinates, with scrolling removed, so the minimum height does
    // not depend on scroll.
    const float listTop = ImGui::GetCursorPosY() - ImGui::GetScrollY();
    // Estimates used until rows are measured: two frame lines plus spacing and cell padding per
    // row, and one row below the header.
    float rowHeight = 2 * frameHeight + style.ItemSpacing.y + 2 * style.CellPadding.y;
    float oneRow = style.WindowPadding.y + frameHeight + rowHeight;
    int wantedRows = 1;
    ImGui::BeginChild("RoutesTableChild", ImVec2(0, 0), false, ImGuiWindowFlags_AlwaysUseWindowPadding);
    std::vector<Route>& routes = document.routes;
    // With no routes, the callout is shown and the window's minimum leaves room for one estimated
    // row.
    if (routes.empty()) {
        Callout("routing.no_routes_available", false, 0.0f);
        ImGui::EndChild();
        SetCurrentWindowHomeMinimum(listTop + oneRow + 2 * style.WindowPadding.y);
        return;
    }
    const ColumnWidths widths = ComputeColumnWidths(routes);
    const float minimumWidth = RoutingMinimumWidth(widths);
    const std::vector<bool> shown = ShownRouteColumns(widths, ImGui::GetContentRegionAvail().x);
    const ImGuiTableFlags flags = ImGuiTableFlags_BordersInnerH | ImGuiTableFlags_SizingFixedFit |
                                  ImGuiTableFlags_PadOuterX;
    // The table gets as many columns as are shown, and the setup loop below skips the same hidden
    // ones.
    const int columnCount = static_cast<int>(std::count(shown.begin(), shown.end(), true));
    if (BeginStripedTable("Routing", columnCount, flags)) {
        const struct {
            const char* header;
            float width; // 0: the name, which takes the rest
        } setup[kRouteColumnCount] = {
            {"routing.activity", widths.activity}, {"routing.route", 0.0f},
            {"routing.sources", widths.sources},   {"routing.modules", widths.modules},
            {"routing.warnings", widths.warnings}, {"common.controls", widths.controls},
        };
        for (int c = 0; c < kRouteColumnCount; ++c) {
            if (!shown[c])
                continue;
            if (c == ColumnName)
                ImGui::TableSetupColumn(Tr(setup[c].header), ImGuiTableColumnFlags_WidthStretch);
            else
                ImGui::TableSetupColumn(Tr(setup[c].header), ImGuiTableColumnFlags_WidthFixed, setup[c].width);
        }
        DrawTableHeaderRow();
        std::vector<float> rowTops;
        const RouteUiSnapshotPtr snapshot = LoadRouteUiSnapshot();
        const RouteListFilters filters{editor.showEnabledRoutesOnly, editor.showRoutesWithModifiersOnly,
                                       editor.showRoutesWithProcessorsOnly, window.filterText};
        // i is advanced by hand: hidden routes are skipped, and after a removal i is kept so the
        // next route is drawn at the same index. Duplicating or moving happens only after the row
        // is drawn, since DrawRouteRow holds a reference into routes.
        for (size_t i = 0; i < routes.size();) {
            if (IsRouteHidden(routes[i], filters)) {
                ++i;
                continue;
            }
            switch (DrawRouteRow(document, i, snapshot.get(), shown, rowTops)) {
            case RowAction::Removed:
                // The next route takes this place in the same pass.
                routes.erase(routes.begin() + static_cast<std::ptrdiff_t>(i));
                continue;
            case RowAction::Duplicated:
                DuplicateRoute(routes, i, TrFormat("routing.duplicate_name", routes[i].name));
                break;
            case RowAction::MovedUp:
                MoveRoute(routes, i, -1);
                break;
            case RowAction::MovedDown:
                MoveRoute(routes, i, +1);
                break;
            case RowAction::None:
                break;
            }
            ++i;
        }
        ImGui::EndTable();
        ImGui::PopStyleColor();
        // Each row reaches down to the next one's top, the last to the table's end.
        const float tableBottom = ImGui::GetCursorPosY() - style.ItemSpacing.y;
        const int rowsDrawn = static_cast<int>(rowTops.size());
        if (rowsDrawn > 0) {
            // Measured heights replace the estimates: oneRow reaches the first row's bottom,
            // rowHeight is the second row's height, and up to three rows are wanted.
            oneRow = FirstRowsBottom(rowTops[0], tableBottom, rowsDrawn, 1);
            rowHeight = FirstRowsBottom(rowTops[0], tableBottom, rowsDrawn, 2) - oneRow;
            wantedRows = std::min(rowsDrawn, 3);
        }
        // The child's content origin in screen space, so the window-local rowTops can be reported
        // as screen rectangles.
        const ImVec2 origin(ImGui::GetCursorScreenPos().x, ImGui::GetCursorScreenPos().y - ImGui::GetCursorPosY());
        const float right = origin.x + ImGui::GetContentRegionAvail().x;
        for (int r = 0; r < rowsDrawn; ++r)
            ProbeReportRect("##route_row", "", ImVec2(origin.x, origin.y + rowTops[r]),
                            ImVec2(right, origin.y + (r + 1 < rowsDrawn ? rowTops[r + 1] : tableBottom)));
    }
    ImGui::EndChild();
    // Minimum height is one row below the list's top, padding and spacing; the preferred height
    // adds rows up to wantedRows. Example: oneRow 80, rowHeight 60 and three rows give aboveList +
    // 80 + 120, in steps of 60.
    const float aboveList = listTop + 2 * style.WindowPadding.y + style.ItemSpacing.y;
    SetCurrentWindowHomeMinimum(aboveList + oneRow, minimumWidth,
                                aboveList + oneRow + (wantedRows - 1) * rowHeight, rowHeight);
}

} // namespace

// [SECTION] DrawRoutingWindow

void DrawRoutingWindow(uint64_t documentHash)
{
    EditorState& editor = GetEditorState();
    // When the window is hidden, nothing runs, not even the preset rescan.
    if (!editor.routingVisible)
        return;
    RoutesDocument& document = GetRoutesDocument();
    RoutingWindowState& window = RoutingWindow();
    SetNextWindowFirstUseSize(807.0f, 369.0f);
    std::string title = MakeWindowTitle(IconRouting, "window.routing", "routing");
    // The unsaved marker goes into the title, while "###routing" keeps the window's ID the same
    // whether or not the marker shows.
    if (documentHash != document.savedHash)
        title = MakeIconLabel(IconRouting, "window.routing") + "*###routing";
    SetNextWindowHome(WindowHome::Left, title.c_str());
    // The close button writes straight to routingVisible.
    const bool open = ImGui::Begin(title.c_str(), &editor.routingVisible);
    ProbeReportRect("###routing", title.c_str(), ImGui::GetWindowPos(),
                    ImVec2(ImGui::GetWindowPos().x + ImGui::GetWindowSize().x,
                           ImGui::GetWindowPos().y + ImGui::GetWindowSize().y));
    // A collapsed window still needs End to pair with Begin.
    if (!open) {
        ImGui::End();
        return;
    }
    FollowUndoContextWhileFocused({});
    WindowHelpIcon("window.routing_help");
    // A rescan runs when either this window's flag or the library's flag is set; only the window's
    // flag is cleared here.
    if (window.presetsNeedRefresh || GetPresetLibrary().routesPresetsNeedRefresh) {
        RefreshRoutesPresets(PresetIconGlyphs);
        window.presetsNeedRefresh = false;
    }
    DrawPresetBar(document);
    ImGui::Spacing();
    ImGui::Separator();
    ImGui::Spacing();
    // The routes table is drawn only while its section is expanded.
    if (SectionHeader("routes_section_header", IconRouting, Tr("window.routing"), true))
        DrawRoutesTable(document);
    ImGui::End();
}
