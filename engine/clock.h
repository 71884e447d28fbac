#pragma once
// The internal clock's tempo and pulse grid, and the sequencer queue's time
// scale. The queue runs 500000 us per quarter at 1000 ticks per quarter, so two
// ticks pass per millisecond; every engine timestamp is made by TimeToQueueTick.
#include <cstdint>

inline constexpr uint16_t kMinInternalClockBpm = 20;
inline constexpr uint16_t kMaxInternalClockBpm = 300;
inline constexpr double kTimerLookAheadMs = 10.0; // timer output is sent this early, queue-stamped
inline constexpr int kMaxPulsesPerTick = 24;

// Worker-thread state of the internal clock.
struct InternalClock {
    double nextPulseTime = -1.0; // steady-clock ms of the next pulse; < 0 = no grid yet
    uint16_t lastAppliedBpm = 0; // the clamped tempo the grid was set up for
    uint8_t pulseCounter = 0;    // pulses since the last quarter note
};
InternalClock& GetInternalClock();

// Any thread: the tempo as the routes document holds it (unclamped).
void SetInternalClockBpm(uint16_t bpm);
uint16_t LoadInternalClockBpm();
uint16_t ClampInternalClockBpm(uint16_t bpm);
// Milliseconds between two of the 24 pulses per quarter at `bpm` (clamped).
double InternalClockPulsePeriodMs(uint16_t bpm);

// Only while the worker is not running: the next tick starts a new grid.
void ResetInternalClock();

// Queue tick of steady-clock time t; never 0, which means "send at once".
uint64_t TimeToQueueTick(double t);

namespace Midi {

double QueueTicksPerMs();
// The ALSA session records when its queue started (steady-clock ms); tests set it directly.
void SetQueueStartTime(double ms);
double QueueStartTimeMs();
// Steady clock in ms as a double, the engine's time base.
double SteadyNowMs();

} // namespace Midi
