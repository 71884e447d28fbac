#pragma once
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine/monitor_events.h"
#include "model/keyboard_display_note.h"
#include "model/velocity_statistics.h"
#include "ui/rules/calibration.h"
#include "ui/rules/recent_monitor_events.h"

// The per-frame UI event pump: the UI thread takes in what the other threads
// produced (log records, port change notices, monitor events) and drives the
// piano. Runs on every main-loop iteration, hidden or not. UI thread only.

// The lists the pump keeps live in ui/rules/recent_monitor_events.h, the
// visualizer's statistics in model/velocity_statistics.h and the calibration
// capture in ui/rules/calibration.h, where the windows can read them.

// One call per main-loop iteration.
void ProcessUiEvents();

// Takes the Program Change the engine caught on the remote-control port and
// loads the routes preset of the first mapping for that program that names
// one. Part of every pump, so presets switch while the window is hidden too.
void ApplyPendingRemoteProgram();

// The pieces of one call, for tests.
//
// One frame's drained monitor events taken at `nowMs`: the calibration
// capture, the recent lists, the keyboard notes and the velocity statistics.
void FeedMonitorEvents(const std::vector<NoteMonitorEvent>& notes,
                       const std::vector<AftertouchMonitorEvent>& aftertouch,
                       const std::vector<ControlChangeMonitorEvent>& controllers, uint64_t nowMs);
// The same with notes only.
void FeedNoteMonitorEvents(const std::vector<NoteMonitorEvent>& batch, uint64_t nowMs);
// Reports the monitor drops counted since the last call, once.
void ReportMonitorDrops();
// Starts, watches or stops the piano by the on-screen keyboard's playback
// choice, with the feed following the keyboard's chosen route.
void DrivePianoPlayback(uint64_t nowMs);
