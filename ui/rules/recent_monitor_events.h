#pragma once
// What the UI event pump keeps of the monitor rings for the windows: the
// recent note-ons, aftertouch and controller events (about five seconds), and
// the notes the keyboards light. Filled by the pump once per main-loop
// iteration; read by the visualizer, the on-screen keyboard and the modifier
// preview. UI thread only.
#include <cstdint>
#include <vector>

#include "engine/monitor_events.h"
#include "model/keyboard_display_note.h"

// Output-side note-ons, oldest first.
std::vector<NoteMonitorEvent>& RecentNoteEvents();
std::vector<AftertouchMonitorEvent>& RecentAftertouchEvents();
std::vector<ControlChangeMonitorEvent>& RecentControlChangeEvents();
// At most one entry per (note, route); released ones stay for half a second.
std::vector<KeyboardDisplayNote>& KeyboardDisplayNotes();

// Events older than this (now - time, unsigned milliseconds) are dropped.
inline constexpr uint64_t kRecentEventMaxAgeMs = 4999;

// Appends one frame's drained events (notes: output-side note-ons only) and
// drops the ones older than kRecentEventMaxAgeMs at nowMs. An event stamped
// after nowMs stays.
void KeepRecentMonitorEvents(const std::vector<NoteMonitorEvent>& notes,
                             const std::vector<AftertouchMonitorEvent>& aftertouch,
                             const std::vector<ControlChangeMonitorEvent>& controllers, uint64_t nowMs);
// The visualizer's reset: empties the three recent lists.
void ClearRecentMonitorEvents();
