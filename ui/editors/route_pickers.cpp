/*
 * Draws the route configuration's pickers. Each one is a frame-high knob button with a tooltip;
 * clicking it empties the picker's filter and opens its filtered popup list, whose choose callback
 * writes the clicked row into the route or trigger. Six pickers go through DrawRoutePicker, which
 * pushes the picker's ID scope so that the shared popup name stays distinct for each picker. The
 * clock picker draws its own button so it can tint the glyph. Each picker function keeps one
 * static filter buffer, shared by every route or trigger it is drawn for.
 */
#include "ui/editors/route_pickers.h"

#include <functional>
#include <string>

#include "core/localisation.h"
#include "model/route_ports.h"
#include "ui/filtered_popup.h"
#include "ui/icons.h"
#include "ui/imgui_compat.h"
#include "ui/knob.h"
#include "ui/tools/midi_ports_window.h"

namespace {

// Opening a picker empties its filter.
void OpenPickerPopup(char* filter)
{
    // Because the buffer is static, clearing it here makes every opening start with the full list
    // instead of the text typed the last time.
    filter[0] = '\0';
    // Every picker uses this same popup name; the ID scope pushed before the call is what keeps
    // one picker's popup apart from another's.
    ImGui::OpenPopup("##filtered_popup");
}

// One picker: its id scope, header look and texts.
struct RoutePicker {
    const char* idScope;
    const char* glyph;         // the face
    const char* captionKey;    // null: no caption, only the glyph
    // labelKey always ends the tooltip, and emptyKey is handed to the popup list.
    const char* labelKey;
    const char* emptyKey;
    bool tooltipShowsCurrent;  // "%.*s\n%s" of the current text and the label
};

// The choose and footer callbacks run inside FilteredPopupList during this call, so lambdas that
// capture references to the caller's route or trigger remain valid.
void DrawRoutePicker(const RoutePicker& picker, char* filter, std::span<const FilteredPopupItem> items,
                     std::string_view currentText, const std::function<void(const FilteredPopupItem&)>& choose,
                     const std::function<void()>& footer = {})
{
    ImGui::PushID(picker.idScope);
    const std::string caption = picker.captionKey ? Tr(picker.captionKey) : "";
    // The "##" prefix hides the id text, so the knob shows only its glyph and caption.
    const std::string id = std::string("##") + picker.idScope;
    const bool clicked =
        KnobButtonWithCaption(id.c_str(), caption, picker.glyph, ImGui::GetFrameHeight(), 0.0f, false, nullptr);
    std::string tooltip;
    // For example, a trigger output picker with current text "3" gets the tooltip "3", a newline
    // and the label; with empty current text it shows only the label.
    if (picker.tooltipShowsCurrent && !currentText.empty()) {
        tooltip.assign(currentText);
        tooltip += "\n";
    }
    tooltip += Tr(picker.labelKey);
    ItemTooltip(tooltip.c_str());
    if (clicked)
        OpenPickerPopup(filter);
    // The list is drawn after the button inside the same ID scope, so it matches the popup opened
    // by OpenPickerPopup.
    FilteredPopupList(items, filter, picker.emptyKey, currentText, choose, footer);
    ImGui::PopID();
}

} // namespace

void DrawPortsHintRow(bool isInput)
{
    const char* hint = AnyPortInUse(isInput) ? "routing.ports_hint" : "routing.no_ports_in_use_hint";
    if (FilteredPopupHintRow(Tr(hint), Tr("routing.open_midi_ports")))
        ShowMidiPortsWindow();
}

void DrawAddInputPicker(Route& route, std::span<const FilteredPopupItem> items)
{
    // There is one buffer per picker kind, shared by all routes; it is safe to share because each
    // opening clears it.
    static char filter[kFilterBufferSize] = "";
    DrawRoutePicker({"add_input", IconAdd, nullptr, "routing.add_input", "routing.no_inputs_available", false}, filter,
                    items, {}, [&](const FilteredPopupItem& item) { AddRouteInput(route, item.id); },
                    [] { DrawPortsHintRow(true); });
}

void DrawAddOutputPicker(Route& route, std::span<const FilteredPopupItem> items)
{
    static char filter[kFilterBufferSize] = "";
    DrawRoutePicker({"add_output", IconAdd, nullptr, "routing.add_output", "routing.no_outputs_available", false},
                    filter, items, {}, [&](const FilteredPopupItem& item) { AddRouteOutput(route, item.id); },
                    [] { DrawPortsHintRow(false); });
}

void DrawClockInputPicker(Route& route, std::span<const FilteredPopupItem> items, std::string_view currentText,
                          const ImVec4& glyphColor)
{
    static char filter[kFilterBufferSize] = "";
    // The colour is pushed only around the button, so the tooltip and the list keep the normal
    // text colour.
    ImGui::PushStyleColor(ImGuiCol_Text, glyphColor);
    ImGui::PushID("clock_input");
    const bool clicked =
        KnobButtonWithCaption("##clock_input", "", IconClock, ImGui::GetFrameHeight(), 0.0f, false, nullptr);
    ImGui::PopStyleColor();
    ItemTooltip(Tr("routing.select_clock_input"));
    if (clicked)
        OpenPickerPopup(filter);
    FilteredPopupList(items, filter, "routing.no_inputs_available", currentText,
                      [&](const FilteredPopupItem& item) { route.clockInputPortId = item.id; });
    ImGui::PopID();
}

void DrawRouteProcessorsPicker(Route& route, std::span<const FilteredPopupItem> items)
{
    static char filter[kFilterBufferSize] = "";
    // The chosen row's id is never read, so any row leads to the same AddRouteProcessor call.
    DrawRoutePicker({"route_processors", IconAdd, nullptr, "processor.add", "processor.none", false}, filter, items,
                    {}, [&](const FilteredPopupItem&) { AddRouteProcessor(route); });
}

void DrawTriggerOutputPicker(RouteTrigger& trigger, std::span<const FilteredPopupItem> items,
                             std::string_view currentText, const char* faceText)
{
    // Every trigger shares this one buffer, which is cleared when any trigger's picker opens.
    static char filter[kFilterBufferSize] = "";
    DrawRoutePicker({"trigger_output", faceText, "trigger.output.short", "trigger.output",
                     "routing.no_outputs_available", true},
                    filter, items, currentText, [&](const FilteredPopupItem& item) { trigger.outputPortId = item.id; });
}

void DrawTriggerMessagePicker(RouteTrigger& trigger, std::span<const FilteredPopupItem> items,
                              std::string_view currentText, const char* faceText)
{
    static char filter[kFilterBufferSize] = "";
    DrawRoutePicker({"trigger_message", faceText, "trigger.message", "trigger.message", "common.no_matches", true},
                    filter, items, currentText, [&](const FilteredPopupItem& item) {
                        // Row ids must carry TriggerMessage values, because the id is cast
                        // straight to the enum.
                        trigger.message = static_cast<TriggerMessage>(item.id);
                    });
}

void DrawVoiceSplittingPicker(Route& route, std::span<const FilteredPopupItem> items, std::string_view currentText)
{
    static char filter[kFilterBufferSize] = "";
    DrawRoutePicker({"voice_splitting", IconVoiceSplitting, nullptr, "routing.voice_splitting_help",
                     "common.no_matches", false},
                    filter, items, currentText, [&](const FilteredPopupItem& item) {
                        // Row ids are cast straight to VoiceSplittingMode, so the items must be
                        // built from that enum's values.
                        route.voiceSplitting = static_cast<VoiceSplittingMode>(item.id);
                    });
}
