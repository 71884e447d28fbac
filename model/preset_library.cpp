/*
 * Reads, writes and lists the preset files in the presets folder, and keeps the shared picker
 * lists built from them. A refresh runs in a fixed order: it lists the names whose file names
 * carry the kind's extension, reads each file's metadata and sorts by group then name, then builds
 * the popup items. The results live in the single PresetLibrary that GetPresetLibrary returns.
 * Saves write a metadata object beside the kind's payload. Loads parse into a local value, run
 * format migrations, and hand the target a result only after every step has succeeded.
 */
#include "model/preset_library.h"

#include <algorithm>

#include <fmt/format.h>

#include "core/data_file.h"
#include "core/file_io.h"
#include "core/json_number.h"
#include "core/localisation.h"
#include "core/log.h"
#include "model/ids.h"
#include "model/modifier_json.h"
#include "model/preset_name.h"
#include "model/processor_json.h"
#include "model/route_json.h"
#include "model/theme_palette.h"

// [SECTION] Kinds and files

std::string FormatJsonFile(const json& value)
{
    return value.dump(2, ' ', false, json::error_handler_t::replace);
}

// [SECTION] Metadata

PresetMetadata ReadPresetMetadataFromText(std::string_view text)
{
    PresetMetadata metadata;
    try {
        std::string problem;
        // Anything that does not parse to an object yields the defaults; the problem text is not
        // used here.
        json file = ParseDataFileJson(text, FileLimits::RoutesPreset, problem);
        if (!file.is_object())
            return metadata;
        auto it = file.find("metadata");
        if (it == file.end() || !it->is_object())
            return metadata;
        const json& m = *it;
        ReadJsonKey(m, "group", metadata.group, JsonString);
        ReadJsonKey(m, "icon", metadata.icon, JsonString);
        auto color = m.find("color");
        if (color != m.end()) {
            RequireJsonArray(*color);
            std::array<float, 3> rgb{};
            // at() throws for an array shorter than three, and metadata.color is assigned only
            // after all three components are read. A short or bad colour therefore keeps the
            // default colour, while a group and icon already read stay. For example, [0.2, 2,
            // true] becomes {0.2, 1, 1}.
            for (size_t i = 0; i < 3; ++i) {
                // A boolean counts as 0 or 1; components are kept within 0..1
                // (an out-of-range double has no float to become).
                const json& c = color->at(i);
                double v = c.is_boolean() ? (c.get<bool>() ? 1.0 : 0.0) : JsonDouble(c);
                rgb[i] = static_cast<float>(std::clamp(v, 0.0, 1.0));
            }
            metadata.color = rgb;
        }
    } catch (const json::exception&) {
        // Whatever was read before the error stays.
    }
    return metadata;
}

PresetMetadata ReadPresetMetadata(const std::filesystem::path& path)
{
    DataFile file = ReadDataFile(path, FileLimits::RoutesPreset);
    // Any status other than Read, a missing file included, gives all-default metadata.
    if (file.status != DataFileStatus::Read)
        return {};
    return ReadPresetMetadataFromText(file.bytes);
}

void PresetMetadataToJson(json& object, const PresetMetadata& metadata)
{
    json m = json::object();
    // The floats are written widened to doubles, and any "metadata" already in the object is
    // replaced.
    m["color"] = json::array({static_cast<double>(metadata.color[0]), static_cast<double>(metadata.color[1]),
                              static_cast<double>(metadata.color[2])});
    m["group"] = metadata.group;
    m["icon"] = metadata.icon;
    object["metadata"] = std::move(m);
}

std::string NormalizePresetGroupName(std::string_view text)
{
    constexpr std::string_view kWhiteSpace = " \t\n\v\f\r";
    size_t first = text.find_first_not_of(kWhiteSpace);
    if (first == std::string_view::npos)
        return "Default";
    size_t last = text.find_last_not_of(kWhiteSpace);
    // For example, "  Drums\t" trims to "Drums", while "A\tB" keeps an inner tab and becomes
    // "Default". Bytes from 0x80 up pass, so UTF-8 group names survive.
    std::string_view trimmed = text.substr(first, last - first + 1);
    for (char c : trimmed) {
        auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F)
            return "Default";
    }
    return std::string(trimmed);
}

// [SECTION] Icons

