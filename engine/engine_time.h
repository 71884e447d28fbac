#pragma once
#include <cstdint>

namespace Midi {

// Steady-clock milliseconds (truncated) as route processing and the output
// path see them. Tests may substitute a clock of their own.
uint64_t EngineNowMs();
using EngineClockFn = uint64_t (*)();
// nullptr restores the steady clock. Set only while the worker is not running.
void SetEngineClockForTesting(EngineClockFn clock);

} // namespace Midi
