/*
 * Draws the plug-ins window: a filter field and a table of the registry's plug-in instances whose
 * display name contains the filter text, case-insensitively. Each row shows the plug-in's name and
 * track colour, its modifier and arpeggiator counts, a version warning, and an edit button that
 * shows or hides the instance's configuration window. Column widths are measured from the rows,
 * and FitListColumns drops the columns that do not fit the width. The filter lives in a static
 * buffer that VstInstanceMatchesFilter reads. The window's minimum width is measured over all
 * instances, so typing into the filter never changes it.
 */
#include "ui/tools/vst_plugins_window.h"

#include <imgui.h>

#include <algorithm>
#include <string>

#include "core/app_info.h"
#include "core/localisation.h"
#include "model/editor_state.h"
#include "model/vst_instance_registry.h"
#include "model/vst_instance_state.h"
#include "ui/badges.h"
#include "ui/icons.h"
#include "ui/home_layout.h"
#include "ui/imgui_compat.h"
#include "ui/knob.h"
#include "ui/knob_grid.h"
#include "ui/labels.h"
#include "ui/rules/filtered_list.h"
#include "ui/rules/list_columns.h"
#include "ui/theme.h"
#include "ui/tools/vst_instance_sync.h"
#include "ui/ui_probe.h"
#include "ui/window_sizes.h"

