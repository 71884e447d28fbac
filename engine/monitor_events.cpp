/*
 * Builds the events the worker reports to the monitors and pushes each one onto one of three
 * process-wide rings, one per kind of message. Each push function clamps its values to 0..127 and
 * stamps a colour from NextActivityColor and the engine clock. It then tries its ring once. If the
 * ring is full, PushOrCount adds to MonitorDroppedCount instead of waiting, so MIDI processing is
 * never held back.
 */
#include "engine/monitor_events.h"

#include <algorithm>
#include <cmath>

#include "engine/engine_time.h"
#include "model/activity_color.h"

std::atomic<uint64_t> MonitorDroppedCount{0};

namespace {

// Maps any value into 0..127, e.g. -3 gives 0, 200 gives 127 and 64.5 stays 64.5. The negated
// comparison also sends NaN to 0, because NaN > 0.0 is false.
double ClampMonitorValue(double v)
{
    if (!(v > 0.0))
        return 0.0;
    return std::min(v, 127.0);
}

template <typename Ring, typename Event> void PushOrCount(Ring& ring, Event&& event)
{
    // The event is dropped, not retried, so the worker never blocks on a full ring; the relaxed
    // add only keeps a tally.
    if (!ring.TryPush(std::forward<Event>(event)))
        MonitorDroppedCount.fetch_add(1, std::memory_order_relaxed);
}

} // namespace

// The rings are never destroyed: the worker may still push while statics go away.
NoteMonitorRing& NoteMonitorQueue()
{
    // The function-local static makes construction on first use thread-safe, so the first push
    // from any thread creates the ring exactly once.
    static NoteMonitorRing* const ring = new NoteMonitorRing();
    return *ring;
}

ControlChangeMonitorRing& ControlChangeMonitorQueue()
{
    static ControlChangeMonitorRing* const ring = new ControlChangeMonitorRing();
    return *ring;
}

AftertouchMonitorRing& AftertouchMonitorQueue()
{
    static AftertouchMonitorRing* const ring = new AftertouchMonitorRing();
    return *ring;
}

void PushNoteMonitorEvent(uint8_t note, bool noteOn, bool outputSide, uint64_t portKey, uint64_t routeId,
                          uint8_t noteBefore, uint64_t sourcePortKey, double velocity, double velocityBefore)
{
    NoteMonitorEvent event;
    event.note = note;
    event.velocity = ClampMonitorValue(velocity);
    event.noteBefore = noteBefore;
    event.velocityBefore = ClampMonitorValue(velocityBefore);
    event.outputSide = outputSide;
    // A note-on whose clamped velocity is 0, including a negative or NaN one, is reported as a
    // note-off.
    event.noteOn = noteOn && event.velocity > 0.0;
    event.color = NextActivityColor();
    event.timeMs = Midi::EngineNowMs();
    event.portKey = portKey;
    // On the input side, a source key of all ones means none was given, so the port itself stands
    // as the source; the output side keeps the key it was passed.
    event.sourcePortKey = (!outputSide && sourcePortKey == ~uint64_t{0}) ? portKey : sourcePortKey;
    event.routeId = routeId;
    PushOrCount(NoteMonitorQueue(), event);
}

void PushControlChangeMonitorEvent(uint8_t controller, uint8_t channel, double valueIn, double valueOut,
                                   uint64_t inputPortKey, uint64_t routeId)
{
    ControlChangeMonitorEvent event;
    event.controller = controller;
    event.channel = channel;
    event.valueIn = ClampMonitorValue(valueIn);
    event.valueOut = ClampMonitorValue(valueOut);
    event.color = NextActivityColor();
    event.timeMs = Midi::EngineNowMs();
    event.inputPortKey = inputPortKey;
    event.routeId = routeId;
    PushOrCount(ControlChangeMonitorQueue(), event);
}

void PushAftertouchMonitorEvent(uint8_t note, uint8_t channel, bool poly, double valueIn, double valueOut,
                                uint64_t inputPortKey, uint64_t routeId)
{
    AftertouchMonitorEvent event;
    event.note = note;
    event.channel = channel;
    event.poly = poly;
    event.valueIn = ClampMonitorValue(valueIn);
    event.valueOut = ClampMonitorValue(valueOut);
    event.color = NextActivityColor();
    event.timeMs = Midi::EngineNowMs();
    event.inputPortKey = inputPortKey;
    event.routeId = routeId;
    PushOrCount(AftertouchMonitorQueue(), event);
}
