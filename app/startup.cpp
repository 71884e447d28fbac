// Start-up and shutdown.
//
// [SECTION] Remote-control file
// [SECTION] Editor state
// [SECTION] Start-up routes
// [SECTION] InitializeApplication
// [SECTION] ShutdownApplication
#include "app/startup.h"

#include <nlohmann/json.hpp>

#include "app/monitor_collector.h"
#include "audio/piano_playback.h"
#include "core/app_info.h"
#include "core/data_file.h"
#include "core/ending_report.h"
#include "core/file_io.h"
#include "core/localisation.h"
#include "core/log.h"
#include "core/platform/platform.h"
#include "core/piano_events.h"
#include "core/resources.h"
#include "core/settings.h"
#include "core/state_file_save.h"
#include "engine/clock.h"
#include "engine/engine_time.h"
#include "engine/midi_task_queue.h"
#include "engine/publication.h"
#include "engine/scales.h"
#include "midi/alsa_session.h"
#include "midi/loopback_endpoints.h"
#include "midi/port_config.h"
#include "midi/port_list.h"
#include "midi/port_subscriptions.h"
#include "midi/send_failures.h"
#include "model/profile_tables.h"
#include "model/routes_document.h"
#include "model/editor_state.h"
#include "model/preset_name.h"
#include "model/routes_file.h"
#include "model/vst_command_writer.h"
#include "ui/editors/routes_presets.h"

namespace {

bool Started = false;     // got past the ALSA session
bool ShutdownDone = false;

struct ShutdownSave {
    const char* name;
    bool (*save)();
};
// The port list is saved while the session still has its ports; the rest
// once it is closed.
constexpr ShutdownSave kPortsSave{"config.json", SavePortsConfig};
const ShutdownSave kLaterSaves[] = {
    {"editor.json", SaveEditorFile},
    {"settings.json", SaveAppSettings},
    {"remote-control.json", SaveRemoteControlConfig},
};

} // namespace

const char* const kStateFileNames[6] = {"settings.json", "editor.json", "remote-control.json",
                                        "config.json",   "window.json", "ui.ini"};

void SavedFiles::Save(const char* name, bool (*save)())
{
    NoteEndingFileWriting(name);
    const bool written = save();
    NoteEndingFileDone(name, written);
    (written ? saved : failed).emplace_back(name);
}

void PlanShutdownFiles()
{
    PlanEndingFile(kPortsSave.name);
    for (const ShutdownSave& later : kLaterSaves)
        PlanEndingFile(later.name);
}

bool ApplicationStarted()
{
    return Started;
}

// [SECTION] Remote-control file

std::filesystem::path RemoteControlFilePath()
{
    std::filesystem::path dir = GetAppDataDirectory();
    if (dir.empty())
        return {};
    return dir / "remote-control.json";
}

RemoteControlConfig ParseRemoteControlText(const std::string& text)
{
    std::string problem;
    nlohmann::json root = ParseDataFileJson(text, FileLimits::RemoteControl, problem);
    if (root.is_discarded())
        throw std::runtime_error(problem);
    RemoteControlConfig config; // { -1, no mappings }
    from_json(root, config);
    ClampRemoteControlPrograms(config);
    if (auto list = root.find("mappings"); root.is_object() && list != root.end() &&
                                           list->size() > kMaxRemoteControlMappings)
        LogWarning(fmt::format("remote-control.json holds {} mappings; only the first {} are kept.", list->size(),
                               kMaxRemoteControlMappings));
    // A mapped name becomes a file name when its program arrives: anything
    // but a bare preset name is refused here, once, rather than at every
    // Program Change.
    for (RemoteControlMapping& mapping : config.mappings) {
        if (mapping.presetName.empty() || IsSafePresetName(mapping.presetName))
            continue;
        LogWarning(fmt::format("Remote control: program {} names \"{}\", which is not a preset name; the mapping "
                               "loads nothing.",
                               mapping.programIndex, PrintablePresetName(mapping.presetName)));
        mapping.presetName.clear();
    }
    return config;
}

namespace {

// A file of ours that is there but did not read: said at once, and kept as
// "<file>.bak" now, since shutdown writes the file again.
void ReportUnreadableFile(const std::filesystem::path& path, const std::string& problem, const char* consequence)
{
    LogWarning(fmt::format("Could not read {}: {}. {}", path.string(), problem, consequence));
    NoteUnreadableFile(path);
    KeepCopyBeforeReplacing(path);
}

} // namespace

