#pragma once

namespace Midi {

// Worker thread, once per pass: internal clock pulses and due gate releases
// within the look-ahead. Returns the ms until the worker must tick again.
double TickTimers(double nowMs);

} // namespace Midi
