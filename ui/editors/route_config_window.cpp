// The route configuration window.
//   [SECTION] Preset bar
//   [SECTION] Route settings
//   [SECTION] Triggers
//   [SECTION] Processors and clock
//   [SECTION] DrawRouteConfigurationWindow
#include "ui/editors/route_config_window.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "core/localisation.h"
#include "engine/midi_message.h"
#include "engine/midi_task_queue.h"
#include "engine/route_runtime_state.h"
#include "engine/route_triggers.h"
#include "model/editor_state.h"
#include "model/preset_library.h"
#include "model/preset_name.h"
#include "model/route_list.h"
#include "model/route_ports.h"
#include "model/routes_document.h"
#include "ui/badges.h"
#include "ui/editors/route_pickers.h"
#include "ui/frame_requests.h"
#include "ui/editors/route_ports_section.h"
#include "ui/filtered_popup.h"
#include "ui/editors/preset_popups.h"
#include "ui/editors/preset_save_form.h"
#include "ui/icons.h"
#include "ui/home_layout.h"
#include "ui/imgui_compat.h"
#include "ui/knob.h"
#include "ui/knob_grid.h"
#include "ui/labels.h"
#include "ui/main_window_state.h"
#include "ui/theme.h"
#include "ui/toolbar.h"
#include "ui/ui_probe.h"
#include "ui/window_sizes.h"

