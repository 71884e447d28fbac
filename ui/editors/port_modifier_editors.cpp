/*
 * Opens modifier editor windows for the ports of a route. For each input and output port whose
 * editor or preview window is shown, it builds a title from the localised direction and the port's
 * name and passes the port's modifier list to DrawModifierEditorWindow, with source 0 for inputs
 * and 2 for outputs.
 */
#include "ui/editors/port_modifier_editors.h"

#include "core/localisation.h"
#include "model/port.h"
#include "ui/editors/modifier_editor_window.h"

std::string DirectionTextWithoutFullStop(std::string_view label)
{
    std::string text(label);
    constexpr std::string_view kIdeographicStop = "\xE3\x80\x82"; // U+3002
    // Strips one trailing stop, the ideographic one checked first, else an ASCII period: "Input."
    // becomes "Input", and empty text stays empty.
    if (text.size() >= kIdeographicStop.size() &&
        text.compare(text.size() - kIdeographicStop.size(), kIdeographicStop.size(), kIdeographicStop) == 0)
        text.resize(text.size() - kIdeographicStop.size());
    else if (!text.empty() && text.back() == '.')
        text.pop_back();
    return text;
}

void DrawPortModifierEditors(Route& route, const std::vector<uint64_t>& ports, PortModifierMap& modifierMap,
                             EditorWindowStateMap& editorStates, int previewSource,
                             std::string_view directionLabelKey, std::string_view idPrefix)
{
    const std::string direction = DirectionTextWithoutFullStop(Tr(std::string(directionLabelKey).c_str()));
    for (const uint64_t key : ports) {
        const auto state = editorStates.find(key);
        // Ports without a state entry, or with both windows hidden, draw nothing and get no list.
        if (state == editorStates.end() || (!state->second.editorVisible && !state->second.modifierPreviewVisible))
            continue;
        const Port* port = FindPort(key);
        const std::string portName = port ? GetPortDisplayName(*port) : std::string(Tr("ports.missing"));
        const std::string portTitle = direction + ": " + portName;
        // The suffix joins prefix, route id and port key, e.g. input_modifiers_7_42, so windows
        // for the same port under different routes stay distinct.
        const std::string suffix =
            std::string(idPrefix) + "_" + std::to_string(route.uniqueId) + "_" + std::to_string(key);
        std::vector<Modifier>& list = modifierMap[key]; // opening a port's editor gives it a chain
        DrawModifierEditorWindow(route, suffix, &list, &state->second, portTitle, {}, true, previewSource, key);
    }
}

void DrawRoutePortModifierEditors(Route& route)
{
    RouteEditorUiState& state = GetRouteUiState(route.uniqueId);
    DrawPortModifierEditors(route, route.inputs, route.inputModifiers, state.inputModifierEditors, 0,
                            "ports.direction_input", "input_modifiers");
    DrawPortModifierEditors(route, route.outputs, route.outputModifiers, state.outputModifierEditors, 2,
                            "ports.direction_output", "output_modifiers");
}
