#pragma once
#include <cstdint>

// The toast notifications of the log: drawn last in every frame in the top
// right corner of the work area, newest first. Their ageing, expiry and fade
// rules are in core/log.h.

// UI thread, inside the frame.
void DrawToasts();
// The same at a given steady-clock time in ns (tests step time themselves).
void DrawToastsAt(int64_t nowSteadyNs);
