#pragma once
// One row per port of a route in its configuration window: a picker that
// replaces the port, the button opening the port's modifier editor, a remove
// button and, for outputs of a voice-splitting route, the voice index knob.
// Input rows read remove, modifiers, port (towards the path diagram); output
// rows port, voice index, modifiers, remove. UI thread only.
#include <cstdint>

#include "model/editor_state.h"
#include "model/route.h"

struct RoutePortRowContext {
    Route& route;
    RouteEditorUiState& uiState;
    float replaceHeaderWidth = 0.0f; // added to the picker's own width: its narrowest
    // The room kept free right of an input's picker (for the path diagram)
    // and right of an output's (for its buttons); the picker takes the rest.
    float inputReserve = 0.0f;
    float outputReserve = 0.0f;
};

// False when the row's remove button took the port out of the route.
bool DrawRoutePortRow(RoutePortRowContext& context, uint64_t key, bool isInput);
// The port picker of a row; choosing another port puts it in this one's place.
void DrawReplacePortPopup(RoutePortRowContext& context, uint64_t key, bool isInput);
// Toggles the port's modifier editor; accent glyph while an active modifier
// is in the port's list.
void DrawEditPortModifiersButton(RoutePortRowContext& context, uint64_t key, bool isInput);
