#pragma once
#include "model/route.h"

namespace Midi {

// UI thread: queues the route's preset-load trigger messages to its outputs.
void SendRouteTriggers(const Route& route);

} // namespace Midi
