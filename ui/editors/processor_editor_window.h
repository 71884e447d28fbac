#pragma once
// The editor window of one arpeggiator of a route: the preset bar, then the
// filtering, controls, scale mode and steps sections. It edits the
// processor's settings in place; the main window driver's routes hash
// publishes the change. UI thread only.
#include <string>
#include <string_view>

#include "model/processor.h"
#include "model/route.h"

// The window's title: its icon, two spaces, the translated
// "processor.arpeggiator", " (", the route's name, ")###processor_editor_"
// and the window key.
std::string ProcessorEditorTitle(std::string_view routeName, std::string_view windowKey);

// windowKey names the window (ProcessorEditorWindowKey for a route's own);
// visible is the window's flag (its close button clears it). allowGlobalScale
// is false for plug-in instance editors, which clears the settings' use of
// the global scale. While the window has the focus, Edit > Undo works on
// undoContext's history (empty: the routes; a plug-in instance id: its own).
void DrawProcessorEditorWindow(const Route& route, Processor& processor, std::string_view windowKey, bool* visible,
                               bool allowGlobalScale, std::string_view undoContext = {});

// The editor windows of the route's processors whose editors are shown (the
// route's editor state says which), in the route's processor order.
void DrawRouteProcessorEditors(Route& route);