namespace {

// Without creating an entry: a row that was never opened has no window state.
bool ConfigurationOpen(uint64_t routeId)
{
    const RouteEditorUiStateMap& states = GetEditorState().routeStates;
    auto it = states.find(routeId);
    return it != states.end() && it->second.configurationVisible;
}

// An instance whose lists could not be read waits for readable ones.
bool ListsUnreadable(const VstInstance& instance)
{
    auto it = VstInstanceEditors().find(instance.instanceId);
    // Only an initialized entry counts. An instance that was never opened reads as readable.
    return it != VstInstanceEditors().end() && it->second.initialized && !it->second.listsRead;
}

float CountColumnWidth(const char* headerKey, const char* icon, const std::vector<const VstInstance*>& rows,
                       bool modifiers)
{
    size_t widest = 0;
    for (const VstInstance* instance : rows)
        widest = std::max(widest, (modifiers ? instance->modifiers : instance->processors).size());
    float digits = std::max(ImGui::CalcTextSize(std::to_string(widest).c_str()).x, ImGui::CalcTextSize("0").x);
    const ImGuiStyle& style = ImGui::GetStyle();
    float content = ImGui::CalcTextSize(icon).x + style.ItemInnerSpacing.x + digits;
    return std::max(ImGui::CalcTextSize(Tr(headerKey)).x, content) + 2 * style.CellPadding.x;
}

void DrawCount(const char* icon, const char* tooltipKey, const nlohmann::json& list)
{
    VstListCounts counts = CountActiveEntries(list);
    // The warning colour marks a list with no active entry, even when its total count is above
    // zero.
    ImVec4 color = PaletteColor(counts.active > 0 ? ThemeColor_Accent : ThemeColor_Warning);
    ImGui::AlignTextToFramePadding();
    ImGui::TextColored(color, "%s", icon);
    ItemTooltip(Tr(tooltipKey));
    ImGui::SameLine(0.0f, ImGui::GetStyle().ItemInnerSpacing.x);
    ImGui::TextColored(color, "%zu", counts.count);
}

void DrawInstanceName(const VstInstance& instance)
{
    ImGui::AlignTextToFramePadding();
    if (instance.trackColor) {
        float side = 0.75f * ImGui::GetFontSize();
        ImVec2 pos = ImGui::GetCursorScreenPos();
        pos.y += (ImGui::GetFrameHeight() - side) / 2;
        uint32_t rgb = *instance.trackColor;
        // The colour is packed as 0xRRGGBB. For example, 0x3366CC gives red 0x33, green 0x66 and
        // blue 0xCC, fully opaque.
        ImU32 fill = IM_COL32((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF, 255);
        ImDrawList* drawList = ImGui::GetWindowDrawList();
        drawList->AddRectFilled(pos, ImVec2(pos.x + side, pos.y + side), fill);
        drawList->AddRect(pos, ImVec2(pos.x + side, pos.y + side), ImGui::GetColorU32(ImGuiCol_Border), 0.0f, 0,
                          1.0f);
        ProbeReportRect("##track_color", "", pos, ImVec2(pos.x + side, pos.y + side));
        ImGui::Dummy(ImVec2(side, side));
        // The square is followed by the inner spacing plus a quarter of the font size before the
        // name.
        ImGui::SameLine(0.0f, ImGui::GetStyle().ItemInnerSpacing.x + ImGui::GetFontSize() * 4.0f / 16.0f);
    }
    TextTruncated(GetVstInstanceDisplayName(instance), nullptr, ImGui::GetContentRegionAvail().x);
}

void DrawVersionBadge(const VstInstance& instance)
{
    if (IsOwnVstVersion(instance))
        return;
    // The version is another program's text: shown, never used as a format.
    std::string version = instance.version.empty() ? std::string(Tr("vst.unknown_version")) : instance.version;
    // Control characters are removed before display.
    version.erase(std::remove_if(version.begin(), version.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }),
                  version.end());
    DrawBadge(IconWarning, Tr("vst.version_mismatch_tag"), PaletteColor(ThemeColor_Warning), nullptr);
    ItemTooltip(TrFormat("vst.version_mismatch", version, kAppVersion).c_str());
}

void DrawEditButton(const VstInstance& instance)
{
    uint64_t routeId = VstPseudoRouteId(instance.instanceId);
    bool open = ConfigurationOpen(routeId);
    bool unreadable = ListsUnreadable(instance);
    bool disabled = !IsOwnVstVersion(instance) || unreadable;
    ImGui::BeginDisabled(disabled);
    bool clicked = CompactKnobButton("##edit_vst_route", IconSliders, open);
    ImGui::EndDisabled();
    ItemTooltip(Tr(unreadable ? "vst.lists_unreadable" : "routing.edit_route"));
    // A click on a disabled button is still ignored by this check.
    if (!clicked || disabled)
        return;
    // Closing hides only the configuration window; a modifier editor that is open stays open.
    if (open)
        GetRouteUiState(routeId).configurationVisible = false;
    else
        OpenVstInstanceEditor(instance);
}

// The table's columns. The name identifies a plug-in and the edit button is
// what the window is for: neither goes, and the name is cut to its first
// few letters before the edit button would be. The counts go first, then
// the warnings.
enum InstanceColumn { ColumnName, ColumnModifiers, ColumnProcessors, ColumnWarnings, ColumnControls };
constexpr int kInstanceColumnCount = 5;

std::vector<ListColumn> InstanceListColumns(const std::vector<const VstInstance*>& rows)
{
    const ImGuiStyle& style = ImGui::GetStyle();
    const float font = ImGui::GetFontSize();
    float widestName = 0;
    for (const VstInstance* instance : rows)
        widestName = std::max(widestName, ImGui::CalcTextSize(GetVstInstanceDisplayName(*instance).c_str()).x);
    // The track colour's square and its gap before the name.
    const float name = std::clamp(widestName + font, 4 * font, 10 * font) + 2 * style.CellPadding.x;
    const float warnings =
        std::max(ImGui::CalcTextSize(Tr("routing.warnings")).x,
                 CalcBadgeWidth(IconWarning, Tr("vst.version_mismatch_tag")) + style.ItemInnerSpacing.x +
                     font * 10.0f / 16.0f) +
        2 * style.CellPadding.x;
    const float controls =
        std::max(ImGui::CalcTextSize(Tr("common.controls")).x, ImGui::GetFrameHeight()) + 2 * style.CellPadding.x;
    // The counts carry the higher numbers, the warnings 1, and the name and controls 0.
    return {
        {name, 0, 3 * font + 2 * style.CellPadding.x},
        {CountColumnWidth("vst.modifiers", IconSliders, rows, true), 2},
        {CountColumnWidth("processor.section", IconProcessors, rows, false), 3},
        {warnings, 1},
        {controls, 0},
    };
}

// The narrowest table: the edit buttons beside the names' first letters.
float NarrowestInstanceTable(const std::vector<const VstInstance*>& rows)
{
    return NarrowestListWidth(InstanceListColumns(rows)) + 2 * ImGui::GetStyle().CellPadding.x;
}

void DrawInstanceTable(const std::vector<const VstInstance*>& rows)
{
    const std::vector<ListColumn> columns = InstanceListColumns(rows);
    const float padding = 2 * ImGui::GetStyle().CellPadding.x;
    // The space taken by the table's outer padding is subtracted before the columns are fitted.
    const std::vector<bool> shown = FitListColumns(ImGui::GetContentRegionAvail().x - padding, columns);
    const int columnCount = static_cast<int>(std::count(shown.begin(), shown.end(), true));
    ImGuiTableFlags flags =
        ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_BordersInnerH | ImGuiTableFlags_PadOuterX;
    if (!BeginStripedTable("VstInstances", columnCount, flags))
        return;
    const char* const headers[kInstanceColumnCount] = {"vst.instance", "vst.modifiers", "processor.section",
                                                        "routing.warnings", "common.controls"};
    for (int c = 0; c < kInstanceColumnCount; ++c) {
        if (!shown[c])
            continue;
        if (c == ColumnName)
            ImGui::TableSetupColumn(Tr(headers[c]), ImGuiTableColumnFlags_WidthStretch);
        else
            ImGui::TableSetupColumn(Tr(headers[c]), ImGuiTableColumnFlags_WidthFixed,
                                    columns[c].width - padding);
    }
    DrawTableHeaderRow();
    for (const VstInstance* instance : rows) {
        // The instance id makes each row's edit button ID unique.
        ImGui::PushID(instance->instanceId.c_str());
        ImGui::TableNextRow();
        // The name and the edit button are drawn without checking whether they are shown, in line
        // with the rule that neither column ever goes.
        ImGui::TableNextColumn();
        DrawInstanceName(*instance);
        if (shown[ColumnModifiers]) {
            ImGui::TableNextColumn();
            DrawCount(IconSliders, "vst.modifiers", instance->modifiers);
        }
        if (shown[ColumnProcessors]) {
            ImGui::TableNextColumn();
            DrawCount(IconProcessors, "processor.section", instance->processors);
        }
        if (shown[ColumnWarnings]) {
            ImGui::TableNextColumn();
            DrawVersionBadge(*instance);
        }
        ImGui::TableNextColumn();
        DrawEditButton(*instance);
        ImGui::PopID();
    }
    ImGui::EndTable();
    ImGui::PopStyleColor();
}

} // namespace

