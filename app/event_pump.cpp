// The per-frame UI event pump: log, port changes, monitor queues into the UI
// lists and histograms, and the piano's wanted notes.
#include "app/event_pump.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include <fmt/format.h>

#include "audio/piano_playback.h"
#include "core/log.h"
#include "core/settings.h"
#include "engine/remote_control.h"
#include "midi/alsa_session.h"
#include "midi/port_list.h"
#include "midi/port_subscriptions.h"
#include "app/routes_actions.h"
#include "model/editor_state.h"
#include "model/routes_file.h"

std::vector<NoteMonitorEvent>& RecentNoteEvents()
{
    static std::vector<NoteMonitorEvent> events;
    return events;
}

std::vector<KeyboardDisplayNote>& KeyboardDisplayNotes()
{
    static std::vector<KeyboardDisplayNote> notes;
    return notes;
}

RouteVelocityHistograms& GlobalVelocityHistograms()
{
    static RouteVelocityHistograms histograms;
    return histograms;
}

std::unordered_map<uint64_t, RouteVelocityHistograms>& RouteVelocityHistogramMap()
{
    static std::unordered_map<uint64_t, RouteVelocityHistograms> map;
    return map;
}

CalibrationCaptureState& CalibrationCapture()
{
    static CalibrationCaptureState state;
    return state;
}

namespace {

// A velocity as a histogram bin: clamped to 0..127, then truncated.
size_t VelocityBin(double velocity)
{
    if (!(velocity > 0.0))
        return 0;
    if (velocity >= 127.0)
        return 127;
    return static_cast<size_t>(velocity);
}

void AddToHistogram(VelocityHistogram& histogram, size_t bin)
{
    histogram.bins[bin] += 1.0f;
    ++histogram.count;
}

template <typename Ring, typename Event> void DrainRing(Ring& ring, std::vector<Event>& batch)
{
    while (std::optional<Event> event = ring.TryPop())
        batch.push_back(std::move(*event));
}

} // namespace

void FeedNoteMonitorEvents(const std::vector<NoteMonitorEvent>& batch, uint64_t nowMs)
{
    CalibrationCaptureState& calibration = CalibrationCapture();
    if (calibration.active && calibration.stage == 1) {
        for (const NoteMonitorEvent& event : batch)
            if (!event.outputSide && event.noteOn && event.portKey == calibration.inputPortId)
                AddToHistogram(calibration.capture, VelocityBin(event.velocity));
    }

    std::vector<NoteMonitorEvent>& recent = RecentNoteEvents();
    for (const NoteMonitorEvent& event : batch)
        if (event.outputSide && event.noteOn)
            recent.push_back(event);

    std::vector<KeyboardDisplayNote>& display = KeyboardDisplayNotes();
    for (const NoteMonitorEvent& event : batch) {
        if (!event.outputSide)
            continue;
        auto entry = std::find_if(display.begin(), display.end(), [&](const KeyboardDisplayNote& n) {
            return n.note == event.note && n.routeId == event.routeId;
        });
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
    std::erase_if(display, [nowMs](const KeyboardDisplayNote& n) {
        return !n.held && nowMs > n.releaseTimeMs && nowMs - n.releaseTimeMs > 499;
    });
    std::erase_if(recent, [nowMs](const NoteMonitorEvent& e) { return nowMs > e.timeMs && nowMs - e.timeMs > 4999; });

    RouteVelocityHistograms& global = GlobalVelocityHistograms();
    for (const NoteMonitorEvent& event : batch) {
        if (!event.outputSide || !event.noteOn)
            continue;
        size_t before = VelocityBin(event.velocityBefore);
        size_t after = VelocityBin(event.velocity);
        AddToHistogram(global.unmodified, before);
        AddToHistogram(global.modified, after);
        RouteVelocityHistograms& route = RouteVelocityHistogramMap()[event.routeId];
        AddToHistogram(route.unmodified, before);
        AddToHistogram(route.modified, after);
    }
}

std::array<uint8_t, 128> BuildPianoNoteStates(const std::vector<KeyboardDisplayNote>& notes, uint64_t routeFilter)
{
    PianoNoteStates wanted{};
    for (const KeyboardDisplayNote& n : notes) {
        if (!n.held || n.note > 127)
            continue;
        if (routeFilter != ~uint64_t{0} && n.routeId != routeFilter)
            continue;
        // A held note always sounds: a velocity below 1 still plays at 1.
        AddWantedPianoNote(wanted, n.note, n.velocity);
    }
    return wanted;
}

void ReportMonitorDrops()
{
    uint64_t dropped = MonitorDroppedCount.exchange(0);
    if (dropped != 0)
        LogWarning(fmt::format("Dropped {} events because the lock-free UI event queue is full.", dropped));
}

void DrivePianoPlayback()
{
    EditorState& editor = GetEditorState();
    const AppSettings& settings = GlobalAppSettings;
    PianoAudioChoice audio{settings.audioDriver, settings.audioDevice, settings.audioBufferSize,
                           settings.audioExclusiveMode};
    PianoNoteStates wanted =
        BuildPianoNoteStates(KeyboardDisplayNotes(), editor.onscreenKeyboardVisualizationRouteUniqueId);
    UpdatePianoPlayback(editor.onscreenKeyboardPlaybackUniqueId, audio, wanted);
}

void ApplyPendingRemoteProgram()
{
    int32_t program = PendingRemoteProgram.exchange(-1);
    if (program < 0)
        return;
    for (const RemoteControlMapping& mapping : GetRemoteControlConfig().mappings) {
        if (mapping.programIndex == program && !mapping.presetName.empty()) {
            LoadRoutesFile(mapping.presetName);
            return;
        }
    }
}

void ProcessUiEvents()
{
    DrainLogQueue();
    ApplyPendingRemoteProgram();

    Midi::AlsaMidiSession& session = Midi::GetAlsaMidiSession();
    // The refresh takes the flag itself before it enumerates, so an
    // announcement that arrives meanwhile is never lost.
    if (session.portsChanged.load(std::memory_order_acquire)) {
        Midi::RefreshAlsaMidiPorts();
        Midi::SyncPortConnections();
    }

    uint64_t nowMs = static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());

    // Locals kept between calls: the batches only ever reuse their capacity.
    static std::vector<NoteMonitorEvent> notes;
    static std::vector<AftertouchMonitorEvent> aftertouch;
    static std::vector<ControlChangeMonitorEvent> controllers;
    notes.clear();
    aftertouch.clear();
    controllers.clear();
    DrainRing(NoteMonitorQueue(), notes);
    DrainRing(AftertouchMonitorQueue(), aftertouch);
    DrainRing(ControlChangeMonitorQueue(), controllers);

    ReportMonitorDrops();
    FeedNoteMonitorEvents(notes, nowMs);
    DrivePianoPlayback();
    // Aftertouch and controller events have no further use here: draining
    // them keeps their rings from filling up.
}
