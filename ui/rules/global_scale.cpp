/*
 * Places scale types on a root as 12-bit pitch-class masks, and finds the type a mask matches,
 * trying the stored type first.
 */
#include "ui/rules/global_scale.h"

#include <algorithm>

#include "engine/scales.h"

uint16_t RotateScalePattern(int type, int root)
{
    const int t = std::clamp(type, 0, kScaleTypeCount - 1);
    const uint16_t intervals = ScaleTypeTable[static_cast<size_t>(t)].pattern & 0xFFFu;
    // Keeps negative roots in 0 to 11: -1 gives 11.
    const int r = ((root % 12) + 12) % 12;
    uint16_t mask = 0;
    for (int k = 0; k < 12; ++k)
        if (intervals & (1u << k))
            mask |= static_cast<uint16_t>(1u << ((r + k) % 12));
    return mask;
}

int ShownScaleType(uint16_t mask, int storedType, int root)
{
    const int stored = std::clamp(storedType, 0, kScaleTypeCount - 1);
    // Tried first so that, when several types rotate to this mask, the stored one is shown.
    if (RotateScalePattern(stored, root) == mask)
        return stored;
    for (int k = 0; k < kScaleTypeCount; ++k)
        if (RotateScalePattern(k, root) == mask)
            return k;
    return -1;
}
