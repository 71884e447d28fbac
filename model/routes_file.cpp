/*
 * Reads and writes routes presets as JSON and maintains the recent-presets list held in the editor
 * state. Loading has two steps: ReadRoutesPreset checks the name, reads the file and passes its
 * text to ReadRoutesFileText, which fills a RoutesFileContent. Only ApplyRoutesFileContent then
 * replaces the global document and marks it saved. SaveRoutesFile writes RoutesFileText through a
 * temporary file, marks the document saved and moves the name to the front of the recent list.
 * That list is pruned of repeated names and missing files before it is shown or changed.
 */
#include "model/routes_file.h"

#include <algorithm>
#include <unordered_set>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/data_file.h"
#include "core/file_io.h"
#include "core/json_number.h"
#include "core/log.h"
#include "core/platform/platform.h"
#include "core/settings.h"
#include "model/editor_state.h"
#include "model/ids.h"
#include "model/modifier_json.h"
#include "model/preset_library.h"
#include "model/preset_name.h"
#include "model/route_json.h"

using json = nlohmann::json;

namespace {

// The tempo read from a file is clamped into this range; a stored 10 loads as 20 and 500 loads as
// 300.
constexpr uint16_t kMinBpm = 20;
constexpr uint16_t kMaxBpm = 300;

// The route's own list and each port's list are numbered separately, so a number needs to be
// unique only within its list.
void MakeModifierNumbersUnique(Route& route)
{
    AssignUniqueModifierNumbers(route.modifiers);
    for (auto& [port, modifiers] : route.inputModifiers)
        AssignUniqueModifierNumbers(modifiers);
    for (auto& [port, modifiers] : route.outputModifiers)
        AssignUniqueModifierNumbers(modifiers);
}

// Every later holder of an id already seen gets a fresh one; the first keeps its own.
template <typename Item>
void MakeIdsUnique(std::vector<Item>& items)
{
    // The loop retries while NewId returns an id already seen. Example: ids 5, 5, 7 keep 5 and 7,
    // and the second item gets a new id.
    std::unordered_set<uint64_t> seen;
    for (Item& item : items)
        while (!seen.insert(item.uniqueId).second)
            item.uniqueId = NewId();
}

// A route block copied by hand repeats its id; routes sharing one would
// share the engine's per-route state (held notes, arpeggiators) and their
// windows. A processor block copied within a route would share its running
// arpeggiator with the original the same way.
void MakeRouteIdsUnique(std::vector<Route>& routes)
{
    // Route ids are made unique across the whole file, processor ids only within each route.
    MakeIdsUnique(routes);
    for (Route& route : routes)
        MakeIdsUnique(route.processors);
}

} // namespace

std::string RoutesFileText(const RoutesDocument& document)
{
    json file = json::object();
    json routes = json::array();
    for (const Route& route : document.routes)
        routes.push_back(route);
    file["routes"] = std::move(routes);
    file["globalScaleMask"] = static_cast<uint64_t>(document.globalScaleMask.load());
    file["internalClockBpm"] = static_cast<uint64_t>(document.internalClockBpm.load());
    PresetMetadataToJson(file, document.metadata);
    return FormatJsonFile(file);
}

