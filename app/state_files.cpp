/*
 * Writes the user's state files soon after what they hold changes. Each watch pairs a file with a
 * function that renders its current content as text and with the file's own writer.
 * StartWatchingStateFiles records each text's hash as saved. SaveChangedStateFiles rehashes the
 * texts at each due look and writes those that have settled or waited too long, keeping all timing
 * in the one StateFiles.
 */
#include "app/state_files.h"

#include <functional>

#include <nlohmann/json.hpp>

#include "app/startup.h"
#include "core/platform/platform.h"
#include "core/settings.h"
#include "core/state_file_save.h"
#include "engine/remote_control.h"
#include "midi/port_config.h"
#include "model/editor_state.h"
#include "model/port.h"
#include "ui/ui_ini.h"

namespace {

// Replaced, not thrown: a name that is not UTF-8 must not stop the look.
std::string CompactText(const nlohmann::json& value)
{
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string SettingsText()
{
    return CompactText(nlohmann::json(GlobalAppSettings));
}

std::string EditorText()
{
    return CompactText(EditorStateToJson(GetEditorState()));
}

std::string RemoteControlText()
{
    return CompactText(nlohmann::json(GetRemoteControlConfig()));
}

std::string PortsText()
{
    return PortsConfigToText(MasterPortList);
}

std::string WindowPlaceText()
{
    // With no known place the text is empty, so window.json counts as changed only once a place is
    // noted.
    const std::optional<WindowState>& place = GetStateFiles().window;
    return place ? WindowStateToJsonText(*place) : std::string();
}

size_t HashText(const std::string& text)
{
    return std::hash<std::string>{}(text);
}

} // namespace

StateFiles& GetStateFiles()
{
    static StateFiles files;
    return files;
}

bool SaveLastWindowPlace()
{
    const std::optional<WindowState>& place = GetStateFiles().window;
    return place && SaveWindowStateFile(*place);
}

void StartWatchingStateFiles(uint64_t nowMs)
{
    StateFiles& files = GetStateFiles();
    files.watches = {
        {"settings.json", SettingsText, SaveAppSettings},
        {"editor.json", EditorText, SaveEditorFile},
        {"remote-control.json", RemoteControlText, SaveRemoteControlConfig},
        {"config.json", PortsText, WritePortsConfigFile},
        {"window.json", WindowPlaceText, SaveLastWindowPlace},
    };
    // Both hashes take the current text, so nothing is written until it changes.
    for (StateFileWatch& watch : files.watches)
        watch.savedHash = watch.seenHash = HashText(watch.text());
    files.lastLookMs = nowMs;
    files.nextLookMs = nowMs + kStateLookIntervalMs;
}

bool StateFilesLookDue(uint64_t nowMs)
{
    const StateFiles& files = GetStateFiles();
    return !files.watches.empty() && nowMs >= files.nextLookMs;
}

int SaveChangedStateFiles(uint64_t nowMs)
{
    if (!StateFilesLookDue(nowMs))
        return 0;
    StateFiles& files = GetStateFiles();
    // This is measured before lastLookMs moves on: with 2000 ms or more since the previous look, a
    // change found now is written at once.
    const bool looksFarApart = nowMs - files.lastLookMs >= kStateSaveDelayMs;
    files.lastLookMs = nowMs;
    files.nextLookMs = nowMs + kStateLookIntervalMs;
    int written = SaveUnwrittenUiLayout() ? 1 : 0;
    for (StateFileWatch& watch : files.watches) {
        const size_t hash = HashText(watch.text());
        if (hash == watch.savedHash) {
            watch.seenHash = hash; // back to what the file holds
            watch.firstChangeMs = 0;
            if (watch.failing)
                EndStateFileFailure(GetAppDataDirectory() / watch.name);
            watch.failing = false;
            continue;
        }
        // A new text restarts the 2 s settle; firstChangeMs keeps the start of the whole unsaved
        // run.
        if (hash != watch.seenHash || watch.firstChangeMs == 0) {
            watch.seenHash = hash;
            watch.lastChangeMs = nowMs;
            if (watch.firstChangeMs == 0)
                watch.firstChangeMs = nowMs;
        }
        // For example, a change seen at 1000 and not again is written at the look at 3000; one
        // changing at every look from 1000 is written at 11000.
        if (!watch.failing && !looksFarApart && nowMs - watch.lastChangeMs < kStateSaveDelayMs &&
            nowMs - watch.firstChangeMs < kStateSaveLongestDelayMs)
            continue;
        // savedHash keeps its old value, so the next look finds the change again and, with failing
        // set, retries without waiting.
        if (!watch.save()) {
            watch.failing = true;
            continue;
        }
        ++written;
        watch.failing = false;
        watch.savedHash = hash;
        watch.firstChangeMs = 0;
    }
    return written;
}
