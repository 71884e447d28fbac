// The remote control window.
#include "ui/tools/remote_control_window.h"

#include <imgui.h>

#include <algorithm>
#include <atomic>
#include <string>

#include "core/localisation.h"
#include "engine/remote_control.h"
#include "model/editor_state.h"
#include "model/port.h"
#include "model/preset_library.h"
#include "ui/badges.h"
#include "ui/filtered_popup.h"
#include "ui/icons.h"
#include "ui/home_layout.h"
#include "ui/imgui_compat.h"
#include "ui/knob.h"
#include "ui/knob_grid.h"
#include "ui/labels.h"
#include "ui/text_wrap.h"
#include "ui/theme.h"
#include "ui/ui_probe.h"
#include "ui/window_sizes.h"

namespace {

// Means no selection: it is the id of the port list's none entry, and a preset item with this id
// clears the mapping's preset name.
constexpr uint64_t kNone = ~uint64_t{0};

struct RemoteControlWindowState {
    // Rebuilt from the port list on every frame, with the none entry first.
    std::vector<FilteredPopupItem> portItems;
    // The library's preset items as the frame began: a popup opening
    // refreshes the library while the rows still draw from this copy.
    std::vector<FilteredPopupItem> presetItems;
    char portFilter[kFilterBufferSize] = {};
    char presetFilter[kFilterBufferSize] = {}; // shared by every row's preset popup
};

RemoteControlWindowState& WindowState()
{
    static RemoteControlWindowState state;
    return state;
}

bool IsRemoteCandidate(const Port& port)
{
    // Only ports that are available now, switched on, and deliver messages (source or
    // bidirectional) are offered as the remote input.
    return port.available && port.enabled &&
           (port.direction == PortDirection_Source || port.direction == PortDirection_Both);
}

void DrawPortPicker(RemoteControlConfig& config, const std::vector<FilteredPopupItem>& items)
{
    std::string label;
    bool found = false;
    // The items include the none entry with id kNone, so an unset port shows None rather than the
    // missing-port warning.
    for (const FilteredPopupItem& item : items) {
        if (item.id == config.inputPortId) {
            label = item.label;
            found = true;
            break;
        }
    }
    // A vanished, disabled or unavailable port keeps its key, so it works
    // again when it comes back.
    const ImVec4 warning = PaletteColor(ThemeColor_Warning);
    if (!found)
        label = Tr("ports.missing");
    FilteredPopupHeader header;
    header.kind = FilteredPopupHeader::KnobButtonHeader;
    header.glyph = IconPlug;
    header.noneKey = "remote.select_input";
    header.textColor = found ? nullptr : &warning;
    FilteredPopup("remote_input_port", "remote.select_input", header, items, WindowState().portFilter,
                  "routing.no_inputs_available", label,
                  [&](const FilteredPopupItem& item) { SetRemoteControlInputPort(item.id); });
    ProbeReport("##remote_input_port", label.c_str());
}

void DrawAddButton(RemoteControlConfig& config)
{
    // Adding is disabled at kMaxRemoteControlMappings. The click is read after EndDisabled, and a
    // disabled button reports no click.
    ImGui::BeginDisabled(config.mappings.size() >= kMaxRemoteControlMappings);
    const std::string caption = Tr("remote.add_mapping_label");
    const bool clicked = KnobButtonWithCaption(
        "##add_remote_mapping", caption, IconAdd, GetKnobSize(KnobSize_Medium),
        std::max(ImGui::CalcTextSize(caption.c_str()).x, 48.0f * UiScaleFactor()), false, nullptr);
    ItemTooltip(Tr("remote.add_mapping_tooltip"));
    ImGui::EndDisabled();
    if (clicked) {
        // The library is refreshed before adding, so the new mapping is built from the current
        // preset names.
        RefreshRemoteControlPresetItems();
        AddRemoteControlMapping(config, GetPresetLibrary().remoteControlPresetNames);
    }
}

// One mapping's cells, from its first column; true when its remove button
// was clicked.
bool DrawMappingRow(RemoteControlConfig& config, size_t index)
{
    RemoteControlMapping& mapping = config.mappings[index];
    ImGui::PushID(static_cast<int>(index));
    // Edited through a copy and applied with SetRemoteMappingProgram, which receives the whole
    // list rather than only this mapping.
    int program = mapping.programIndex;
    if (KnobInt("##program_index", &program, 0, 127, "%d", KnobSize_Compact, 0))
        SetRemoteMappingProgram(config.mappings, index, program);

    ImGui::TableNextColumn();
    // The click is only reported here; the table erases the mapping after the rest of the row has
    // drawn.
    const bool remove = CompactKnobButton("##remove_mapping", IconTrash, false);
    ItemTooltip(Tr("remote.remove_mapping"));
    ImGui::SameLine();
    const std::string scope = "remote_route_preset_" + std::to_string(index);
    FilteredPopupHeader header;
    header.kind = FilteredPopupHeader::CompactKnobButtonHeader;
    header.glyph = IconFolderOpen;
    header.captionless = true;
    header.tooltip = Tr("remote.select_preset");
    header.onOpen = [] { RefreshRemoteControlPresetItems(); };
    FilteredPopup(scope.c_str(), "remote.select_preset", header, WindowState().presetItems,
                  WindowState().presetFilter, "routing.no_presets_available", mapping.presetName,
                  [&](const FilteredPopupItem& item) {
                      // Choosing the kNone item empties the name, and the text beside the button
                      // then shows None.
                      config.mappings[index].presetName = item.id == kNone ? std::string() : item.label;
                  });
    ProbeReport(("##" + scope).c_str(), mapping.presetName.c_str());
    ImGui::SameLine();
    ImGui::AlignTextToFramePadding();
    const std::string& name = config.mappings[index].presetName;
    TextTruncated(name.empty() ? std::string_view(Tr("common.none")) : std::string_view(name), nullptr, -1.0f);
    ImGui::PopID();
    return remove;
}

float ProgramColumnWidth()
{
    // 130 px at a 16 px font, scaled with it: 162.5 px at 20 px.
    return 130.0f / 16.0f * ImGui::GetFontSize();
}

// The mappings' table at its narrowest: the program knob, the remove and
// preset buttons, and the first letters of the preset's name, which is cut
// before any of them.
float NarrowestTableWidth()
{
    const ImGuiStyle& style = ImGui::GetStyle();
    // Two compact buttons one frame height each, the gaps after them, and six font sizes of preset
    // name. Both columns add cell padding on each side, hence four paddings.
    const float presetColumn = 2 * ImGui::GetFrameHeight() + 2 * style.ItemSpacing.x + 6 * ImGui::GetFontSize();
    return ProgramColumnWidth() + presetColumn + 4 * style.CellPadding.x;
}

void DrawMappingTable(RemoteControlConfig& config)
{
    if (!BeginStripedTable("RemoteControlMappings", 2, ImGuiTableFlags_BordersInnerH | ImGuiTableFlags_PadOuterX))
        return;
    ImGui::TableSetupColumn(Tr("remote.program_index"), ImGuiTableColumnFlags_WidthFixed, ProgramColumnWidth());
    ImGui::TableSetupColumn(Tr("remote.route_preset"), ImGuiTableColumnFlags_WidthStretch);
    DrawTableHeaderRow();
    // Rows out of view keep their height but draw nothing: 128 rows of knobs
    // would overflow one draw list's 16-bit vertex indices.
    const float rowHeight = ImGui::GetFrameHeight();
    for (size_t i = 0; i < config.mappings.size(); ++i) {
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        // Each row is tested with a 1 px wide rectangle of its height at the cursor. A row out of
        // view gets a dummy of the same height, so the scroll range stays right.
        if (!ImGui::IsRectVisible(ImVec2(1.0f, rowHeight))) {
            ImGui::Dummy(ImVec2(0.0f, rowHeight));
            continue;
        }
        // Erased after its row is drawn: the next row takes its place at once.
        if (DrawMappingRow(config, i)) {
            config.mappings.erase(config.mappings.begin() + static_cast<std::ptrdiff_t>(i));
            // i is unsigned: after erasing row 0 it wraps to the maximum, and the loop's ++i
            // brings it back to 0, so the row that moved up is visited next.
            --i;
        }
    }
    ImGui::EndTable();
    ImGui::PopStyleColor();
}

} // namespace