char* VstFilterBuffer()
{
    // Static, so the filter text stays across frames.
    static char buffer[kVstFilterBufferSize] = {};
    return buffer;
}

bool VstInstanceMatchesFilter(const VstInstance& instance)
{
    const char* filter = VstFilterBuffer();
    // An empty filter matches every instance.
    return filter[0] == '\0' || ContainsCaseInsensitive(GetVstInstanceDisplayName(instance), filter);
}

void DrawVstPluginsWindow()
{
    EditorState& editor = GetEditorState();
    if (!editor.vstVisible)
        return;
    SetNextWindowFirstUseSize(640.0f, 360.0f);
    std::string title = MakeWindowTitle(IconPlug, "menu.vst_plugins", "vst_plugins");
    SetNextWindowHome(WindowHome::Left, title.c_str());
    if (!ImGui::Begin(title.c_str(), &editor.vstVisible)) {
        ImGui::End();
        return;
    }
    WindowHelpIcon("window.vst_plugins_help");
    const bool expanded = SectionHeader("vst_instances_section_header", IconPlug, Tr("menu.vst_plugins"), true);
    const float top = HomeMinimumTop();
    float minimumWidth = 0.0f;
    if (expanded) {
        ImGui::BeginChild("VstInstancesContent", ImVec2(0, 0), false, ImGuiWindowFlags_AlwaysUseWindowPadding);
        const std::vector<VstInstance>& instances = GetVstInstanceRegistry().instances;
        if (instances.empty()) {
            Callout("vst.no_instances", true, 0.0f);
            ProbeReport("##vst_no_instances", Tr("vst.no_instances"));
        } else {
            ImGui::SetNextItemWidth(-FLT_MIN);
            ImGui::InputTextWithHint("##vst_filter", Tr("vst.filter"), VstFilterBuffer(), kVstFilterBufferSize);
            ProbeReport("##vst_filter", "");
            std::vector<const VstInstance*> rows;
            for (const VstInstance& instance : instances)
                if (VstInstanceMatchesFilter(instance))
                    rows.push_back(&instance);
            // As wide as every plug-in's edit button beside its name's first letters.
            std::vector<const VstInstance*> all;
            for (const VstInstance& instance : instances)
                all.push_back(&instance);
            // Measured over all instances, not just the filtered rows. minimumWidth stays 0 when
            // the section is collapsed or the registry is empty.
            minimumWidth = WindowWidthAround(NarrowestInstanceTable(all));
            if (rows.empty()) {
                ImGui::TextDisabled("%s", Tr("vst.no_matching_instances"));
                ProbeReport("##vst_no_match", Tr("vst.no_matching_instances"));
            } else {
                DrawInstanceTable(rows);
            }
        }
        ImGui::EndChild();
    }
    // The window needs its header, the filter, the table's header and two
    // plug-ins, in the list's padding.
    const ImGuiStyle& style = ImGui::GetStyle();
    // When collapsed, the minimum below the header is 0. When expanded, it is two window paddings,
    // the filter's frame height, item spacing and the first two table rows.
    SetCurrentWindowHomeMinimumBelow(top,
                                     expanded ? 2 * style.WindowPadding.y + ImGui::GetFrameHeight() +
                                                    style.ItemSpacing.y + FirstTableRowsHeight(2)
                                              : 0.0f,
                                     minimumWidth);
    ImGui::End();
}
