#pragma once
// The preset library: the four kinds of preset file in the data directory's
// "presets" folder, their metadata, listing and order, the icon table, the
// picker items, and the lists the editors share.
//
// Sections: kinds and files / metadata / icons / listing / items / the shared
// lists / single-kind preset files.
#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/filtered_popup_item.h"
#include "model/preset_icons.h"
#include "model/preset_metadata.h"
#include "model/route.h"

using json = nlohmann::json;

// [SECTION] Kinds and files

inline constexpr const char* kRoutesPresetExtension = ".routes.json";
inline constexpr const char* kRoutePresetExtension = ".route.json";
inline constexpr const char* kModifiersPresetExtension = ".modifiers.json";
inline constexpr const char* kArpeggiatorPresetExtension = ".arpeggiator.json";

// Preset files and editor.json: keys sorted, two-space indent, UTF-8 without
// escapes, no final line feed. Text that is not valid UTF-8 is replaced
// rather than failing the save.
std::string FormatJsonFile(const json& value);

// [SECTION] Metadata

// The "metadata" of a preset file; defaults for whatever is missing or
// malformed (fields read before an error keep their values).
PresetMetadata ReadPresetMetadata(const std::filesystem::path& path);
PresetMetadata ReadPresetMetadataFromText(std::string_view text);
// Sets object["metadata"] = {"color": [r, g, b], "group", "icon"}.
void PresetMetadataToJson(json& object, const PresetMetadata& metadata);
// Trimmed group text; "Default" when empty or holding a control byte.
std::string NormalizePresetGroupName(std::string_view text);
// The group as lists show it: the default group (stored as "Default", or
// empty) under its translated name, any other as it is.
std::string PresetGroupDisplayName(std::string_view group);

// [SECTION] Listing

// Names of the regular files "<name><kind extension>.json" in the presets
// folder, in folder order. Keeps the list as it is when there is no data
// directory. extensionStem is ".routes", ".route", ".modifiers" or
// ".arpeggiator".
void ListPresetNames(std::string_view extensionStem, std::vector<std::string>& names);
void ListRoutesPresetNames(std::vector<std::string>& names);
void ListRoutePresetNames();
void ListModifiersPresetNames();
void ListArpeggiatorPresetNames();

// One entry per name with its file's metadata, sorted by group, then name.
std::vector<PresetEntry> ScanPresetFolder(const std::vector<std::string>& names, std::string_view extension);

// The metadata of the first entry named `name` into `metadata`; false, and
// `metadata` untouched, when no entry has that name.
bool FindPresetMetadata(const std::vector<PresetEntry>& entries, std::string_view name, PresetMetadata& metadata);

// [SECTION] Items

// Each entry's icon shows its glyph from `glyphs` (the interface's PresetIconGlyphs).
std::vector<FilteredPopupItem> BuildPresetListItems(const std::vector<PresetEntry>& entries,
                                                   const PresetIconGlyphTable& glyphs);
std::vector<FilteredPopupItem> BuildPresetIconItems(const PresetIconGlyphTable& glyphs);

// [SECTION] The shared lists

struct PresetLibrary {
    std::vector<std::string> routesPresetNames;
    std::vector<PresetEntry> routesPresetEntries;
    std::vector<FilteredPopupItem> routesPresetItems;
    bool routesPresetsNeedRefresh = true;

    std::vector<std::string> routePresetNames;
    std::vector<PresetEntry> routePresetEntries;
    std::vector<FilteredPopupItem> routePresetItems;
    bool routePresetsNeedRefresh = true;

    std::vector<std::string> modifiersPresetNames;
    std::vector<PresetEntry> modifiersPresetEntries;
    std::vector<FilteredPopupItem> modifiersPresetItems;
    bool modifiersPresetsNeedRefresh = true;

    std::vector<std::string> arpeggiatorPresetNames;

    std::vector<std::string> startupPresetNames;
    std::vector<FilteredPopupItem> startupPresetItems;
    bool startupPresetItemsNeedRefresh = true;

    std::vector<std::string> remoteControlPresetNames;
    std::vector<FilteredPopupItem> remoteControlPresetItems;
};

PresetLibrary& GetPresetLibrary();

void RefreshRoutesPresets(const PresetIconGlyphTable& glyphs);
void RefreshRoutePresets(const PresetIconGlyphTable& glyphs);
void RefreshModifierPresets(const PresetIconGlyphTable& glyphs);
void RefreshStartupRoutesPresetItems();
void RefreshRemoteControlPresetItems();

// [SECTION] Single-kind preset files
//
// Every save and load takes a bare preset name (IsSafePresetName); anything
// else is refused and logged. A save goes through a temporary file and a
// rename and returns whether it reached the disk (a failure is logged as an
// ERROR); a load leaves its target unchanged on any error.

// {"metadata", "route"}.
bool SaveRoutePreset(const std::string& name, const Route& route, const PresetMetadata& metadata);
// Puts the preset's route in place of `target`, which keeps its uniqueId; the
// modifiers get fresh ids and unique numbers.
bool LoadRoutePreset(const std::string& name, Route& target);
// {"metadata", "modifiers"}.
bool SaveModifiersPreset(const std::string& name, const std::vector<Modifier>& modifiers,
                         const PresetMetadata& metadata);
// Replaces the list (keeping the file's ids) and makes the numbers unique.
bool LoadModifiersPreset(const std::string& name, std::vector<Modifier>& target);
// {"metadata", "settings"}; loading is LoadArpeggiatorPreset.
bool SaveArpeggiatorPreset(const std::string& name, const ArpeggiatorSettings& settings,
                           const PresetMetadata& metadata);
