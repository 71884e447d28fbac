#pragma once
#include <cstdint>

// A 128-bit note mask with a note range: a note passes when it lies within
// min..max and its bit is set.
struct KeyMask {
    uint64_t m0 = ~uint64_t{0}; // notes 0..63
    uint64_t m1 = ~uint64_t{0}; // notes 64..127
    uint8_t min = 21;
    uint8_t max = 108;

    bool operator==(const KeyMask&) const = default;
};

inline bool KeyMaskContains(const KeyMask& mask, int note)
{
    if (note < 0 || note > 127 || note < mask.min || note > mask.max)
        return false;
    return note < 64 ? ((mask.m0 >> note) & 1u) != 0 : ((mask.m1 >> (note - 64)) & 1u) != 0;
}

struct CurvePoint {
    uint8_t in = 0;
    uint8_t out = 0;

    bool operator==(const CurvePoint&) const = default;
};
