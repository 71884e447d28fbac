/*
 * Draws one port row of a route's configuration window and the row's parts. DrawRoutePortRow lays
 * out remove, modifier and replace widgets in an order that differs for inputs and outputs. It
 * returns false once the port has been removed, so the caller can stop using the key. The replace
 * picker colours the port's name by its look and sizes itself from the context's reserves. The
 * modifier button toggles an EditorWindowState held per key in the UI state. Every input row
 * shares one replace filter, and every output row shares the other.
 */
#include "ui/editors/route_port_rows.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "core/localisation.h"
#include "model/int_format.h"
#include "model/port.h"
#include "model/route_ports.h"
#include "ui/filtered_popup.h"
#include "ui/editors/route_pickers.h"
#include "ui/icons.h"
#include "ui/imgui_compat.h"
#include "ui/knob.h"
#include "ui/theme.h"
#include "ui/ui_probe.h"

namespace {

// These file-wide buffers are shared by all input rows and by all output rows, so only one row of
// each side filters at a time.
char g_inputReplaceFilter[kFilterBufferSize] = "";
char g_outputReplaceFilter[kFilterBufferSize] = "";

bool RemovePortButton(bool isInput)
{
    const bool clicked = CompactKnobButton("##remove_port", IconRemove, false);
    ItemTooltip(Tr(isInput ? "routing.remove_input" : "routing.remove_output"));
    return clicked;
}

// Shows the output's voice index and writes a changed value into outputVoiceIndices, keyed by the
// port.
void VoiceIndexKnob(Route& route, uint64_t key)
{
    const auto position = std::find(route.outputs.begin(), route.outputs.end(), key);
    // The default is the port's 1-based position among the outputs. For example, the third output
    // defaults to 3, and a key that is not in the list defaults to 1.
    const int defaultValue =
        position == route.outputs.end() ? 1 : static_cast<int>(position - route.outputs.begin()) + 1;
    int value = GetOutputVoiceIndex(route, key);
    const char* format = CheckedIntPrintfFormat(Tr("routing.output_voice_index_format"));
    char text[128] = "";
    std::snprintf(text, sizeof text, format, value);
    // "###" keeps the widget id fixed while the visible text changes with the value, so going from
    // 2 to 3 does not make a new knob.
    const std::string label = std::string(text) + "###output_voice_index";
    // With one output the range is 1..1 and there is nothing to choose, so the knob stays
    // disabled, as it does for an unknown port.
    const bool enabled = FindPort(key) != nullptr && route.outputs.size() >= 2;
    ImGui::BeginDisabled(!enabled);
    if (KnobInt(label.c_str(), &value, 1, static_cast<int>(route.outputs.size()), format, KnobSize_Compact,
                defaultValue, true))
        route.outputVoiceIndices[key] = static_cast<uint8_t>(std::clamp(value, 1, 255));
    ImGui::EndDisabled();
    ItemTooltip(Tr("routing.output_voice_index"));
}

} // namespace

