#pragma once
// The route configuration's seven choices made in filtered popups whose
// header is a frame-high knob button: adding an input or an output, the
// clock input, adding a processor, a trigger's output and message, and the
// voice splitting scheme. The caller builds the items each frame; a choice
// takes effect on the frame its row is clicked. UI thread only.
#include <imgui.h>

#include <span>
#include <string_view>

#include "model/filtered_popup_item.h"
#include "model/route.h"

// The foot of every input or output picker: only ports in use are offered
// (or none is in use at all), with a link that opens MIDI Ports.
void DrawPortsHintRow(bool isInput);
// Appends the chosen port to the route's inputs.
void DrawAddInputPicker(Route& route, std::span<const FilteredPopupItem> items);
// Appends the chosen port to the outputs with the first free voice index.
void DrawAddOutputPicker(Route& route, std::span<const FilteredPopupItem> items);
// The clock source; the glyph is drawn in glyphColor (Text, or Warning when
// the current clock port is flagged).
void DrawClockInputPicker(Route& route, std::span<const FilteredPopupItem> items, std::string_view currentText,
                          const ImVec4& glyphColor);
// Every row adds an arpeggiator bound to the first input, else output.
void DrawRouteProcessorsPicker(Route& route, std::span<const FilteredPopupItem> items);
// The face shows the output's number (or the "all" text, or "?").
void DrawTriggerOutputPicker(RouteTrigger& trigger, std::span<const FilteredPopupItem> items,
                             std::string_view currentText, const char* faceText);
// The face shows "N", "CC" or "PC".
void DrawTriggerMessagePicker(RouteTrigger& trigger, std::span<const FilteredPopupItem> items,
                              std::string_view currentText, const char* faceText);
// The tooltip never names the current scheme; the window shows it beside.
void DrawVoiceSplittingPicker(Route& route, std::span<const FilteredPopupItem> items, std::string_view currentText);
