#pragma once
#include <cstdint>

#include "engine/output_callback.h"

namespace Midi {

// Worker thread: one message from one source port through the routes.
void ProcessMidiEvent(uint64_t sourcePortHash, uint64_t words01, uint64_t words23, uint64_t wordCount,
                      uint64_t timestamp, uint64_t routeFilter, bool fromInput, OutputCallback callback);

} // namespace Midi
