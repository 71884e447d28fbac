// The per-frame UI event pump: log, port changes, monitor queues into the UI
// lists and histograms, and the piano's device.
#include "app/event_pump.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include <fmt/format.h>

#include "app/monitor_collector.h"
#include "audio/piano_playback.h"
#include "core/log.h"
#include "core/settings.h"
#include "engine/remote_control.h"
#include "midi/alsa_session.h"
#include "midi/port_list.h"
#include "midi/port_subscriptions.h"
#include "midi/send_failures.h"
#include "model/editor_state.h"
#include "model/routes_file.h"
#include "ui/editors/routes_presets.h"

// The steps run in this order: calibration capture, recent-event lists, keyboard display notes,
// then velocity statistics, all with the same nowMs.
void FeedMonitorEvents(const std::vector<NoteMonitorEvent>& notes,
                       const std::vector<AftertouchMonitorEvent>& aftertouch,
                       const std::vector<ControlChangeMonitorEvent>& controllers, uint64_t nowMs)
{
    CalibrationAssistantState& calibration = CalibrationAssistant();
    for (const NoteMonitorEvent& event : notes)
        CaptureCalibrationNote(calibration, event);

    KeepRecentMonitorEvents(notes, aftertouch, controllers, nowMs);

    std::vector<KeyboardDisplayNote>& display = KeyboardDisplayNotes();
    for (const NoteMonitorEvent& event : notes) {
        // Only output-side events drive the keyboard display and the statistics; input-side events
        // reach only calibration and the recent lists.
        if (!event.outputSide)
            continue;
        // Entries are keyed by note and route, so the same note sounding on two routes is shown
        // twice.
        auto entry = std::find_if(display.begin(), display.end(), [&](const KeyboardDisplayNote& n) {
            return n.note == event.note && n.routeId == event.routeId;
        });
        // A repeated note-on refreshes the velocity and holds the entry again, so a note re-struck
        // during its fade is not erased.
        if (event.noteOn) {
            if (entry != display.end()) {
                entry->velocity = event.velocity;
                entry->held = true;
            } else {
                display.push_back({event.note, event.velocity, event.routeId, 0, true});
            }
        } else if (entry != display.end()) {
            entry->releaseTimeMs = nowMs;
            entry->held = false;
        }
    }
    // A released note lingers for 500 ms: released at 1000, it is kept at 1499 and erased at 1500.
    // The nowMs > releaseTimeMs guard keeps the unsigned subtraction from wrapping.
    std::erase_if(display, [nowMs](const KeyboardDisplayNote& n) {
        return !n.held && nowMs > n.releaseTimeMs && nowMs - n.releaseTimeMs > 499;
    });

    VelocityStatistics& statistics = SessionVelocityStatistics();
    for (const NoteMonitorEvent& event : notes)
        if (event.outputSide && event.noteOn)
            CountNoteVelocities(statistics, event.routeId, event.velocityBefore, event.velocity);
}

void FeedNoteMonitorEvents(const std::vector<NoteMonitorEvent>& batch, uint64_t nowMs)
{
    FeedMonitorEvents(batch, {}, {}, nowMs);
}

void ReportMonitorDrops()
{
    // exchange(0) takes the count and resets it in one step, so drops that land during the report
    // are counted for the next call.
    uint64_t dropped = MonitorDroppedCount.exchange(0);
    if (dropped != 0)
        LogWarning(fmt::format("Dropped {} events because the lock-free UI event queue is full.", dropped));
}

void DrivePianoPlayback(uint64_t nowMs)
{
    EditorState& editor = GetEditorState();
    const AppSettings& settings = GlobalAppSettings;
    PianoAudioChoice audio{settings.audioDriver, settings.audioDevice, settings.audioBufferSize,
                           settings.audioExclusiveMode};
    UpdatePianoPlayback(editor.onscreenKeyboardPlaybackUniqueId, audio,
                        editor.onscreenKeyboardVisualizationRouteUniqueId, nowMs);
}

void ApplyPendingRemoteProgram()
{
    // exchange(-1) consumes the pending program once; -1 marks "none pending", so a program is
    // applied at most once.
    int32_t program = PendingRemoteProgram.exchange(-1);
    if (program < 0)
        return;
    // The first matching mapping with a preset name wins; if none matches, the program is dropped.
    for (const RemoteControlMapping& mapping : GetRemoteControlConfig().mappings) {
        if (mapping.programIndex == program && !mapping.presetName.empty()) {
            LoadRoutesPresetAsCurrent(mapping.presetName);
            return;
        }
    }
}

void ProcessUiEvents()
{
    // The log is drained first, so records queued by the other threads appear before anything this
    // pump adds.
    DrainLogQueue();
    ApplyPendingRemoteProgram();

    Midi::AlsaMidiSession& session = Midi::GetAlsaMidiSession();
    // The refresh takes the flag itself before it enumerates, so an
    // announcement that arrives meanwhile is never lost.
    if (session.portsChanged.load(std::memory_order_acquire)) {
        Midi::RefreshAlsaMidiPorts();
        Midi::SyncPortConnections();
    }

    // One steady-clock reading in milliseconds is shared by the failure reporting, the monitor
    // feed and the piano.
    uint64_t nowMs = static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());

    // Kept between calls: the batches only ever reuse their capacity.
    static MonitorBatches batches;
    TakeMonitorEvents(batches);

    // Drops are logged before the batch is fed, so the warning lands in this frame's log rather
    // than the next.
    ReportMonitorDrops();
    Midi::ReportSendFailures(nowMs, false);
    FeedMonitorEvents(batches.notes, batches.aftertouch, batches.controllers, nowMs);
    DrivePianoPlayback(nowMs);
}
