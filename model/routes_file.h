#pragma once
// Routes files ("<name>.routes.json" in the presets folder: the whole routes
// document), the list of recently loaded routes presets kept in editor.json,
// and the model side of the "menu.new_routes" and "menu.open_recent" actions.
//
// A load or save never loses what the musician has: a load reads into
// temporaries and changes nothing unless the whole file was read; a save
// reaches the disk through a temporary file and a rename before the document
// counts as saved. Every failure is logged as an ERROR naming the file.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/preset_metadata.h"
#include "model/route.h"
#include "model/routes_document.h"

// The routes file's text for the document: keys sorted, two-space indent,
// no final line feed.
std::string RoutesFileText(const RoutesDocument& document);

// What a routes file holds once read, before anything is applied.
struct RoutesFileContent {
    std::vector<Route> routes;
    std::optional<uint16_t> internalClockBpm;   // 20..300; unset when the tempo is locked
    std::optional<uint16_t> globalScaleMask;    // low 12 bits; unset when absent, not an integer, or locked
};

// Parses and reads a routes file's text (legacy keys renamed, modifier
// numbers made unique). False with `error` set when any part cannot be read.
bool ReadRoutesFileText(std::string_view text, bool tempoLocked, bool scaleLocked, RoutesFileContent& content,
                        std::string& error);

// Writes the document to "<name>.routes.json", marks it saved and puts the
// name first in the recent list; false (the document staying dirty) when the
// name is not bare or the file did not reach the disk.
bool SaveRoutesFile(const std::string& name);

// Reads "<name>.routes.json" into `content` (the tempo and scale mask left
// unset when locked); false, with an ERROR naming the file, when the name is
// not bare or any part cannot be read. Nothing is applied.
bool ReadRoutesPreset(const std::string& name, RoutesFileContent& content);

// Replaces the document's routes (and the tempo and scale mask where the file
// set them) and marks the document saved. Publishing is the caller's.
void ApplyRoutesFileContent(RoutesFileContent&& content);

// After a load or a save: prunes the recent list and, when the file exists,
// moves the name to its front and saves editor.json.
void PutFirstInRecentRoutesPresets(const std::string& name);

// A bare name whose routes file is a regular file.
bool RoutesPresetExists(const std::string& name);

// The routes preset start-up loads for the chosen one: that one when it is
// there; when it has gone (or was never saved, as "Default" on a first
// start), the most recently used preset that is there, which a musician
// expects back rather than none at all; empty for none. Nothing is read but
// the files' existence.
std::string StartupRoutesPresetToLoad(const std::string& chosen, const std::vector<std::string>& recent);

// Keeps the first copy of each recent name whose file exists; saves
// editor.json when `save` is set and the list changed.
void PruneRecentRoutesPresets(bool save);

// One entry per recent name, in list order, with its file's metadata.
std::vector<PresetEntry> ReadRecentRoutesPresets();

// "menu.new_routes": drops every route; nothing else changes.
void NewRoutes();

// "menu.open_recent": prunes (saving) and, when names remain, fills `entries`
// for the previous-routes dialog and returns true. The caller clears the
// dialog's filter and opens it.
bool OpenRecentRoutes(std::vector<PresetEntry>& entries);
