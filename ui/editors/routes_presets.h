#pragma once
// Routes presets, the whole routes document as "<name>.routes.json": the
// routing window's load popup and save popup, the save-routes dialog, and the
// lists inside the File menu's Open and Open Recent dialogs. They share the
// name buffer MainWindow().routesPresetNameBuffer and the routes document's
// metadata, so a name or colour chosen in one shows in the others. UI thread.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "model/preset_metadata.h"

// Loads routes preset `name` as the routes playing (LoadRoutesFile); when it
// loaded, the save form takes its name and look, so that a Save writes the
// routes back to that preset and no other. A failed load changes neither.
// Every way of loading a routes preset goes through here: the lists, the
// popup, a remote Program Change and the start-up preset.
bool LoadRoutesPresetAsCurrent(const std::string& name);

// The routing window's load popup (id scope "route_presets"): rescans on
// opening (clearing PresetForms().routingWindowPresetsNeedRefresh); choosing
// a preset loads it (LoadRoutesFile) and takes its name and metadata into
// the save form, even when its file has gone since the list was built.
void DrawRoutesPresetPopup(const char* tooltipKey, const char* emptyKey, std::string_view caption,
                           std::string_view selectedName);

// The modal save-routes dialog the main window driver opens under
// popupTitle: the save form; Save writes the routes file (the document then
// counts as saved), asks for a rescan and clears saveRoutesDialogRequested.
void DrawSaveRoutesDialog(const char* popupTitle, const char* saveTooltipKey);

// The routing window's save popup (opened by the routing window under
// popupName in its id scope): the same form with its own group buffer; Save
// also sets PresetForms().routingWindowPresetsNeedRefresh.
void DrawSaveRoutesPopup(const char* popupName, const char* saveTooltipKey);

// Inside the Open dialog: a filter and the grouped list of every routes
// preset (GetPresetLibrary().routesPresetEntries).
void DrawLoadRoutesPresetList();
// Inside the Open Recent dialog: the same over MainWindow().previousRoutesRows.
void DrawPreviousRoutesPresetList();

// What the lists show for a filter: the entries whose name or stored group
// contains it (ASCII letters without regard to case), each with the group
// title drawn before it (empty when it continues the shown group above; an
// default group, stored as "Default" or empty, is titled by its translated
// name).
struct PresetListRow {
    size_t index = 0;
    std::string title;
};
std::vector<PresetListRow> LayoutPresetListRows(const std::vector<PresetEntry>& entries, std::string_view filter);
