/*
 * Keeps the UI's rolling lists of recent note-ons, aftertouch and controller events, and the
 * keyboard display notes, each in a function-local static vector. KeepRecentMonitorEvents appends
 * one frame's events and then drops the expired ones. ClearRecentMonitorEvents empties only the
 * three event lists; KeyboardDisplayNotes is left as it is.
 */
#include "ui/rules/recent_monitor_events.h"

std::vector<NoteMonitorEvent>& RecentNoteEvents()
{
    // Created on the first call and kept until the process ends, so the returned reference stays
    // valid across frames.
    static std::vector<NoteMonitorEvent> events;
    return events;
}

std::vector<AftertouchMonitorEvent>& RecentAftertouchEvents()
{
    static std::vector<AftertouchMonitorEvent> events;
    return events;
}

std::vector<ControlChangeMonitorEvent>& RecentControlChangeEvents()
{
    static std::vector<ControlChangeMonitorEvent> events;
    return events;
}

std::vector<KeyboardDisplayNote>& KeyboardDisplayNotes()
{
    static std::vector<KeyboardDisplayNote> notes;
    return notes;
}

namespace {

template <typename Event> void DropOldEvents(std::vector<Event>& events, uint64_t nowMs)
{
    // The nowMs > timeMs guard keeps the unsigned subtraction from wrapping for events stamped
    // after now. Example at nowMs 10000: an event at 5000 is 5000 ms old and is dropped, while one
    // at 5001 is 4999 ms old and stays.
    std::erase_if(events, [nowMs](const Event& e) { return nowMs > e.timeMs && nowMs - e.timeMs > kRecentEventMaxAgeMs; });
}

} // namespace

void KeepRecentMonitorEvents(const std::vector<NoteMonitorEvent>& notes,
                             const std::vector<AftertouchMonitorEvent>& aftertouch,
                             const std::vector<ControlChangeMonitorEvent>& controllers, uint64_t nowMs)
{
    std::vector<NoteMonitorEvent>& recentNotes = RecentNoteEvents();
    // Input-side notes and note-offs are never kept.
    for (const NoteMonitorEvent& event : notes)
        if (event.outputSide && event.noteOn)
            recentNotes.push_back(event);
    RecentAftertouchEvents().insert(RecentAftertouchEvents().end(), aftertouch.begin(), aftertouch.end());
    RecentControlChangeEvents().insert(RecentControlChangeEvents().end(), controllers.begin(), controllers.end());
    // Pruning runs after the append, so a drained event that is already too old goes in the same
    // call.
    DropOldEvents(recentNotes, nowMs);
    DropOldEvents(RecentAftertouchEvents(), nowMs);
    DropOldEvents(RecentControlChangeEvents(), nowMs);
}

void ClearRecentMonitorEvents()
{
    RecentNoteEvents().clear();
    RecentAftertouchEvents().clear();
    RecentControlChangeEvents().clear();
}