std::vector<FilteredPopupItem> BuildRemoteControlPortItems()
{
    std::vector<FilteredPopupItem> items;
    FilteredPopupItem none;
    none.label = Tr("common.none");
    none.id = kNone;
    // The none entry comes first, so a list with a single item means no port qualifies.
    items.push_back(std::move(none));
    for (const Port& port : MasterPortList) {
        if (!IsRemoteCandidate(port))
            continue;
        FilteredPopupItem item;
        item.label = GetPortDisplayName(port);
        item.id = port.uniqueId;
        items.push_back(std::move(item));
    }
    return items;
}

void SetRemoteControlInputPort(uint64_t key)
{
    GetRemoteControlConfig().inputPortId = key;
    // Also stored in the atomic RemoteControlInputPortId with release order, so a thread that
    // loads it with acquire order also sees the writes made before it.
    RemoteControlInputPortId.store(key, std::memory_order_release);
}

void DrawRemoteControlWindow()
{
    EditorState& editor = GetEditorState();
    if (!editor.remoteControlVisible)
        return;
    SetNextWindowFirstUseSize(720.0f, 460.0f);
    const std::string title = MakeWindowTitle(IconGamepad, "menu.remote_control", "remote_control");
    SetNextWindowHome(WindowHome::Left, title.c_str());
    if (!ImGui::Begin(title.c_str(), &editor.remoteControlVisible)) {
        ImGui::End();
        return;
    }
    // The library is refreshed when the window opens; later refreshes happen when a preset popup
    // opens or a mapping is added.
    if (ImGui::IsWindowAppearing())
        RefreshRemoteControlPresetItems();
    WindowHelpIcon("window.remote_control_help");

    RemoteControlConfig& config = GetRemoteControlConfig();
    RemoteControlWindowState& state = WindowState();
    // Both lists are copied at the start of each frame, so changes made by popups during this
    // frame show on the next one.
    state.portItems = BuildRemoteControlPortItems();
    state.presetItems = GetPresetLibrary().remoteControlPresetItems;
    const float toolbarLeft = ImGui::GetCursorScreenPos().x;
    DrawPortPicker(config, state.portItems);
    ImGui::SameLine();
    DrawAddButton(config);
    // The toolbar's width runs from its left edge to the end of the add button, the last item
    // drawn.
    const float toolbarWidth = ImGui::GetItemRectMax().x - toolbarLeft;

    ImGui::Spacing();
    ImGui::Separator();
    ImGui::Spacing();
    // The window needs its toolbar, the table's header and two mappings, as
    // wide as the toolbar and the table's controls.
    SetCurrentWindowHomeMinimumBelow(HomeMinimumTop(), FirstTableRowsHeight(2),
                                     WindowWidthAround(std::max(toolbarWidth, NarrowestTableWidth())));
    ImGui::BeginChild("RemoteControlContent", ImVec2(0, 0), false, ImGuiWindowFlags_NoBackground);
    const bool anyPort = state.portItems.size() > 1;
    const std::vector<std::string>& presetNames = GetPresetLibrary().remoteControlPresetNames;
    if (!anyPort) {
        ImGui::TextDisabled("%s", Tr("routing.no_inputs_available"));
        ProbeReport("##remote_no_inputs", "routing.no_inputs_available");
    }
    bool showTable = true;
    if (presetNames.empty()) {
        WrappedText(Tr("routing.no_presets_available"));
        ProbeReport("##remote_no_presets", "routing.no_presets_available");
        // With no presets the table still shows while mappings exist, so they can still be seen
        // and removed.
        showTable = !config.mappings.empty();
    }
    if (showTable)
        DrawMappingTable(config);
    ImGui::EndChild();
    ImGui::End();
}
