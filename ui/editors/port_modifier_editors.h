#pragma once
// The modifier editor windows of one direction of a route's ports: one window
// per port whose chain editor or preview is open. UI thread only.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/editor_state.h"
#include "model/route.h"

// The main window driver calls it for the inputs (source 0,
// "ports.direction_input", "input_modifiers") and then for the outputs
// (source 2, "ports.direction_output", "output_modifiers").
void DrawPortModifierEditors(Route& route, const std::vector<uint64_t>& ports, PortModifierMap& modifierMap,
                             EditorWindowStateMap& editorStates, int previewSource,
                             std::string_view directionLabelKey, std::string_view idPrefix);

// The translated direction label without one trailing full stop ("." or U+3002).
std::string DirectionTextWithoutFullStop(std::string_view label);

// Both directions of a route, inputs first.
void DrawRoutePortModifierEditors(Route& route);