void DrawEditPortModifiersButton(RoutePortRowContext& context, uint64_t key, bool isInput)
{
    // operator[] creates a default state the first time a key is seen, so every drawn port has an
    // entry.
    EditorWindowState& state =
        (isInput ? context.uiState.inputModifierEditors : context.uiState.outputModifierEditors)[key];
    const PortModifierMap& map = isInput ? context.route.inputModifiers : context.route.outputModifiers;
    bool lit = false;
    if (auto it = map.find(key); it != map.end())
        lit = std::any_of(it->second.begin(), it->second.end(), [](const Modifier& m) { return m.active; });
    const ImVec4 accent = PaletteColor(ThemeColor_Accent);
    if (CompactKnobButton("##edit_port_modifiers", IconSliders, state.editorVisible, lit ? &accent : nullptr))
        state.editorVisible = !state.editorVisible;
    // Reports "lit", or an empty string, over the button's rectangle so tests can read the
    // highlight.
    ProbeReportRect("##edit_port_modifiers/lit", lit ? "lit" : "", ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
    ItemTooltip(Tr("routing.edit_port_modifiers"));
}

void DrawReplacePortPopup(RoutePortRowContext& context, uint64_t key, bool isInput)
{
    Route& route = context.route;
    const RoutePortLook look = GetRoutePortLook(route, key, isInput);
    const std::string current = RoutePortLabel(key);
    ImVec4 textColor = PaletteColor(ThemeColor_Text);
    // Missing and unusable ports show their name in the warning colour, modified ports in the
    // success colour, and all others in plain text.
    if (look == RoutePortLook::Missing || look == RoutePortLook::Unusable)
        textColor = PaletteColor(ThemeColor_Warning);
    else if (look == RoutePortLook::UsableModified)
        textColor = PaletteColor(ThemeColor_Success);
    const ImVec4 glyphColor = PaletteColor(isInput ? ThemeColor_Success : ThemeColor_Info);
    const std::vector<FilteredPopupItem> items = ReplaceRoutePortItems(route, key, isInput);

    FilteredPopupHeader header;
    header.kind = FilteredPopupHeader::PickerRowHeader;
    header.glyph = isInput ? IconInput : IconOutput;
    // Names get all the width the cell has; the narrowest picker still shows
    // the glyph, a few letters and the chevron.
    const float reserve = isInput ? context.inputReserve : context.outputReserve;
    // For example, with 400 available, a reserve of 120 and a narrowest width of 60, the header is
    // 280 wide; with only 150 available, the width falls back to 60.
    header.width = std::max(CalcComboButtonWidth() + context.replaceHeaderWidth,
                            ImGui::GetContentRegionAvail().x - reserve);
    // These point to locals, which is fine because FilteredPopup uses them only within this call.
    header.textColor = &textColor;
    header.glyphColor = &glyphColor;
    FilteredPopup(isInput ? "replace_input" : "replace_output",
                  isInput ? "routing.replace_input" : "routing.replace_output", header, items,
                  isInput ? g_inputReplaceFilter : g_outputReplaceFilter,
                  isInput ? "routing.no_inputs_available" : "routing.no_outputs_available", current,
                  [&](const FilteredPopupItem& item) { ReplaceRoutePort(route, key, item.id, isInput); },
                  [isInput] { DrawPortsHintRow(isInput); });
    // The look, for tests: which colour the name took.
    static const char* const kLooks[] = {"missing", "usable", "modified", "unusable"};
    // The array is indexed by the enum value, so its order must follow RoutePortLook's declaration
    // order.
    ProbeReportRect("##route_port_look", kLooks[static_cast<int>(look)], ImGui::GetItemRectMin(),
                    ImGui::GetItemRectMax());
}

bool DrawRoutePortRow(RoutePortRowContext& context, uint64_t key, bool isInput)
{
    Route& route = context.route;
    // Scopes the row's widgets by the key, so the fixed ids such as "##remove_port" differ from
    // row to row.
    ImGui::PushID(static_cast<int>(static_cast<uint32_t>(key)));
    bool kept = true;
    if (isInput) {
        // A removed input skips the rest of its row, so no further widget touches the port that is
        // gone.
        if (RemovePortButton(true)) {
            RemoveRoutePort(route, key, true);
            kept = false;
        } else {
            ImGui::SameLine();
            DrawEditPortModifiersButton(context, key, true);
            ImGui::SameLine();
            DrawReplacePortPopup(context, key, true);
        }
    } else {
        DrawReplacePortPopup(context, key, false);
        // The voice index only matters when the route splits voices, so the knob is left out while
        // splitting is Off.
        if (route.voiceSplitting != VoiceSplittingMode::Off) {
            ImGui::SameLine();
            VoiceIndexKnob(route, key);
        }
        ImGui::SameLine();
        DrawEditPortModifiersButton(context, key, false);
        ImGui::SameLine();
        // The remove button comes last on output rows, so the port is taken out only after its
        // other widgets were drawn this frame.
        if (RemovePortButton(false)) {
            RemoveRoutePort(route, key, false);
            kept = false;
        }
    }
    ImGui::PopID();
    return kept;
}
