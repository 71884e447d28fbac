#pragma once
// The modifier editor: one window per edited modifier list (a route's own
// chain, one port's chain within a route, a plug-in instance's chain) with a
// toolbar, one collapsible block per modifier and, after it, the preview
// window of the same list. It edits the list in place; the main window driver
// publishes the change. UI thread only.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/editor_state.h"
#include "model/route.h"

// modifiers null: the route's own list; visibility null: the route's editor
// and preview flags. previewSource: 0 an input port's list, 1 the route's
// own, 2 an output port's list; previewPortKey the port (~0 for the route).
void DrawModifierEditorWindow(Route& route, std::string_view idSuffix, std::vector<Modifier>* modifiers,
                              EditorWindowState* visibility, std::string_view portTitle,
                              std::string_view undoContext, bool allowGlobalScale, int previewSource,
                              uint64_t previewPortKey);

// "window.modifier_editor (route name[ - port title])###modifier_editor_<suffix>";
// an empty suffix is the route's unique id.
std::string ModifierEditorWindowTitle(const Route& route, std::string_view idSuffix, std::string_view portTitle);

// The main window driver's call for a route's own chain, while its editor or
// preview is shown.
void DrawRouteModifierEditor(Route& route);