namespace {

// One buffer serves the rename popup of every route; the rename button fills it from the route's
// name before it opens the popup.
char g_renameBuffer[kNameBufferSize] = "";

// Converts a palette colour into the four-float array form that ProcessorSourceItems takes.
std::array<float, 4> ToArray(const ImVec4& c)
{
    return {c.x, c.y, c.z, c.w};
}

// The label is translated when the item is built, each time the caller rebuilds its list.
FilteredPopupItem Item(const char* key, uint64_t id)
{
    FilteredPopupItem item;
    item.label = Tr(key);
    item.id = id;
    return item;
}

const char* const* NoteNamePointers()
{
    // Built on the first call and kept for the run: KnobCombo needs an array of C strings, and
    // these point into the strings of GetNoteNames' table.
    static const std::array<const char*, 128> names = [] {
        std::array<const char*, 128> pointers{};
        const NoteNameTable& table = GetNoteNames();
        for (size_t i = 0; i < 128; ++i)
            pointers[i] = table[i].data();
        return pointers;
    }();
    return names.data();
}

// [SECTION] Preset bar

void DrawPresetBar(Route& route, RouteEditorUiState& ui)
{
    // The rescan runs before the load popup is drawn, so a preset saved from this window shows up
    // in the list on the next frame.
    if (GetPresetLibrary().routePresetsNeedRefresh)
        RefreshRoutePresets(PresetIconGlyphs);
    BeginToolbar("route_toolbar");
    ToolbarItem();
    DrawRoutePresetPopup("routing.select_route_preset", "routing.no_presets_available",
                         Tr("routing.load_preset_label"), {}, route);
    ToolbarItem();
    // The popup title carries the route's id, so the save popups of two routes' windows stay
    // apart.
    const std::string saveTitle = MakePopupTitle("popup.save_preset", "save_route_preset_" + std::to_string(route.uniqueId));
    if (KnobButton((std::string(Tr("routing.save_preset_label")) + "##save_route_preset").c_str(), IconSave, false)) {
        // The save form starts from the route's current name each time the popup opens.
        CopyToNameBuffer(PresetForms().routePresetName, route.name);
        ImGui::OpenPopup(saveTitle.c_str());
    }
    ItemTooltip(Tr("routing.save_route_preset_tooltip"));
    // Drawn every frame; it shows only while the popup named by saveTitle is open.
    DrawSaveRoutePresetPopup(saveTitle.c_str(), route, "common.save_tooltip");
    ToolbarItem();
    if (KnobButton((std::string(Tr("routing.open_folder_label")) + "##open_folder").c_str(), IconFolder, false))
        OpenPresetsFolder();
    ItemTooltip(Tr("routing.open_presets_folder"));
    ToolbarItem();
    if (KnobButton((std::string(Tr("routing.initialize_label")) + "##initialize_route").c_str(), IconReset,
                   false)) {
        // After the route is reset, all of this route's editor windows close and their per-editor
        // states are dropped, so no window stays open over modifiers or processors the reset
        // removed.
        InitializeRoute(route);
        ui.editorVisible = false;
        ui.modifierPreviewVisible = false;
        ui.inputModifierEditors.clear();
        ui.outputModifierEditors.clear();
        ui.processorEditors.clear();
    }
    ItemTooltip(Tr("routing.initialize_route_tooltip"));
    EndToolbar();
}

// [SECTION] Route settings

void DrawRenamePopup(Route& route, const std::string& popupName)
{
    if (!ImGui::BeginPopup(popupName.c_str()))
        return;
    if (ImGui::IsWindowAppearing())
        ImGui::SetKeyboardFocusHere();
    ImGui::InputText("##new_route_name", g_renameBuffer, sizeof g_renameBuffer);
    ProbeReport("##new_route_name", g_renameBuffer);
    if (KnobButton((std::string(Tr("common.save")) + "##save_route_name").c_str(), IconSave, false)) {
        // The buffer's text becomes the route's name as typed, and the window title follows on the
        // next frame.
        route.name = g_renameBuffer;
        ImGui::CloseCurrentPopup();
    }
    ItemTooltip(Tr("common.save_tooltip"));
    ImGui::EndPopup();
}

void DrawRouteSettings(Route& route, RouteEditorUiState& ui, bool pluginMode, const std::string& suffix)
{
    if (!SectionHeader("route_settings_section_header", IconSettings, Tr("routing.route"), true))
        return;
    BeginPanel("RouteSettingsChild");
    if (BeginPropertyTable("RouteSettings", ImGuiTableFlags_PadOuterX)) {
        if (!pluginMode) {
            ImGui::TableNextRow();
            PropertyRowLabel("routing.route");
            ToggleKnob("##route_enabled", &route.enabled, true);
            ItemTooltip(Tr("routing.enable_route"));
            ImGui::SameLine();
            // The suffix is the route's unique id, so each route has its own rename popup.
            const std::string popupName = MakePopupTitle("popup.rename_route", "rename_route_" + suffix);
            if (CompactKnobButton("##rename_route", IconRename, false)) {
                CopyToNameBuffer(g_renameBuffer, route.name);
                ImGui::OpenPopup(popupName.c_str());
            }
            ItemTooltip(Tr("routing.rename_route"));
            DrawRenamePopup(route, popupName);
        }

        ImGui::TableNextRow();
        PropertyRowLabel("routing.modifiers");
        // The modifiers control is lit only when modifiers are on and at least one is active. An
        // example: three modifiers with none active leave it unlit even with the switch on.
        const long active = std::count_if(route.modifiers.begin(), route.modifiers.end(),
                                          [](const Modifier& m) { return m.active; });
        const bool lit = route.modifiersActive && active > 0;
        const ImVec4 accent = PaletteColor(ThemeColor_Accent);
        if (!pluginMode) {
            ToggleKnob("##modifiersActive", &route.modifiersActive, true, lit ? &accent : nullptr);
            ItemTooltip(Tr("routing.enable_modifiers"));
            ImGui::SameLine();
        }
        // In plug-in mode this edit button is the row's only control, since the on/off switch is
        // hidden.
        if (CompactKnobButton("##edit_modifiers", IconSliders, ui.editorVisible, lit ? &accent : nullptr))
            ui.editorVisible = !ui.editorVisible;
        ItemTooltip(Tr("routing.edit_modifiers"));

        if (!pluginMode) {
            ImGui::TableNextRow();
            PropertyRowLabel("routing.voice_splitting");
            const std::vector<FilteredPopupItem> items = {Item("routing.no_voice_splitting", 0),
                                                          Item("routing.bottom_up", 1), Item("routing.top_down", 2)};
            // A stored value past 2 shows the top-down label, and the route's value itself is left
            // as it is.
            const size_t current = std::min<size_t>(static_cast<size_t>(route.voiceSplitting), 2);
            DrawVoiceSplittingPicker(route, items, items[current].label);
            ImGui::SameLine();
            ImGui::AlignTextToFramePadding();
            ImGui::TextColored(PaletteColor(ThemeColor_Text), "%s", items[current].label.c_str());
            ProbeReport("##voice_splitting_label", items[current].label.c_str());
        }
        ImGui::EndTable();
        ImGui::PopStyleVar();
    }
    // The callout is drawn below the table, whether or not the section's table was drawn.
    if (route.modifiers.empty())
        Callout("routing.no_modifiers_available", false, 0.0f);
    EndPanel();
}

// [SECTION] Triggers

void DrawTriggerRow(Route& route, RouteTrigger& trigger, const std::vector<FilteredPopupItem>& outputItems,
                    bool& removed)
{
    // There is only one timing choice, index 0 with face "L", so the combo has a single entry.
    int when = static_cast<int>(trigger.when);
    static const char* const kWhen[] = {"L"};
    const std::string whenTooltip = TrFormat("common.knob_combo_tooltip", std::string(Tr("trigger.when"))) + "\n" +
                                    Tr("trigger.when.preset_load") + "\n" + Tr("trigger.when.help");
    if (KnobCombo((std::string(Tr("trigger.when")) + "##trigger_when").c_str(), &when, kWhen, 1, KnobSize_Compact, 0,
                  {}, 0.0f, whenTooltip))
        trigger.when = static_cast<TriggerWhen>(when);
    ImGui::SameLine();

    // A message value past 2 is reset to a program change before it indexes the three-entry lists
    // below; the reset is written into the route.
    if (static_cast<uint8_t>(trigger.message) > 2)
        trigger.message = TriggerMessage::ProgramChange;
    const std::vector<FilteredPopupItem> messages = {Item("trigger.message.note", 0),
                                                     Item("trigger.message.control_change", 1),
                                                     Item("trigger.message.program_change", 2)};
    static const char* const kFaces[] = {"N", "CC", "PC"};
    // Index 0..2, kept in range by the reset above, picks both the label and the face.
    const size_t message = static_cast<size_t>(trigger.message);
    DrawTriggerMessagePicker(trigger, messages, messages[message].label, kFaces[message]);
    ImGui::SameLine();

    // A shared 0..127 knob for one byte field; it ends with SameLine so the next control stays on
    // the row.
    auto knob = [](const char* key, const char* id, uint8_t& field) {
        int value = field;
        if (KnobInt((std::string(Tr(key)) + id).c_str(), &value, 0, 127, "%d", KnobSize_Compact, 0))
            field = static_cast<uint8_t>(std::clamp(value, 0, 127));
        ImGui::SameLine();
    };
    switch (trigger.message) {
    case TriggerMessage::Note: {
        int note = trigger.note;
        // The combo index is the MIDI note number, 0..127, over the 128 names from
        // NoteNamePointers.
        if (KnobCombo((std::string(Tr("trigger.note")) + "##trigger_note").c_str(), &note, NoteNamePointers(), 128,
                      KnobSize_Compact, 0))
            trigger.note = static_cast<uint8_t>(std::clamp(note, 0, 127));
        ImGui::SameLine();
        knob("trigger.velocity", "##trigger_velocity", trigger.velocity);
        break;
    }
    case TriggerMessage::ControlChange:
        knob("trigger.controller", "##trigger_controller", trigger.controller);
        knob("trigger.value", "##trigger_value", trigger.value);
        break;
    case TriggerMessage::ProgramChange:
        knob("trigger.program", "##trigger_program", trigger.program);
        break;
    }

    // The label and the face for the trigger's output port are looked up in the output item list.
    const TriggerOutputText output = GetTriggerOutputText(outputItems, trigger.outputPortId);
    DrawTriggerOutputPicker(trigger, outputItems, output.label, output.face.c_str());
    ProbeReport("##trigger_output_face", output.face.c_str());
    ImGui::SameLine();
    // The removal is only flagged here; the caller erases the trigger after popping the row's id.
    if (CompactKnobButton((std::string(Tr("trigger.remove.short")) + "##remove_trigger").c_str(), IconRemove, false))
        removed = true;
    ItemTooltip(Tr("trigger.remove"));
    (void)route;
}

void DrawTriggers(Route& route)
{
    if (!SectionHeader("triggers_section_header", IconBolt, Tr("trigger.section"), false))
        return;
    BeginPanel("TriggersTableChild");
    // The new trigger starts with default-constructed values.
    if (CompactKnobButton("##add_trigger", IconAdd, false))
        route.triggers.emplace_back();
    ItemTooltip(Tr("trigger.add"));
    ImGui::SameLine();
    // Sends the route's triggers at once.
    if (CompactKnobButton("##fire_triggers", IconBolt, false))
        Midi::SendRouteTriggers(route);
    ItemTooltip(Tr("trigger.fire"));
    ImGui::Spacing();
    ImGui::Separator();
    ImGui::Spacing();
    if (route.triggers.empty())
        Callout("trigger.none_configured", false, 0.0f);
    if (BeginPropertyTable("RouteTriggers", ImGuiTableFlags_PadOuterX)) {
        // The output list is built once per frame and shared by all trigger rows.
        const std::vector<FilteredPopupItem> outputItems = TriggerOutputItems(route);
        const std::string label = MakeIconLabel(IconBolt, "trigger.label");
        for (size_t i = 0; i < route.triggers.size(); ++i) {
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            ImGui::AlignTextToFramePadding();
            TextTruncated(label, nullptr, ImGui::GetContentRegionAvail().x);
            ImGui::TableNextColumn();
            // Rows are identified by position, so after an erase the later rows take over the ids
            // and widget state of the rows before them.
            ImGui::PushID(static_cast<int>(i));
            bool removed = false;
            DrawTriggerRow(route, route.triggers[i], outputItems, removed);
            ImGui::PopID();
            if (removed) {
                // The erase shifts the vector and leaves the row's trigger reference dangling, so
                // the loop stops here.
                route.triggers.erase(route.triggers.begin() + static_cast<std::ptrdiff_t>(i));
                break; // the remaining rows wait for the next frame
            }
        }
        ImGui::EndTable();
        ImGui::PopStyleVar();
    }
    EndPanel();
}

// [SECTION] Processors and clock

void DrawClockLine(Route& route)
{
    // The snapshot can be null, or it can lack this route; both cases keep the default entry.
    const RouteUiSnapshotPtr snapshot = LoadRouteUiSnapshot();
    RouteEntryUiState entry; // a route that never ran: 500 ms, not measured
    if (snapshot)
        if (auto it = snapshot->find(route.uniqueId); it != snapshot->end())
            entry = it->second;
    const ClockInputLabel clock = GetClockInputLabel(route.clockInputPortId);
    // The internal tempo is read as an atomic with acquire ordering.
    const uint16_t internalBpm = GetRoutesDocument().internalClockBpm.load(std::memory_order_acquire);
    const std::string tempo =
        RouteTempoText(route.clockInputPortId, internalBpm, entry.tempoMeasured, entry.quarterNoteMs);
    NoteRouteIndicatorsShown(route.uniqueId, RouteIndicatorBeat);
    // The beat colour is worked out from the entry's last quarter-note start and the quarter-note
    // length.
    const ImVec4 beat = FlashColor(entry.quarterStartMs, entry.quarterNoteMs);
    CompactKnobButton("##clock_bpm", IconStopwatch, false, &beat);
    ItemTooltip(tempo.c_str());
    ProbeReport("##clock_bpm_text", tempo.c_str());
    ImGui::SameLine();
    // A flagged clock input is shown in the warning colour, both in the picker and in the line
    // text.
    const ImVec4 color = PaletteColor(clock.flagged ? ThemeColor_Warning : ThemeColor_Text);
    DrawClockInputPicker(route, ClockInputItems(), clock.text, color);
    ImGui::SameLine();
    ImGui::AlignTextToFramePadding();
    const std::string line = ClockLineText(route.clockInputPortId, internalBpm);
    ImGui::TextColored(color, "%s", line.c_str());
    ProbeReport("##clock_label", line.c_str());
}

// Queues a stop for a processor the route no longer holds; the task is built from the route as it
// is after the removal.
void StopRemovedProcessor(const Route& route, uint64_t processorId)
{
    MidiTask task;
    task.kind = MidiTaskKind::StopProcessor;
    task.route = route;
    task.processorId = processorId;
    // All-ones route filter and output port key, with fromInput set, as this stop task needs.
    task.routeFilter = ~uint64_t{0};
    task.fromInput = true;
    task.outputPortKey = ~uint64_t{0};
    GetMidiTaskQueue().TryPush(std::move(task));
}

void DrawProcessors(Route& route, RouteEditorUiState& ui, bool pluginMode)
{
    if (!SectionHeader("processors_section_header", IconProcessors, Tr("processor.section"), false))
        return;
    BeginPanel("ProcessorsTableChild");
    // The picker offers one kind, the arpeggiator, with the music glyph as its prefix.
    FilteredPopupItem arpeggiator = Item("processor.arpeggiator", 0);
    arpeggiator.prefix = IconMusic;
    DrawRouteProcessorsPicker(route, std::vector<FilteredPopupItem>{arpeggiator});
    if (!pluginMode) {
        ImGui::SameLine();
        DrawClockLine(route);
    }
    ImGui::Spacing();
    ImGui::Separator();
    ImGui::Spacing();
    if (route.processors.empty())
        Callout("routing.no_processors_available", false, 0.0f);
    if (BeginPropertyTable("RouteProcessors", ImGuiTableFlags_PadOuterX)) {
        const ImGuiStyle& style = ImGui::GetStyle();
        const ImVec4 inputColor = PaletteColor(ThemeColor_Success);
        const ImVec4 outputColor = PaletteColor(ThemeColor_Info);
        const std::vector<FilteredPopupItem> sources =
            ProcessorSourceItems(route, IconInput, ToArray(inputColor), IconOutput, ToArray(outputColor));
        const std::string label = MakeIconLabel(IconMusic, "processor.arpeggiator");
        for (size_t k = 0; k < route.processors.size(); ++k) {
            Processor& processor = route.processors[k];
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            ImGui::AlignTextToFramePadding();
            TextTruncated(label, nullptr, ImGui::GetContentRegionAvail().x);
            ImGui::TableNextColumn();
            // The id is the low 32 bits of the processor's unique id, so a row keeps its widget
            // state when the processor is moved.
            ImGui::PushID(static_cast<int>(static_cast<uint32_t>(processor.uniqueId)));
            ToggleKnob("##processor_active", &processor.active, true);
            ItemTooltip(Tr("processor.enable"));
            ImGui::SameLine();
            if (!pluginMode) {
                const float frameHeight = ImGui::GetFrameHeight();
                // The source box is 180/16 font sizes wide (180 at a 16-unit font), but never
                // wider than what remains after four buttons and their spacing, and never under 1.
                const float width = std::max(
                    1.0f, std::min(180.0f / 16.0f * ImGui::GetFontSize(),
                                   ImGui::GetContentRegionAvail().x - 4 * (frameHeight + style.ItemSpacing.x)));
                auto it = std::find_if(sources.begin(), sources.end(),
                                       [&](const FilteredPopupItem& s) { return s.id == processor.sourcePortId; });
                // A source id that is not among the items shows the translated missing text in the
                // warning colour, with no glyph.
                const bool missing = it == sources.end();
                const std::string text = missing ? std::string(Tr("ports.missing")) : it->label;
                // The glyph and its spacing are taken off the width before truncating. An example:
                // a 150-wide box, a 14-wide glyph, a 4 inner spacing and two frame paddings of 4
                // leave 124 for the text.
                const float prefixWidth =
                    missing ? 0.0f : ImGui::CalcTextSize(it->prefix.c_str()).x + style.ItemInnerSpacing.x;
                const std::string shown =
                    TruncateTextToWidth(text, std::max(0.0f, width - prefixWidth - 2 * style.FramePadding.x));
                const ImVec4 textColor = PaletteColor(missing ? ThemeColor_Warning : ThemeColor_Text);
                ImVec4 glyphColor = textColor;
                if (!missing && it->hasPrefixColor)
                    glyphColor = ImVec4(it->prefixColor[0], it->prefixColor[1], it->prefixColor[2], it->prefixColor[3]);
                // The picker row takes the available width: a child of width w bounds it.
                ImGui::BeginChild("##processor_source_box", ImVec2(width, frameHeight), false,
                                  ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoBackground);
                ProcessorSourcePopup(sources, shown, &textColor, missing ? nullptr : it->prefix.c_str(),
                                     missing ? nullptr : &glyphColor, &processor.sourcePortId);
                ImGui::EndChild();
            } else {
                ImGui::AlignTextToFramePadding();
                ImGui::TextColored(PaletteColor(ThemeColor_Success), "%s", IconInput);
                ItemTooltip(Tr("routing.vst_input_tooltip"));
                ImGui::SameLine();
                ImGui::TextUnformatted("VST Input");
                ProbeReport("##processor_vst_source", "VST Input");
            }
            ImGui::SameLine();
            // Up is disabled on the first row and down on the last, so no move leaves the list.
            ImGui::BeginDisabled(k == 0);
            const bool up = CompactKnobButton("##move_processor_up", IconMoveUp, false);
            ImGui::EndDisabled();
            ItemTooltip(Tr("processor.move_up"));
            ImGui::SameLine();
            ImGui::BeginDisabled(k + 1 == route.processors.size());
            const bool down = CompactKnobButton("##move_processor_down", IconMoveDown, false);
            ImGui::EndDisabled();
            ItemTooltip(Tr("processor.move_down"));
            ImGui::SameLine();
            // operator[] creates a hidden editor entry for each processor drawn here, which
            // DrawRouteProcessorEditors then finds.
            EditorWindowState& editor = ui.processorEditors[processor.uniqueId];
            if (CompactKnobButton("##edit_processor", IconProcessors, editor.editorVisible))
                editor.editorVisible = !editor.editorVisible;
            ItemTooltip(Tr("processor.edit"));
            ImGui::SameLine();
            const bool remove = CompactKnobButton("##remove_processor", IconRemove, false);
            ItemTooltip(Tr("processor.remove"));
            ImGui::PopID();
            if (remove) {
                // A stop task is queued only when RemoveRouteProcessor returns the removed
                // processor's id.
                if (const auto id = RemoveRouteProcessor(route, k))
                    StopRemovedProcessor(route, *id);
                // At k == 0 the unsigned index wraps to its maximum, and the loop's ++k brings it
                // back to 0, so this also works on the first row.
                --k; // the next processor takes this place in the same pass
                continue;
            }
            // A move is applied after the row is drawn, and up is checked against k > 0 once more.
            if (up && k > 0)
                MoveRouteProcessor(route, k, -1);
            else if (down)
                MoveRouteProcessor(route, k, +1);
        }
        ImGui::EndTable();
        ImGui::PopStyleVar();
    }
    EndPanel();
}

} // namespace

