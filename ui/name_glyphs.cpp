/*
 * Once a frame, hands the text of every name a window may show to NoteTextGlyphs so the font atlas
 * can learn any character it lacks. It covers routes and the document group, ports, the preset
 * library's entry lists and name lists, recent route presets, the remembered routes rows, the
 * preset name being typed and remote-control mappings.
 */
#include "ui/name_glyphs.h"

#include "engine/remote_control.h"
#include "model/editor_state.h"
#include "model/port.h"
#include "model/preset_library.h"
#include "model/routes_document.h"
#include "ui/main_window_state.h"
#include "ui/theme.h"

namespace {

void NoteEntries(const std::vector<PresetEntry>& entries)
{
    for (const PresetEntry& entry : entries) {
        // Each entry shows its group as well as its name, so both are noted.
        NoteTextGlyphs(entry.name);
        NoteTextGlyphs(entry.metadata.group);
    }
}

void NoteNames(const std::vector<std::string>& names)
{
    for (const std::string& name : names)
        NoteTextGlyphs(name);
}

} // namespace

// Every source of a name a window may show this frame; a name that is all
// ASCII costs one pass over its bytes.
void NoteShownNameGlyphs()
{
    const RoutesDocument& document = GetRoutesDocument();
    for (const Route& route : document.routes)
        NoteTextGlyphs(route.name);
    NoteTextGlyphs(document.metadata.group);
    for (const Port& port : MasterPortList) {
        NoteTextGlyphs(port.endpointName);
        NoteTextGlyphs(port.name);
        NoteTextGlyphs(port.customName);
    }
    const PresetLibrary& library = GetPresetLibrary();
    NoteEntries(library.routesPresetEntries);
    NoteEntries(library.routePresetEntries);
    NoteEntries(library.modifiersPresetEntries);
    NoteNames(library.arpeggiatorPresetNames);
    NoteNames(library.startupPresetNames);
    NoteNames(library.remoteControlPresetNames);
    NoteNames(GetEditorState().recentRoutePresets);
    NoteEntries(MainWindow().previousRoutesRows);
    // The name buffer is noted too, so a character typed into it this frame can show.
    NoteTextGlyphs(MainWindow().routesPresetNameBuffer);
    for (const RemoteControlMapping& mapping : GetRemoteControlConfig().mappings)
        NoteTextGlyphs(mapping.presetName);
}
