/*
 * Draws the MIDI ports window over the shared MasterPortList. It has a toolbar with a
 * clear-unavailable button and a filter menu, a text filter, and a two-column table with one row
 * for each port that IsPortRowShown accepts. Each row switches, renames or asks to remove its
 * port; switching and renaming change the list and save the ports config at once. A removal is
 * only recorded during the loop and carried out after the table ends, so list indices stay valid
 * while rows draw. The filter text, rename buffer and focus request live in one function-local
 * static.
 */
#include "ui/tools/midi_ports_window.h"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <optional>
#include <string>

#include "core/localisation.h"
#include "midi/loopback_endpoints.h"
#include "midi/port_config.h"
#include "midi/port_subscriptions.h"
#include "model/editor_state.h"
#include "model/port.h"
#include "ui/badges.h"
#include "ui/filtered_popup.h"
#include "ui/icons.h"
#include "ui/home_layout.h"
#include "ui/imgui_compat.h"
#include "ui/knob.h"
#include "ui/knob_grid.h"
#include "ui/labels.h"
#include "ui/rules/midi_ports_rules.h"
#include "ui/theme.h"
#include "ui/toolbar.h"
#include "ui/ui_probe.h"
#include "ui/window_sizes.h"

namespace {

// One colour serves the bidirectional glyph and the type line of ports for which IsOwnPort holds.
const ImVec4 kOwnPortColor(193.0f / 255.0f, 85.0f / 255.0f, 1.0f, 1.0f);

struct PortsWindowState {
    char filterText[kFilterBufferSize] = {};
    char renameBuffer[kNameBufferSize] = {};
    // Set by ShowMidiPortsWindow and consumed by the next DrawMidiPortsWindow, which turns it into
    // one SetNextWindowFocus call.
    bool focusRequested = false;
};

PortsWindowState& Window()
{
    static PortsWindowState state;
    return state;
}

void DrawDirection(uint8_t direction)
{
    // The defaults cover any direction value outside the three known ones: a help glyph in the
    // error colour with the unknown-direction tooltip.
    const char* glyph = IconHelp;
    ImVec4 color = PaletteColor(ThemeColor_Error);
    const char* key = "ports.direction_unknown";
    switch (direction) {
    case PortDirection_Source:
        glyph = IconInput;
        color = PaletteColor(ThemeColor_Success);
        key = "ports.direction_input";
        break;
    case PortDirection_Destination:
        glyph = IconOutput;
        color = PaletteColor(ThemeColor_Info);
        key = "ports.direction_output";
        break;
    case PortDirection_Both:
        glyph = IconBidirectional;
        color = kOwnPortColor;
        key = "ports.direction_bidirectional";
        break;
    default:
        break;
    }
    ImGui::TextColored(color, "%s", glyph);
    ItemTooltip(Tr(key));
    ProbeReport("##port_direction", glyph);
}

void DrawRenamePopup(size_t index, const std::string& popupTitle)
{
    PortsWindowState& w = Window();
    if (!ImGui::BeginPopup(popupTitle.c_str()))
        return;
    // Focus goes to the name field only on the frame the popup appears, so the user can still move
    // focus afterwards.
    if (ImGui::IsWindowAppearing())
        ImGui::SetKeyboardFocusHere();
    ImGui::InputText("##new_port_name", w.renameBuffer, sizeof w.renameBuffer);
    ProbeReport("##new_port_name", w.renameBuffer);
    const std::string save = std::string(Tr("common.save")) + "##port_rename_save";
    if (KnobButton(save.c_str(), IconSave, false)) {
        // Read before the rename, so whether the loopback endpoints are synced depends on the port
        // as it was before RenamePort changed the list.
        const bool own = MasterPortList[index].IsOwnPort();
        RenamePort(MasterPortList, index, w.renameBuffer);
        if (own)
            Midi::SyncLoopbackEndpoints();
        SavePortsConfig();
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

// The switch, rename and remove buttons of a row; returns the key whose
// removal was asked for.
std::optional<uint64_t> DrawPortSwitches(size_t index)
{
    std::optional<uint64_t> remove;
    Port& port = MasterPortList[index];
    ImGui::TableNextColumn();

    // The knob is greyed out when CanSwitchPort refuses, and a change is acted on only when
    // switching is allowed, so a refused port is never resynced or saved.
    const bool switchable = CanSwitchPort(port);
    ImGui::BeginDisabled(!switchable);
    const std::string switchId = "##checkbox_ " + std::to_string(port.uniqueId);
    if (ToggleKnob(switchId.c_str(), &port.enabled, false) && switchable) {
        Midi::SyncPortConnections();
        SavePortsConfig();
    }
    ImGui::EndDisabled();
    ItemTooltip(Tr("ports.enable"));

    SameLineWithSpacing();
    const std::string popupTitle = MakePopupTitle("popup.rename_port", "rename_port");
    if (CompactKnobButton("##port_rename", IconRename, false)) {
        // The buffer is filled from the current display name only on the click that opens the
        // popup, so later frames do not overwrite what is typed.
        CopyToNameBuffer(Window().renameBuffer, GetPortDisplayName(port));
        ImGui::OpenPopup(popupTitle.c_str());
    }
    ItemTooltip(Tr("ports.rename"));
    DrawRenamePopup(index, popupTitle);

    SameLineWithSpacing();
    // Read again from the list after the rename popup, which may have passed the list to
    // RenamePort this frame.
    const Port& shown = MasterPortList[index];
    // Only a port that is no longer available can be removed; otherwise the button is disabled and
    // its click ignored.
    ImGui::BeginDisabled(shown.available);
    if (CompactKnobButton("##port_remove", IconTrash, false) && !shown.available)
        remove = shown.uniqueId;
    ImGui::EndDisabled();
    if (!shown.available)
        ItemTooltip(Tr("ports.remove_unavailable"));
    return remove;
}

// One row; returns the key whose removal was asked for.
std::optional<uint64_t> DrawPortRow(size_t index)
{
    std::optional<uint64_t> remove;
    Port& port = MasterPortList[index];
    // IDs are scoped by the port's key (its low 32 bits) rather than the row number, so a row's
    // widgets keep their identity when the filter hides other rows.
    ImGui::PushID(static_cast<int>(static_cast<uint32_t>(port.uniqueId)));
    ImGui::TableNextRow();
    remove = DrawPortSwitches(index);
    ImGui::TableNextColumn();
    const Port& shown = MasterPortList[index];
    DrawDirection(shown.direction);
    ImGui::SameLine();
    // Every line is cut to the column, the whole text in its tooltip.
    const std::string& endpoint = TrFormat("ports.endpoint", shown.endpointName);
    const ImVec4 warning = PaletteColor(ThemeColor_Warning);
    TextTruncated(endpoint, shown.available ? nullptr : &warning, -1.0f);
    // A custom name is shown together with the system name through a separate translation key.
    const std::string& name = shown.customName.empty()
                                  ? TrFormat("ports.port", shown.name)
                                  : TrFormat("ports.port_custom", shown.name, shown.customName);
    TextTruncated(name, nullptr, -1.0f);
    ProbeReport("##port_name", name.c_str());
    const std::string type = TrFormat(
        "ports.type", std::string(Tr(shown.IsOwnPort() ? "ports.type_internal_loopback" : "ports.type_external")));
    TextTruncated(type, shown.IsOwnPort() ? &kOwnPortColor : nullptr, -1.0f);
    ImGui::PopID();
    return remove;
}

} // namespace

void ShowMidiPortsWindow()
{
    GetEditorState().portsVisible = true;
    Window().focusRequested = true;
}

void DrawMidiPortsWindow()
{
    EditorState& state = GetEditorState();
    if (!state.portsVisible)
        return;
    PortsWindowState& w = Window();
    // The home's place wins over the first-use size.
    SetNextWindowFirstUseSize(1024.0f, 640.0f);
    if (w.focusRequested)
        ImGui::SetNextWindowFocus();
    // The focus request lasts one frame and is cleared whether or not it was used.
    w.focusRequested = false;
    const std::string title = MakeWindowTitle(IconPlug, "window.midi_ports", "midi_ports");
    SetNextWindowHome(WindowHome::Right, title.c_str());
    if (!ImGui::Begin(title.c_str(), &state.portsVisible)) {
        ImGui::End();
        return;
    }
    WindowHelpIcon("window.midi_ports_help");

    BeginToolbar("ports_toolbar");
    ToolbarItem();
    const std::string clearLabel = std::string(Tr("ports.clear_unavailable_label")) + "##ports_clear_unavailable";
    if (KnobButton(clearLabel.c_str(), IconTrash, false)) {
        // The config is saved only when something was removed, but connections are resynced on
        // every click.
        if (RemoveUnavailablePorts(MasterPortList) > 0)
            SavePortsConfig();
        Midi::SyncPortConnections();
    }
    ItemTooltip(Tr("ports.clear_unavailable"));
    ToolbarItem();
    const FilterOption options[] = {
        {"ports.filter_inputs", &state.showInputPorts, true},
        {"ports.filter_outputs", &state.showOutputPorts, true},
        {"ports.filter_bidirectional", &state.showBidirectionalPorts, true},
        {"ports.hide_unavailable", &state.hideUnavailablePorts, false},
        {"ports.show_enabled_only", &state.showEnabledPortsOnly, false},
    };
    FilterOptionsButton("ports_filter", options, 5);
    EndToolbar();

    ImGui::Spacing();
    ImGui::Separator();
    ImGui::Spacing();
    ImGui::SetNextItemWidth(-FLT_MIN);
    ImGui::InputTextWithHint("##port_filter", Tr("ports.filter"), w.filterText, sizeof w.filterText);
    ProbeReport("##port_filter", w.filterText);

    std::optional<uint64_t> removal;
    // Measured in window coordinates without the current scroll, so the minimum height below does
    // not change as the window scrolls.
    const float listTop = ImGui::GetCursorPosY() - ImGui::GetScrollY();
    float listNeed = 3 * ImGui::GetFrameHeight(); // until rows are drawn
    ImGui::BeginChild("PortsContent", ImVec2(0, 0), false, ImGuiWindowFlags_NoBackground);
    const ImGuiStyle& style = ImGui::GetStyle();
    // The switches, rename and remove buttons are what the window is for:
    // they stay at every width, and the description beside them is cut.
    const float padding = 2 * style.CellPadding.x;
    // Three square buttons one frame height wide, two gaps between them, and the cell padding on
    // both sides. For example, frame height 20, spacing 8 and cell padding 4 give 60 + 16 + 8 = 84
    // px.
    const float firstWidth = 3 * ImGui::GetFrameHeight() + 2 * style.ItemSpacing.x + padding;
    if (BeginStripedTable("MIDI Ports", 2, ImGuiTableFlags_BordersInnerH | ImGuiTableFlags_PadOuterX)) {
        ImGui::TableSetupColumn(Tr("ports.enabled"), ImGuiTableColumnFlags_WidthFixed, firstWidth);
        ImGui::TableSetupColumn(Tr("ports.description"), ImGuiTableColumnFlags_WidthStretch);
        DrawTableHeaderRow();
        const float headerBottom = ImGui::GetCursorPosY();
        int rowsDrawn = 0;
        for (size_t i = 0; i < MasterPortList.size(); ++i) {
            if (!IsPortRowShown(MasterPortList[i], state, w.filterText))
                continue;
            ++rowsDrawn;
            if (std::optional<uint64_t> key = DrawPortRow(i))
                removal = key;
        }
        ImGui::EndTable();
        ImGui::PopStyleColor();
        // The list needs at least three frame heights, or more when the header and up to two drawn
        // rows reach lower, as FirstRowsBottom measures them.
        listNeed = std::max(listNeed, FirstRowsBottom(headerBottom, ImGui::GetCursorPosY() - style.ItemSpacing.y,
                                                      rowsDrawn, std::min(rowsDrawn, 2)));
    }
    ImGui::EndChild();
    // The window needs its toolbar, the filter, the header and the first
    // two ports; as wide as the switches and a readable port name (in the
    // table's outer padding and cells).
    const float nameWidth = 8 * ImGui::GetFontSize();
    SetCurrentWindowHomeMinimum(listTop + listNeed + style.WindowPadding.y + style.ItemSpacing.y,
                                WindowWidthAround(firstWidth + nameWidth + 3 * padding));
    // Done after EndChild, so erasing from the list cannot invalidate any row index used above.
    if (removal) {
        if (RemoveUnavailablePort(MasterPortList, *removal) > 0)
            SavePortsConfig();
        Midi::SyncPortConnections();
    }
    ImGui::End();
}
