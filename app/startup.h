#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "engine/remote_control.h"

// Start-up and shutdown of the whole system, on the UI thread: settings,
// language, profiles, the ALSA session, the engine, ports, editor state, the
// start-up routes, remote control and subscriptions; then, at the end, every
// producer of MIDI stopped before the user's files are saved.

// 0 on success; kAnotherInstanceRunning when another copy holds the data
// directory; else the non-zero code of the ALSA session start. The log
// (profile errors included) is written out before a failure returns.
int InitializeApplication();
// What an ending wrote, by file name, for its line in the log; each save is
// noted in the ending's report as well (core/ending_report.h), for its last
// resort.
struct SavedFiles {
    std::vector<std::string> saved;
    std::vector<std::string> failed;
    // `name` a literal: the file's own writer, `save`, is run and noted.
    void Save(const char* name, bool (*save)());
};
// The files ShutdownApplication writes, in its order, noted in the ending's
// report before the quit writes its first file.
void PlanShutdownFiles();
// Once, after the main loop or after a failed start-up. After a failed
// start-up only the log is written: files that were never read (or could not
// have changed) are left exactly as they are. Adds the files it wrote, or
// tried to, to `files`. The quit has silenced every output before, so its
// own stops of the piano and the worker find them stopped.
void ShutdownApplication(SavedFiles* files = nullptr);

// The program's own state files in the data folder (settings.json, ...).
extern const char* const kStateFileNames[6];
// At start-up, by the copy that holds the data folder's lock: the temporary
// files a save cut short left beside them ("ui.ini.tmp") are removed, each
// named in one line of the log; the files themselves are kept.
void RemoveLeftoverStateTemps(const std::filesystem::path& dataDir);

// Whether the last InitializeApplication got past the ALSA session.
bool ApplicationStarted();

// Start-up: the global editor state from editor.json (defaults when it does
// not read, which is then reported and kept as ".bak"), the global scale root for the
// engine, the old full keyboard range 0..127 as the 88 keys, and the recent
// routes list pruned of presets that are gone.
void LoadEditorStateFile();

// Start-up: the routes preset the settings name; when it is not there, the
// first preset of the recent list that is (logged at INFO); an empty setting
// loads nothing. The name loaded, or empty.
std::string LoadStartupRoutesPreset();

// remote-control.json in the application data directory; empty when unknown.
std::filesystem::path RemoteControlFilePath();

// The file a running copy keeps locked in the data directory; empty when the
// directory is unknown.
std::filesystem::path InstanceLockFilePath();

// InitializeApplication's code when another copy runs on the same data.
constexpr int kAnotherInstanceRunning = 2;
// The file's text read over { -1, no mappings }, programs clamped to 0..127.
// Throws the JSON library's errors.
RemoteControlConfig ParseRemoteControlText(const std::string& text);
// Start-up: the global config from the file; a missing file or one that does
// not read leaves { -1, no mappings } (an unreadable one is reported and kept
// as ".bak"). Stores the input port for the engine.
void LoadRemoteControlConfig();
// Writes the global config atomically; false when it did not reach the disk,
// told as core/state_file_save.h says.
bool SaveRemoteControlConfig();
