#pragma once

// The whole process after its box form (core/platform/platform.h's
// ServeErrorBoxes): SDL, the quit signals, the application's start, loop and
// quit. Returns the exit status; the process's exit follows.
int RunProgram();