size_t PresetIconFromName(std::string_view name)
{
    for (size_t i = 0; i < PresetIconNames.size(); ++i)
        if (name == PresetIconNames[i])
            return i;
    // An unknown name falls back to row 0. The default icon "sliders" of PresetMetadata gets that
    // row too, since it is not in PresetIconNames.
    return 0;
}

// [SECTION] Listing

void ListPresetNames(std::string_view extensionStem, std::vector<std::string>& names)
{
    std::filesystem::path folder = PresetsFolder();
    if (folder.empty())
        return;
    // The list is cleared only once a folder exists, and names found before a directory error stay
    // in it.
    names.clear();
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec), end;
    // increment(ec) reports an error instead of throwing, and the loop stops at the first one.
    for (; !ec && it != end; it.increment(ec)) {
        std::error_code statusError;
        // is_regular_file follows a symbolic link.
        if (!it->is_regular_file(statusError) || statusError)
            continue;
        std::filesystem::path file = it->path().filename();
        if (file.extension() != ".json")
            continue;
        std::filesystem::path stem = file.stem();
        // The kind is the second extension: "my.bass.route.json" gives the stem "my.bass.route"
        // and the name "my.bass". "x.routes.json" carries ".routes" and is not taken as ".route".
        if (stem.extension() != extensionStem)
            continue;
        std::string name = stem.stem().string();
        // A name that could not be loaded again is not offered.
        if (IsSafePresetName(name))
            names.push_back(std::move(name));
    }
}

void ListRoutesPresetNames(std::vector<std::string>& names)
{
    ListPresetNames(".routes", names);
}

void ListRoutePresetNames()
{
    ListPresetNames(".route", GetPresetLibrary().routePresetNames);
}

void ListModifiersPresetNames()
{
    ListPresetNames(".modifiers", GetPresetLibrary().modifiersPresetNames);
}

void ListArpeggiatorPresetNames()
{
    ListPresetNames(".arpeggiator", GetPresetLibrary().arpeggiatorPresetNames);
}

std::vector<PresetEntry> ScanPresetFolder(const std::vector<std::string>& names, std::string_view extension)
{
    std::vector<PresetEntry> entries;
    std::filesystem::path folder = PresetsFolder();
    if (folder.empty())
        return entries;
    entries.reserve(names.size());
    for (const std::string& name : names) {
        PresetEntry entry;
        entry.name = name;
        // An unsafe name stays in the list but gets default metadata, since no file is read for
        // it.
        if (IsSafePresetName(name))
            entry.metadata = ReadPresetMetadata(folder / (name + std::string(extension)));
        entries.push_back(std::move(entry));
    }
    // std::string compares bytes as unsigned values.
    std::sort(entries.begin(), entries.end(), [](const PresetEntry& a, const PresetEntry& b) {
        // Groups compare byte by byte, so "Bass" sorts before "Default" and "drums" after both.
        // std::sort is not stable, which matters only for identical names.
        if (a.metadata.group != b.metadata.group)
            return a.metadata.group < b.metadata.group;
        return a.name < b.name;
    });
    return entries;
}

bool FindPresetMetadata(const std::vector<PresetEntry>& entries, std::string_view name, PresetMetadata& metadata)
{
    for (const PresetEntry& entry : entries) {
        if (entry.name == name) {
            metadata = entry.metadata;
            return true;
        }
    }
    return false;
}

// [SECTION] Items

std::string PresetGroupDisplayName(std::string_view group)
{
    if (group.empty() || group == PresetMetadata{}.group)
        return Tr("preset.group_default");
    return std::string(group);
}

std::vector<FilteredPopupItem> BuildPresetListItems(const std::vector<PresetEntry>& entries,
                                                   const PresetIconGlyphTable& glyphs)
{
    std::vector<FilteredPopupItem> items;
    items.reserve(entries.size());
    for (const PresetEntry& entry : entries) {
        FilteredPopupItem item;
        item.label = entry.name;
        // Every list item has id 0, so the label, which is the preset name, is what tells the
        // items apart.
        item.id = 0;
        // PresetIconFromName always returns a row below kPresetIconCount, so the index stays
        // inside the glyph table.
        item.prefix = glyphs[PresetIconFromName(entry.metadata.icon)];
        item.prefixColor = {entry.metadata.color[0], entry.metadata.color[1], entry.metadata.color[2], 1.0f};
        item.hasPrefixColor = true;
        item.group = PresetGroupDisplayName(entry.metadata.group);
        items.push_back(std::move(item));
    }
    return items;
}

