#pragma once
#include <cstdint>

// A note that routes are sending, for the on-screen keyboard and the piano.
// The UI event pump keeps the list; the piano keyboard widget lights them.
struct KeyboardDisplayNote {
    uint8_t note = 0;
    double velocity = 0.0;   // 0..127, as sent
    uint64_t routeId = 0;
    uint64_t releaseTimeMs = 0; // steady clock; 0 while held
    bool held = false;
};
