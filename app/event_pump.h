#pragma once
#include <array>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine/monitor_events.h"
#include "model/keyboard_display_note.h"

// The per-frame UI event pump: the UI thread takes in what the other threads
// produced (log records, port change notices, monitor events) and drives the
// piano. Runs on every main-loop iteration, hidden or not. UI thread only.

struct VelocityHistogram {
    std::array<float, 128> bins{};
    uint32_t count = 0;
};

struct RouteVelocityHistograms {
    VelocityHistogram unmodified;
    VelocityHistogram modified;
};

// Output-side note-ons of about the last five seconds, in arrival order.
std::vector<NoteMonitorEvent>& RecentNoteEvents();
// At most one entry per (note, route); released ones stay for half a second.
std::vector<KeyboardDisplayNote>& KeyboardDisplayNotes();
// Output note-ons of all routes, before and after processing.
RouteVelocityHistograms& GlobalVelocityHistograms();
std::unordered_map<uint64_t, RouteVelocityHistograms>& RouteVelocityHistogramMap();

// The calibration assistant's capture fields the pump reads and fills: input
// note-ons of the chosen port while the assistant is capturing (stage 1).
struct CalibrationCaptureState {
    bool active = false;
    int32_t stage = 0; // 0 choose the port, 1 capturing, 2 complete
    uint64_t inputPortId = ~uint64_t{0};
    VelocityHistogram capture;
};
CalibrationCaptureState& CalibrationCapture();

// One call per main-loop iteration.
void ProcessUiEvents();

// Takes the Program Change the engine caught on the remote-control port and
// loads the routes preset of the first mapping for that program that names
// one. Part of every pump, so presets switch while the window is hidden too.
void ApplyPendingRemoteProgram();

// The pieces of one call, for tests.
//
// Steps 6 to 11 for one batch of note events taken at `nowMs`.
void FeedNoteMonitorEvents(const std::vector<NoteMonitorEvent>& batch, uint64_t nowMs);
// The wanted piano velocities: held notes of the route `routeFilter` (-1 =
// every route, -2 = none), velocity truncated and clamped to 1..127, the
// loudest per note.
std::array<uint8_t, 128> BuildPianoNoteStates(const std::vector<KeyboardDisplayNote>& notes, uint64_t routeFilter);
// Reports the monitor drops counted since the last call, once.
void ReportMonitorDrops();
// Starts, feeds or stops the piano by the on-screen keyboard's playback choice.
void DrivePianoPlayback();
