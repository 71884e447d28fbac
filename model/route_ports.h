#pragma once
// The route configuration's edits of a route's ports and processors, and the
// picker lists it offers, apart from drawing. UI thread (they read the master
// port list and edit the route in place).
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/filtered_popup_item.h"
#include "model/route.h"

// Appends the port to inputs.
void AddRouteInput(Route& route, uint64_t key);
// Appends the port to outputs and gives it an explicit voice index: the
// smallest one from 1 that no other output uses (one always is free).
void AddRouteOutput(Route& route, uint64_t key);

// Erases the first occurrence of the key from inputs or outputs (an output
// also loses its voice index entry). Muting, port modifiers, triggers and
// processors that name it are left alone. False when the key is not there.
bool RemoveRoutePort(Route& route, uint64_t key, bool isInput);

// Puts newKey at the key's place in inputs or outputs; an output's voice
// index moves with it (explicit or positional, stored explicitly). Nothing
// changes when newKey equals the key or the key is not in the list.
bool ReplaceRoutePort(Route& route, uint64_t key, uint64_t newKey, bool isInput);

// A click on a path node: erases the key's first occurrence from the side's
// muted list when there, appends it otherwise.
void ToggleMutedRoutePort(Route& route, uint64_t key, bool isInput);

// The source a new processor takes: the first input, else the first output,
// else none (-1).
uint64_t NewProcessorSource(const Route& route);
// Appends an active arpeggiator with a new id and default settings.
Processor& AddRouteProcessor(Route& route);
// Erases processors[index]; its id, or nothing for an index past the list.
std::optional<uint64_t> RemoveRouteProcessor(Route& route, size_t index);
// Swaps processors[index] with the one before (-1) or after (+1).
bool MoveRouteProcessor(Route& route, size_t index, int direction);

// How a port row names its port.
enum class RoutePortLook {
    Missing,          // not in the port list: "ports.missing", Warning
    Usable,           // available and enabled: its name, Text
    UsableModified,   // the same with a non-empty modifier list: Success
    Unusable,         // unavailable or disabled: its name, Warning
};
RoutePortLook GetRoutePortLook(const Route& route, uint64_t key, bool isInput);
// The row's text: the port's display name, or Tr("ports.missing").
std::string RoutePortLabel(uint64_t key);

// Picker items (label = display name, id = port key, in port-list order).
// Usable ports of the side's direction not yet in the side's list.
std::vector<FilteredPopupItem> AddRoutePortItems(const Route& route, bool isInput);
// Whether any port of the side's direction is usable (available and in use),
// whether or not the route has it already.
bool AnyPortInUse(bool isInput);
// The row's own port (whatever its state) and every usable free port of the
// side's direction.
std::vector<FilteredPopupItem> ReplaceRoutePortItems(const Route& route, uint64_t key, bool isInput);
// Tr("routing.internal_clock") (-1), then every usable source port.
std::vector<FilteredPopupItem> ClockInputItems();
// Tr("trigger.output.all") (-1), then the route's outputs that are usable
// destinations (direction exactly 2), in the route's order.
std::vector<FilteredPopupItem> TriggerOutputItems(const Route& route);
// Tr("common.none") (-1), then the route's inputs and outputs with their
// glyphs and colours (missing ports as "ports.missing").
std::vector<FilteredPopupItem> ProcessorSourceItems(const Route& route, const std::string& inputGlyph,
                                                    const std::array<float, 4>& inputColor,
                                                    const std::string& outputGlyph,
                                                    const std::array<float, 4>& outputColor);

// The clock line's text and whether it is flagged (Warning colour).
struct ClockInputLabel {
    std::string text;
    bool flagged = false;
};
ClockInputLabel GetClockInputLabel(uint64_t clockInputPortId);
// The text beside the clock picker: the internal clock with its tempo
// ("Internal clock, 120 bpm"), else the clock port's label.
std::string ClockLineText(uint64_t clockInputPortId, uint16_t internalClockBpm);

// The tempo the clock line shows: the internal clock's tempo (20..300) or a
// measured external one, "{} bpm."; "-- bpm." when there is none.
std::string RouteTempoText(uint64_t clockInputPortId, uint16_t internalClockBpm, bool tempoMeasured,
                           uint64_t quarterNoteMs);
// 60000 / quarterNoteMs rounded half up, within 1..999 (0 ms gives 999).
int MeasuredTempoBpm(uint64_t quarterNoteMs);

// A trigger's output as its picker shows it: the face text ("all" text,
// 1-based position among the trigger output port items, or "?") and the
// current label ("all" text, the port's label or "ports.missing").
struct TriggerOutputText {
    std::string face;
    std::string label;
};
TriggerOutputText GetTriggerOutputText(const std::vector<FilteredPopupItem>& triggerOutputItems,
                                       uint64_t outputPortId);