// [SECTION] DrawRouteConfigurationWindow

void DrawRouteConfigurationWindow(Route& route, std::string_view instanceId)
{
    // A non-empty instance id puts the window in plug-in mode, which hides the preset bar,
    // triggers, clock line, route switch, rename and voice splitting.
    const bool pluginMode = !instanceId.empty();
    RouteEditorUiState& ui = GetRouteUiState(route.uniqueId);
    const std::string suffix = std::to_string(route.uniqueId);
    // For route 42 the id part is "###route_config_42", so renaming the route keeps the window's
    // position and size.
    const std::string title =
        MakeIconLabel(IconRouting, "routing.route") + " (" + route.name + ")###route_config_" + suffix;
    SetNextWindowFirstUseSize(615.0f, 481.0f);
    // The window cannot be made smaller than 480 by 460.
    ImGui::SetNextWindowSizeConstraints(ImVec2(480, 460), ImVec2(FLT_MAX, FLT_MAX));
    SetNextWindowHome(WindowHome::Left, title.c_str());
    // The close button clears ui.configurationVisible.
    const bool open = ImGui::Begin(title.c_str(), &ui.configurationVisible);
    // The window's rectangle is reported before the open check, so it is reported even while the
    // window is collapsed.
    ProbeReportRect(("###route_config_" + suffix).c_str(), title.c_str(), ImGui::GetWindowPos(),
                    ImVec2(ImGui::GetWindowPos().x + ImGui::GetWindowSize().x,
                           ImGui::GetWindowPos().y + ImGui::GetWindowSize().y));
    if (!open) {
        ImGui::End();
        return;
    }
    // An empty instance id leaves Edit > Undo on the routes' history while the window has the
    // focus.
    FollowUndoContextWhileFocused(instanceId);
    WindowHelpIcon("window.route_configuration_help");
    if (!pluginMode) {
        DrawPresetBar(route, ui);
        ImGui::Spacing();
        ImGui::Separator();
        ImGui::Spacing();
    }
    // The window needs its toolbar, the first section's header and its first
    // two rows.
    const ImGuiStyle& style = ImGui::GetStyle();
    // An example: with a frame height of 20 and a cell padding of 2, a row is 24, and the two rows
    // add 48 below the toolbar line and the window padding.
    const float rowHeight = ImGui::GetFrameHeight() + 2 * style.CellPadding.y;
    SetCurrentWindowHomeMinimumBelow(HomeMinimumTop(),
                                     ImGui::GetFrameHeightWithSpacing() + style.WindowPadding.y + 2 * rowHeight);
    ImGui::BeginChild("RouteConfigurationContent", ImVec2(0, 0), false, ImGuiWindowFlags_NoBackground);
    DrawRouteSettings(route, ui, pluginMode, suffix);
    // Triggers are left out in plug-in mode.
    if (!pluginMode)
        DrawTriggers(route);
    DrawProcessors(route, ui, pluginMode);
    DrawRouteInputsOutputsSection(route, ui, pluginMode);
    ImGui::EndChild();
    ImGui::End();
}