void LoadRemoteControlConfig()
{
    RemoteControlConfig& config = GetRemoteControlConfig();
    config = RemoteControlConfig{};
    std::filesystem::path path = RemoteControlFilePath();
    DataFile file = ReadDataFile(path, FileLimits::RemoteControl);
    if (file.status == DataFileStatus::Read) {
        try {
            config = ParseRemoteControlText(file.bytes);
        } catch (const std::exception& e) {
            config = RemoteControlConfig{};
            file.status = DataFileStatus::Unreadable;
            file.problem = e.what();
        }
    }
    if (file.status == DataFileStatus::Unreadable)
        ReportUnreadableFile(path, file.problem, "Remote control starts with no input port and no mappings.");
    RemoteControlInputPort.store(config.inputPortId, std::memory_order_release);
}

bool SaveRemoteControlConfig()
{
    // Replaced, not thrown: a preset name that is not UTF-8 must not cost the mappings.
    nlohmann::json root = GetRemoteControlConfig();
    return SaveStateFile(RemoteControlFilePath(), root.dump(2, ' ', false, nlohmann::json::error_handler_t::replace),
                         "the remote control settings");
}

std::filesystem::path InstanceLockFilePath()
{
    std::filesystem::path dir = GetAppDataDirectory();
    return dir.empty() ? dir : dir / "tarnwick.lock";
}

void RemoveLeftoverStateTemps(const std::filesystem::path& dataDir)
{
    for (const char* name : kStateFileNames) {
        const std::filesystem::path temp = TempFileOfSave(dataDir / name);
        std::error_code ec;
        // Ours by its name: whatever else sits there (a folder) is left alone.
        const std::filesystem::file_status status =
            temp.empty() ? std::filesystem::file_status{} : std::filesystem::symlink_status(temp, ec);
        if (!std::filesystem::exists(status) || std::filesystem::is_directory(status))
            continue;
        if (std::filesystem::remove(temp, ec))
            LogMessage(INFO, fmt::format("Removed {}, left by a save that was cut short; {} is as it was saved last.",
                                         temp.string(), name));
        else
            LogWarning(fmt::format("Could not remove {}, left by a save that was cut short: {}.", temp.string(),
                                   ec.message()));
    }
}

// [SECTION] Editor state

void LoadEditorStateFile()
{
    std::filesystem::path dir = GetAppDataDirectory();
    if (dir.empty())
        return;
    std::filesystem::path path = dir / "editor.json";
    JsonDataFile file = ReadJsonDataFile(path, FileLimits::Editor);
    if (file.status == DataFileStatus::Read) {
        try {
            const nlohmann::json& root = file.value;
            if (!root.is_object())
                throw std::runtime_error("it does not hold a JSON object");
            EditorState loaded = EditorStateFromJson(root, EditorState{});
            GetEditorState() = loaded;
            GlobalScaleRoot.store(loaded.globalScaleRoot, std::memory_order_release);
            // Files from before the 88-key default kept the full 0..127 range.
            int64_t first = root.is_object() ? root.value("onscreenKeyboardFirstNote", int64_t{21}) : 21;
            bool lastIsTop = root.is_object() && root.contains("onscreenKeyboardLastNote") &&
                             root["onscreenKeyboardLastNote"].is_number() && root["onscreenKeyboardLastNote"] == 127;
            if (first == 0 && lastIsTop) {
                GetEditorState().onscreenKeyboardFirstNote = 21;
                GetEditorState().onscreenKeyboardLastNote = 108;
            }
        } catch (const std::exception& e) {
            file.status = DataFileStatus::Unreadable;
            file.problem = e.what();
        }
    }
    if (file.status == DataFileStatus::Unreadable) {
        GetEditorState() = EditorState{};
        GlobalScaleRoot.store(0, std::memory_order_release);
        ReportUnreadableFile(path, file.problem, "The windows and views start as they are by default.");
    }
    PruneRecentRoutesPresets(false);
}

// [SECTION] Start-up routes

std::string LoadStartupRoutesPreset()
{
    const std::string& startupPreset = GlobalAppSettings.startupRoutePreset;
    if (startupPreset.empty())
        return {};
    // A copy of the name: the load reorders the recent list.
    const std::string name = StartupRoutesPresetToLoad(startupPreset, GetEditorState().recentRoutePresets);
    if (name != startupPreset) {
        // A first start has no preset of the default name yet: nothing to
        // report then. A chosen preset that has gone is worth a warning.
        if (startupPreset == AppSettings{}.startupRoutePreset)
            LogDebug("No start-up routes preset \"" + startupPreset + "\" yet.");
        else
            LogWarning("The start-up routes preset \"" + startupPreset + "\" was not found.");
        if (name.empty())
            return {};
        LogMessage(INFO, "Loading the most recently used routes preset \"" + name + "\" instead.");
    }
    // One that is there but unreadable is reported by the load itself.
    return LoadRoutesPresetAsCurrent(name) ? name : std::string();
}

