#pragma once
// The toast notifications of the log: drawn last in every frame in the top
// right corner of the work area, newest first. Their ageing, expiry and fade
// rules are in core/log.h.

// UI thread, inside the frame.
void DrawToasts();
