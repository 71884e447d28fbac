#pragma once
#include <array>
#include <atomic>
#include <cstdint>

#include "core/bounded_mpmc_ring.h"

// What the worker reports to the user interface. Three lock-free rings that
// the UI thread drains every frame; a full ring drops the new event and counts
// it, never holding back MIDI.

struct NoteMonitorEvent {
    uint8_t note = 0;                  // as sent (output side) or received (input side)
    double velocity = 0.0;             // 0..127, after processing on the output side
    uint8_t noteBefore = 0;            // output side: as it reached the output
    double velocityBefore = 0.0;
    bool outputSide = false;
    bool noteOn = false;
    std::array<float, 4> color{};
    uint64_t timeMs = 0;               // steady clock
    uint64_t portKey = 0;
    uint64_t sourcePortKey = ~uint64_t{0};
    uint64_t routeId = ~uint64_t{0};   // -1 on the input side
};

struct ControlChangeMonitorEvent {
    uint8_t controller = 0;
    uint8_t channel = 0;
    double valueIn = 0.0;
    double valueOut = 0.0;
    std::array<float, 4> color{};
    uint64_t timeMs = 0;
    uint64_t inputPortKey = 0;
    uint64_t routeId = 0;
};

struct AftertouchMonitorEvent {
    uint8_t note = 255;                // 255 for channel pressure
    uint8_t channel = 0;
    bool poly = false;
    double valueIn = 0.0;
    double valueOut = 0.0;
    std::array<float, 4> color{};
    uint64_t timeMs = 0;
    uint64_t inputPortKey = 0;
    uint64_t routeId = 0;
};

using NoteMonitorRing = BoundedMpmcRing<NoteMonitorEvent, 4096>;
using ControlChangeMonitorRing = BoundedMpmcRing<ControlChangeMonitorEvent, 4096>;
using AftertouchMonitorRing = BoundedMpmcRing<AftertouchMonitorEvent, 4096>;

NoteMonitorRing& NoteMonitorQueue();
ControlChangeMonitorRing& ControlChangeMonitorQueue();
AftertouchMonitorRing& AftertouchMonitorQueue();
// Events lost to full rings, summed over the three; the UI reads and resets it.
extern std::atomic<uint64_t> MonitorDroppedCount;

void PushNoteMonitorEvent(uint8_t note, bool noteOn, bool outputSide, uint64_t portKey, uint64_t routeId,
                          uint8_t noteBefore, uint64_t sourcePortKey, double velocity, double velocityBefore);
void PushControlChangeMonitorEvent(uint8_t controller, uint8_t channel, double valueIn, double valueOut,
                                   uint64_t inputPortKey, uint64_t routeId);
void PushAftertouchMonitorEvent(uint8_t note, uint8_t channel, bool poly, double valueIn, double valueOut,
                                uint64_t inputPortKey, uint64_t routeId);