// [SECTION] InitializeApplication

int InitializeApplication()
{
    Started = false;
    ShutdownDone = false;
    LogDebug(fmt::format("Initializing {} {}...", kAppProductName, kAppVersion));

    LoadAppSettings();

    std::filesystem::path exe = Tarnwick::Platform::GetExecutableDirectory();
    SetLocalesDirectory(exe.empty() ? std::filesystem::path() : exe / "locales");
    LoadLocale(GlobalAppSettings.language);

    // A second copy would open a second sequencer client and, at quit, write
    // its own files over the first copy's: it stops here, before it reads or
    // writes anything else, its lines kept out of the first copy's
    // application.log. A copy that cannot lock at all (a read-only folder)
    // cannot know of another: it runs in full and writes the log as ever.
    if (std::filesystem::path lock = InstanceLockFilePath(); !lock.empty()) {
        using Tarnwick::Platform::InstanceLock;
        InstanceLock held = Tarnwick::Platform::AcquireInstanceLock(lock);
        SetLogFileOurs(held != InstanceLock::HeldElsewhere);
        if (held == InstanceLock::HeldElsewhere) {
            LogMessage(ERROR, "Another copy of the program is running on " + lock.parent_path().string() + ".",
                       Tr("app.already_running"), true);
            DrainLogQueue();
            return kAnotherInstanceRunning;
        }
        if (held == InstanceLock::Unavailable)
            LogDebug("Could not lock " + lock.string() + "; a second copy of the program would not be noticed.");
        // Only the copy that holds the lock: another copy may be writing them.
        if (held == InstanceLock::Acquired)
            RemoveLeftoverStateTemps(lock.parent_path());
    } else {
        SetLogFileOurs(true);
    }

    try {
        VelocityProfiles = LoadBundledProfileTable(LoadResource(kResourceVelocityProfiles));
    } catch (const std::exception& e) {
        ReportError(std::string("Could not load velocity profiles: ") + e.what());
    }
    try {
        AftertouchProfiles = LoadBundledProfileTable(LoadResource(kResourceAftertouchProfiles));
    } catch (const std::exception& e) {
        ReportError(std::string("Could not load aftertouch profiles: ") + e.what());
    }

    WelcomeRequested() = !GlobalAppSettings.hideWelcomeOnStartup;

    if (int code = Midi::InitializeAlsaMidiSession(); code != 0) {
        DrainLogQueue();
        return code;
    }
    Started = true;

    ResetInternalClock();
    Midi::StartBackendWorker();
    StartMonitorCollector();

    Midi::RefreshAlsaMidiPorts();
    Midi::SyncLoopbackEndpoints();
    Midi::RefreshAlsaMidiPorts();

    LoadEditorStateFile();
    // The piano hears the routes from here on; its device opens with the first
    // frame and plays what came meanwhile.
    const EditorState& editor = GetEditorState();
    SetPianoFeed(GetPianoFeed(), editor.onscreenKeyboardPlaybackUniqueId == kPianoPlaybackBuiltIn,
                 editor.onscreenKeyboardVisualizationRouteUniqueId);

    LoadStartupRoutesPreset();

    RoutesDocument& document = GetRoutesDocument();
    document.savedHash = MarkRoutesSaved(document);
    if (document.publishedHash != document.savedHash)
        PublishRoutes(document.savedHash);

    LoadRemoteControlConfig();

    Midi::SyncPortConnections();
    return 0;
}

// [SECTION] ShutdownApplication

void ShutdownApplication(SavedFiles* files)
{
    SavedFiles ignored;
    SavedFiles& noted = files ? *files : ignored;
    if (ShutdownDone)
        return;
    ShutdownDone = true;

    StopPianoPlayback();
    StopVstCommandWriter(); // the last edit made to a plug-in reaches it
    Midi::StopBackendWorker();
    StopMonitorCollector();
    if (Started)
        noted.Save(kPortsSave.name, kPortsSave.save);
    Midi::ShutdownAlsaMidiSession();
    if (Started) {
        Midi::ReportSendFailures(Midi::EngineNowMs(), true); // what the last frames did not tell
        for (const ShutdownSave& later : kLaterSaves)
            noted.Save(later.name, later.save);
    }
    DrainLogQueue();
    Started = false;
    Tarnwick::Platform::ReleaseInstanceLock();
}
