#pragma once
// Leaves the engine as a fresh process has it: no snapshots, no route state,
// the default output callback and the internal clock at 120 bpm.
#include "engine/clock.h"
#include "engine/ports_snapshot.h"
#include "engine/route_runtime_state.h"
#include "engine/timers.h"

inline void ResetEngineForBenchmark()
{
    StoreRoutesSnapshot(nullptr);
    StorePortsSnapshot(nullptr);
    RouteRuntimeStates().clear();
    Midi::SetEngineOutputCallback(nullptr);
    ResetInternalClock();
    SetInternalClockBpm(120);
}