bool ReadRoutesFileText(std::string_view text, bool tempoLocked, bool scaleLocked, RoutesFileContent& content,
                        std::string& error)
{
    try {
        // A discarded parse result ends the read with false, leaving content as it was.
        json file = ParseDataFileJson(text, FileLimits::RoutesPreset, error);
        if (file.is_discarded())
            return false;
        // Old keys are renamed and old curve points migrated before RequireJsonObject and
        // RoutesFromJson run, so the conversions see only the current layout.
        RenameJsonKeyRecursive(file, "divisiScheme", "voiceSplitting");
        MigrateLegacyCurvePoints(file);
        RequireJsonObject(file);

        // All values go into this local and are moved into content only at the end, so a throw at
        // any step leaves the caller's content unchanged.
        RoutesFileContent read;
        // A file without a "routes" key yields no routes, not an error.
        if (auto routes = file.find("routes"); routes != file.end())
            RoutesFromJson(*routes, read.routes);
        for (Route& route : read.routes)
            MakeModifierNumbersUnique(route);
        MakeRouteIdsUnique(read.routes);

        // When the tempo is locked, internalClockBpm stays unset. Otherwise a missing key gives
        // 120 and any value is clamped to 20..300.
        if (!tempoLocked) {
            uint16_t bpm = 120;
            if (auto it = file.find("internalClockBpm"); it != file.end())
                bpm = JsonPlainInt<uint16_t>(*it);
            read.internalClockBpm = std::clamp(bpm, kMinBpm, kMaxBpm);
        }
        if (!scaleLocked) {
            auto it = file.find("globalScaleMask");
            // A non-integer value leaves the mask unset. For an integer, only the low 12 bits are
            // kept, one per pitch class.
            if (it != file.end() && (it->is_number_integer() || it->is_number_unsigned()))
                read.globalScaleMask = static_cast<uint16_t>(JsonIntegerBits(*it, false) & 0x0FFF);
        }
        content = std::move(read);
        return true;
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
}

// The document is marked saved only after WriteFileAtomically succeeds, so a failed write leaves
// it dirty.
bool SaveRoutesFile(const std::string& name)
{
    if (!IsSafePresetName(name)) {
        LogMessage(ERROR, fmt::format("Could not save the routes preset \"{}\": a preset name must be a plain file name",
                                      PrintablePresetName(name)));
        return false;
    }
    std::filesystem::path path = PresetFilePath(name, kRoutesPresetExtension);
    if (path.empty()) {
        LogMessage(ERROR, fmt::format("Could not save the routes preset \"{}\": no presets folder", name));
        return false;
    }
    RoutesDocument& document = GetRoutesDocument();
    std::string why;
    if (!WriteFileAtomically(path, RoutesFileText(document), ".tmp", &why)) {
        LogMessage(ERROR, fmt::format("Could not save the routes file {}: {}.", path.string(), why));
        return false;
    }
    // MarkRoutesSaved also refreshes savedRouteHashes, so ListUnsavedRoutes measures changes from
    // this save.
    document.savedHash = MarkRoutesSaved(document);
    // The routes just saved are the ones in use: the next start falls back
    // on them when its own preset is not there.
    PutFirstInRecentRoutesPresets(name);
    return true;
}

bool ReadRoutesPreset(const std::string& name, RoutesFileContent& content)
{
    if (!IsSafePresetName(name)) {
        LogMessage(ERROR, fmt::format("Could not load the routes preset \"{}\": a preset name must be a plain file name",
                                      PrintablePresetName(name)));
        return false;
    }
    std::filesystem::path path = PresetFilePath(name, kRoutesPresetExtension);
    if (path.empty()) {
        LogMessage(ERROR, fmt::format("Could not load the routes preset \"{}\": no presets folder", name));
        return false;
    }
    DataFile file = ReadDataFile(path, FileLimits::RoutesPreset);
    if (file.status != DataFileStatus::Read) {
        LogMessage(ERROR, fmt::format("Could not open the routes file {}: {}", path.string(),
                                      file.status == DataFileStatus::Missing ? "it is not there" : file.problem));
        return false;
    }

    // Read everything into temporaries first: a bad file (which a remote
    // Program Change can ask for on stage) must not empty what is playing.
    bool tempoLocked = GlobalAppSettings.internalClockBpmLocked;
    // The locks are read before parsing, so a locked tempo or scale comes back unset and
    // ApplyRoutesFileContent leaves the current value alone.
    bool scaleLocked = GetEditorState().globalScaleLocked;
    std::string error;
    if (!ReadRoutesFileText(file.bytes, tempoLocked, scaleLocked, content, error)) {
        LogMessage(ERROR, fmt::format("Could not read the routes file {}: {}", path.string(), error));
        return false;
    }
    return true;
}

// Routes are moved out of content and replace the document's. The tempo and mask are stored only
// when the file set them.
void ApplyRoutesFileContent(RoutesFileContent&& content)
{
    RoutesDocument& document = GetRoutesDocument();
    document.routes = std::move(content.routes);
    if (content.internalClockBpm)
        document.internalClockBpm.store(*content.internalClockBpm);
    if (content.globalScaleMask)
        document.globalScaleMask.store(*content.globalScaleMask);
    // Hashing after the assignments makes the loaded state the saved one, so the document reads as
    // clean.
    document.savedHash = MarkRoutesSaved(document);
}

// Pruning does not save here because editor.json is saved below when the name exists. When the
// file is missing, the pruned list stays in memory only.
void PutFirstInRecentRoutesPresets(const std::string& name)
{
    PruneRecentRoutesPresets(false);
    if (RoutesPresetExists(name)) {
        std::vector<std::string>& recent = GetEditorState().recentRoutePresets;
        // Removing every copy before inserting leaves the name exactly once, at the front.
        recent.erase(std::remove(recent.begin(), recent.end(), name), recent.end());
        recent.insert(recent.begin(), name);
        SaveEditorFile();
    }
}

// Names that fail the bare-name check, or an empty data directory, count as absent. A filesystem
// error reported through ec also reads as absent.
bool RoutesPresetExists(const std::string& name)
{
    if (!IsSafePresetName(name))
        return false;
    std::filesystem::path data = GetAppDataDirectory();
    if (data.empty())
        return false;
    std::error_code ec;
    return std::filesystem::is_regular_file(data / PresetsFolderName() / (name + kRoutesPresetExtension), ec);
}

// An empty choice means no preset and skips the recent list. Example: chosen B is gone and recent
// is [C, A] with only A present, so A is returned.
std::string StartupRoutesPresetToLoad(const std::string& chosen, const std::vector<std::string>& recent)
{
    if (chosen.empty())
        return {};
    if (RoutesPresetExists(chosen))
        return chosen;
    for (const std::string& name : recent)
        if (RoutesPresetExists(name))
            return name;
    return {};
}

// Keeps the first copy of each name, in order. Example: [A, B, A] with B's file gone becomes [A].
void PruneRecentRoutesPresets(bool save)
{
    std::vector<std::string>& recent = GetEditorState().recentRoutePresets;
    std::vector<std::string> kept;
    for (const std::string& name : recent)
        if (std::find(kept.begin(), kept.end(), name) == kept.end() && RoutesPresetExists(name))
            kept.push_back(name);
    bool changed = kept != recent;
    recent = std::move(kept);
    if (save && changed)
        SaveEditorFile();
}

// A name that is not bare, or an empty data directory, still gets an entry, with default metadata.
// The list is not pruned here.
std::vector<PresetEntry> ReadRecentRoutesPresets()
{
    std::vector<PresetEntry> entries;
    std::filesystem::path data = GetAppDataDirectory();
    for (const std::string& name : GetEditorState().recentRoutePresets) {
        PresetEntry entry;
        entry.name = name;
        if (!data.empty() && IsSafePresetName(name))
            entry.metadata = ReadPresetMetadata(data / PresetsFolderName() / (name + kRoutesPresetExtension));
        entries.push_back(std::move(entry));
    }
    return entries;
}

// Only the routes are cleared; tempo, mask, metadata and saved hashes stay, so a document that had
// routes now reads as dirty.
void NewRoutes()
{
    GetRoutesDocument().routes.clear();
}

// Prunes and saves first, so the dialog lists only files that exist. Returns false with entries
// untouched when no names remain.
bool OpenRecentRoutes(std::vector<PresetEntry>& entries)
{
    PruneRecentRoutesPresets(true);
    if (GetEditorState().recentRoutePresets.empty())
        return false;
    entries = ReadRecentRoutesPresets();
    return true;
}
