#pragma once
#include <cstdint>

// Random 64-bit ids of routes, ports, modifiers and processors. Uniqueness
// rests on the 64-bit range alone; ids are never checked against those in use.

// Routes and ports. Safe from any thread: each thread draws from its own
// engine, seeded from the operating system's random source.
uint64_t NewId();

// Modifiers and processors: one process-wide engine behind a mutex.
uint64_t GenerateUniqueId();