std::vector<FilteredPopupItem> BuildPresetIconItems(const PresetIconGlyphTable& glyphs)
{
    std::vector<FilteredPopupItem> items;
    items.reserve(kPresetIconCount);
    for (size_t i = 0; i < kPresetIconCount; ++i) {
        FilteredPopupItem item;
        std::string key = std::string("preset.icon.") + PresetIconNames[i];
        item.label = Tr(key.c_str());
        // The id is the row in PresetIconNames, so a chosen item maps back to its icon name. The
        // text colour is read from the theme when the items are built.
        item.id = i;
        item.prefix = glyphs[i];
        item.prefixColor = ThemePalette()[ThemeColor_Text];
        item.hasPrefixColor = true;
        items.push_back(std::move(item));
    }
    return items;
}

// [SECTION] The shared lists

PresetLibrary& GetPresetLibrary()
{
    // A function-local static, constructed on the first call with every need-refresh flag set.
    static PresetLibrary library;
    return library;
}

namespace {

void RebuildNamedItems(std::vector<std::string>& names, std::vector<FilteredPopupItem>& items)
{
    // Both the startup and the remote-control lists offer routes presets, whichever name list is
    // passed.
    ListRoutesPresetNames(names);
    items.clear();
    FilteredPopupItem none;
    none.label = Tr("common.none");
    none.id = ~uint64_t{0};
    // The "none" entry comes first with an id of all ones, so item i+1 corresponds to names[i].
    items.push_back(std::move(none));
    for (const std::string& name : names) {
        FilteredPopupItem item;
        item.label = name;
        items.push_back(std::move(item));
    }
}

} // namespace

void RefreshRoutesPresets(const PresetIconGlyphTable& glyphs)
{
    PresetLibrary& library = GetPresetLibrary();
    // The names must be listed before the scan, which reads each name's file. The items are built
    // from the sorted entries, not from the name list, so item order follows group and then name.
    ListRoutesPresetNames(library.routesPresetNames);
    library.routesPresetEntries = ScanPresetFolder(library.routesPresetNames, kRoutesPresetExtension);
    library.routesPresetItems = BuildPresetListItems(library.routesPresetEntries, glyphs);
    library.routesPresetsNeedRefresh = false;
}

void RefreshRoutePresets(const PresetIconGlyphTable& glyphs)
{
    PresetLibrary& library = GetPresetLibrary();
    ListRoutePresetNames();
    library.routePresetEntries = ScanPresetFolder(library.routePresetNames, kRoutePresetExtension);
    library.routePresetItems = BuildPresetListItems(library.routePresetEntries, glyphs);
    library.routePresetsNeedRefresh = false;
}

void RefreshModifierPresets(const PresetIconGlyphTable& glyphs)
{
    PresetLibrary& library = GetPresetLibrary();
    ListModifiersPresetNames();
    library.modifiersPresetEntries = ScanPresetFolder(library.modifiersPresetNames, kModifiersPresetExtension);
    library.modifiersPresetItems = BuildPresetListItems(library.modifiersPresetEntries, glyphs);
    library.modifiersPresetsNeedRefresh = false;
}

void RefreshStartupRoutesPresetItems()
{
    PresetLibrary& library = GetPresetLibrary();
    RebuildNamedItems(library.startupPresetNames, library.startupPresetItems);
    library.startupPresetItemsNeedRefresh = false;
}

void RefreshRemoteControlPresetItems()
{
    PresetLibrary& library = GetPresetLibrary();
    // Unlike the startup list, no flag is cleared here, because the library has none for this
    // list.
    RebuildNamedItems(library.remoteControlPresetNames, library.remoteControlPresetItems);
}

// [SECTION] Single-kind preset files

