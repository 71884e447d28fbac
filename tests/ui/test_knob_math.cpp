#include <gtest/gtest.h>

#include "ui/rules/knob_math.h"

TEST(KnobMath, DragMapsTwoHundredPixelsToTheWholeRangeAndStopsAtTheEnds)
{
    EXPECT_DOUBLE_EQ(KnobDragValue(20, -100, 0, 100, false), 70);
    EXPECT_DOUBLE_EQ(KnobDragValue(20, -300, 0, 100, false), 100);
    EXPECT_DOUBLE_EQ(KnobDragValue(20, 500, 0, 100, false), 0);
    EXPECT_DOUBLE_EQ(KnobDragValue(0, -1, -12, 12, false), 0.12);
    // 0..127 integer: 5 px up from 60 is 63.175 -> 63
    EXPECT_DOUBLE_EQ(KnobDragValue(60, -5, 0, 127, true), 63);
}

TEST(KnobMath, RoundsHalfAwayFromZero)
{
    const struct { double in, out; } cases[] = {{62.5, 63}, {-2.5, -3}, {62.49, 62}, {-0.5, -1}, {0.4, 0}};
    for (auto c : cases)
        EXPECT_DOUBLE_EQ(RoundHalfAwayFromZero(c.in), c.out) << c.in;
}

TEST(KnobMath, EntryIsClampedAndRounded)
{
    EXPECT_DOUBLE_EQ(KnobEntryValue(500, 0, 127, true), 127);
    EXPECT_DOUBLE_EQ(KnobEntryValue(-3, 0, 127, true), 0);
    EXPECT_DOUBLE_EQ(KnobEntryValue(12.5, 0, 127, true), 13);
    EXPECT_DOUBLE_EQ(KnobEntryValue(0.25, 0, 1, false), 0.25);
    EXPECT_DOUBLE_EQ(KnobFraction(5, 5, 5), 0);
    EXPECT_DOUBLE_EQ(KnobFraction(150, 0, 100), 1);
}

TEST(KnobMath, SizeClasses)
{
    EXPECT_FLOAT_EQ(KnobDiameterFor(KnobSize_Large, 1.5f, 30), 126);
    EXPECT_FLOAT_EQ(KnobDiameterFor(KnobSize_Medium, 1.0f, 30), 48);
    EXPECT_FLOAT_EQ(KnobDiameterFor(KnobSize_Compact, 2.0f, 30), 30);
    EXPECT_FLOAT_EQ(KnobDiameterFor(7, 1.0f, 30), 84);
    EXPECT_FLOAT_EQ(KnobDiameterFor(-1, 1.0f, 30), 84);
}

TEST(KnobMath, RangeMovesAndSpreads)
{
    struct Case {
        double lo, hi, delta;
        bool spread;
        int outLo, outHi;
    };
    const Case cases[] = {
        {-2, 3, 2.4, true, -4, 5},    // Shift drag up widens symmetrically
        {-2, 3, -100, true, 1, 1},    // Shift drag down stops at the centre (0.5 rounds away from zero)
        {-10, 3, 5, true, -12, 5},    // widening stops at the nearer limit
        {-2, 3, 2.4, false, 0, 5},    // plain drag moves both ends
        {-2, 3, 100, false, 7, 12},   // ... up to the top
        {-2, 3, -100, false, -12, -7},
        {4, -20, 0, false, -12, 4},   // out-of-range and unordered starts
    };
    for (const Case& c : cases) {
        int lo = 99, hi = 99;
        MoveRangeByDrag(c.lo, c.hi, -12, 12, c.spread, &lo, &hi, c.delta);
        EXPECT_EQ(lo, c.outLo) << c.lo << ".." << c.hi << " by " << c.delta;
        EXPECT_EQ(hi, c.outHi) << c.lo << ".." << c.hi << " by " << c.delta;
    }
}

TEST(KnobMath, LayoutCentresTheFaceAndCutsWideCaptions)
{
    // caption 100 wide over a 48 px knob with caption width 60
    KnobLayout k = ComputeKnobLayout(10, 20, 48, 60, 100, 60, 16, 4, true);
    EXPECT_FLOAT_EQ(k.width, 60);
    EXPECT_TRUE(k.cutCaption);
    EXPECT_FLOAT_EQ(k.height, 48 + 4 + 16);
    EXPECT_FLOAT_EQ(k.faceX, 16);
    EXPECT_FLOAT_EQ(k.centerX, 40);
    EXPECT_FLOAT_EQ(k.radius, 22);
    EXPECT_FLOAT_EQ(k.centerY, 44);
    EXPECT_FLOAT_EQ(k.captionY, 20 + 48 + 4);
    // no caption: the item is the face alone
    k = ComputeKnobLayout(0, 0, 30, 0, 0, 0, 16, 4, false);
    EXPECT_FLOAT_EQ(k.width, 30);
    EXPECT_FLOAT_EQ(k.height, 30);
    EXPECT_FALSE(k.cutCaption);
}
