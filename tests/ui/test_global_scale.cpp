// The global scale's patterns on a root and the type a mask shows as.
#include <gtest/gtest.h>

#include "engine/scales.h"
#include "ui/rules/global_scale.h"

namespace {

TEST(GlobalScale, PatternsPlacedOnTheRoot)
{
    struct Case {
        int type, root;
        uint16_t mask;
    } cases[] = {
        {0, 0, 0xFFF},  {1, 0, 0xAB5}, {1, 2, 0xAD6}, {1, 14, 0xAD6}, // root read modulo 12
        {1, 11, 0xD5A}, {500, 0, RotateScalePattern(119, 0)},      // type above 119 read as 119
    };
    for (const Case& c : cases)
        EXPECT_EQ(RotateScalePattern(c.type, c.root), c.mask) << c.type << " on " << c.root;
}

TEST(GlobalScale, ShownTypeFollowsTheMask)
{
    // Major (1), Ionian (21) and Natural major (90) share one pattern.
    ASSERT_EQ(ScaleTypeTable[21].pattern, ScaleTypeTable[1].pattern);
    EXPECT_EQ(ShownScaleType(0xAD6, 21, 2), 21) << "the stored type while it matches";
    EXPECT_EQ(ShownScaleType(0xAD6, 0, 2), 1) << "else the first matching type";
    EXPECT_EQ(ShownScaleType(0xFFF, 5, 7), 0);
    EXPECT_EQ(ShownScaleType(0x001, 1, 0), -1) << "a lone C matches no type: custom";
    EXPECT_EQ(ShownScaleType(0xAD6, 200, 2), 1) << "a stored type above 119 is read as 119";
}

} // namespace