namespace {

bool WritePresetFile(const std::string& name, const char* extension, const json& object)
{
    std::filesystem::path path = PresetFilePath(name, extension);
    // An empty path means a refused name or no presets folder, and nothing is written.
    if (path.empty())
        return false;
    std::string why;
    // why receives the reason for a failed write, and that reason goes into the log.
    if (!WriteFileAtomically(path, FormatJsonFile(object), ".tmp", &why)) {
        LogMessage(ERROR, fmt::format("Could not save the preset file {}: {}.", path.string(), why));
        return false;
    }
    return true;
}

// The parsed file, or null (logged) when it cannot be read or parsed.
json ReadPresetFile(const std::string& name, const char* extension)
{
    std::filesystem::path path = PresetFilePath(name, extension);
    if (path.empty())
        return nullptr;
    JsonDataFile file = ReadJsonDataFile(path, FileLimits::Preset);
    if (file.status != DataFileStatus::Read) {
        LogMessage(ERROR, fmt::format("Could not read the preset file {}: {}", path.string(),
                                      file.status == DataFileStatus::Missing ? "it is not there" : file.problem));
        return nullptr;
    }
    return std::move(file.value);
}

} // namespace

bool SaveRoutePreset(const std::string& name, const Route& route, const PresetMetadata& metadata)
{
    json file = json::object();
    PresetMetadataToJson(file, metadata);
    file["route"] = route;
    return WritePresetFile(name, kRoutePresetExtension, file);
}

bool LoadRoutePreset(const std::string& name, Route& target)
{
    json file = ReadPresetFile(name, kRoutePresetExtension);
    // A file that parsed but is not an object holding "route" returns false without a log line
    // here.
    if (!file.is_object() || !file.contains("route"))
        return false;
    try {
        // The migrations rewrite older key names and curve points across the whole file before it
        // is parsed into a Route.
        RenameJsonKeyRecursive(file, "divisiScheme", "voiceSplitting");
        MigrateLegacyCurvePoints(file);
        Route route;
        from_json(file["route"], route);
        // The route is parsed into a local, so a throw leaves target untouched, and the loaded
        // route takes the target's uniqueId.
        route.uniqueId = target.uniqueId;
        for (Modifier& modifier : route.modifiers)
            modifier.uniqueId = NewId();
        RegeneratePortModifierIds(route.inputModifiers);
        RegeneratePortModifierIds(route.outputModifiers);
        AssignUniqueModifierNumbers(route.modifiers);
        // Numbers are made unique within each list on its own: the route's list, and each port's
        // list separately.
        for (auto& [port, modifiers] : route.inputModifiers)
            AssignUniqueModifierNumbers(modifiers);
        for (auto& [port, modifiers] : route.outputModifiers)
            AssignUniqueModifierNumbers(modifiers);
        target = std::move(route);
        return true;
    } catch (const std::exception& e) {
        LogMessage(ERROR, fmt::format("Could not read the route preset {}: {}",
                                      PresetFilePath(name, kRoutePresetExtension).string(), e.what()));
        return false;
    }
}

bool SaveModifiersPreset(const std::string& name, const std::vector<Modifier>& modifiers,
                         const PresetMetadata& metadata)
{
    json file = json::object();
    PresetMetadataToJson(file, metadata);
    to_json(file["modifiers"], modifiers);
    return WritePresetFile(name, kModifiersPresetExtension, file);
}

bool LoadModifiersPreset(const std::string& name, std::vector<Modifier>& target)
{
    json file = ReadPresetFile(name, kModifiersPresetExtension);
    // A null value is how ReadPresetFile signals a failure it has already logged.
    if (file.is_null())
        return false;
    try {
        MigrateLegacyCurvePoints(file);
        RequireJsonObject(file);
        std::vector<Modifier> modifiers;
        // A missing "modifiers" key loads an empty list and still returns true, which replaces the
        // target's modifiers.
        if (auto it = file.find("modifiers"); it != file.end())
            from_json(*it, modifiers);
        AssignUniqueModifierNumbers(modifiers);
        target = std::move(modifiers);
        return true;
    } catch (const std::exception& e) {
        LogMessage(ERROR, fmt::format("Could not read the modifiers preset {}: {}",
                                      PresetFilePath(name, kModifiersPresetExtension).string(), e.what()));
        return false;
    }
}

bool SaveArpeggiatorPreset(const std::string& name, const ArpeggiatorSettings& settings,
                           const PresetMetadata& metadata)
{
    json file = json::object();
    PresetMetadataToJson(file, metadata);
    // The settings are written through their own to_json conversion.
    file["settings"] = settings;
    return WritePresetFile(name, kArpeggiatorPresetExtension, file);
}
