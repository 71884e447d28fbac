/*
 * Checks the pure layout of knob groups on a grid. ComputeKnobGridFor takes the width, spacing and
 * line height, plus knob counts per group or caption widths. It returns group and cell widths,
 * groups per row, a centring offset and cumulative row offsets. KnobGridGroupPosition and
 * KnobGridCellPosition turn that result into coordinates. The expected numbers are worked from
 * Metrics at scale 1.
 */
#include <gtest/gtest.h>

#include <vector>

#include "ui/rules/knob_grid_layout.h"

namespace {

KnobGridMetrics Metrics(float width)
{
    KnobGridMetrics m;
    m.availableWidth = width;
    m.scale = 1;
    m.spacingX = 8;
    m.spacingY = 4;
    m.lineHeight = 16;
    return m;
}

} // namespace

TEST(KnobGridLayout, FourGroupsOfTwoFormTwoByTwoWhenWideAndOneColumnWhenNarrow)
{
    const std::vector<int> counts{2, 2, 2, 2};
    // group width = 2 x 108 + 8 = 224; two groups need 2 x 224 + 8 = 456
    KnobGrid wide = ComputeKnobGridFor(Metrics(500), 4, 2, {}, counts);
    EXPECT_FLOAT_EQ(wide.groupWidth, 224);
    EXPECT_EQ(wide.groupsPerRow, 2);
    ASSERT_EQ(wide.rowOffsets.size(), 3u);
    // Each row of groups is 128 px, so the third offset is 256.
    const float rowHeight = 16 + 4 + (4 + 84 + 16) + 4;
    EXPECT_FLOAT_EQ(wide.rowOffsets[2], 2 * rowHeight);
    EXPECT_FLOAT_EQ(wide.offsetX, (500 - 456) / 2.0f);
    float left = 0, top = 0;
    KnobGridGroupPosition(wide, 3, &left, &top);
    // Group 3 is in row 1, column 1: the offset 22, one group width of 224 and the 8 px gap give
    // 254.
    EXPECT_FLOAT_EQ(left, 22 + 224 + 8);
    EXPECT_FLOAT_EQ(top, rowHeight);

    // 455 is one pixel short of the 456 that two groups need, so each of the four groups gets its
    // own row, giving five offsets.
    KnobGrid narrow = ComputeKnobGridFor(Metrics(455), 4, 2, {}, counts);
    EXPECT_EQ(narrow.groupsPerRow, 1);
    EXPECT_EQ(narrow.rowOffsets.size(), 5u);
    EXPECT_FLOAT_EQ(narrow.offsetX, (455 - 224) / 2.0f);
    KnobGridGroupPosition(narrow, 3, &left, &top);
    EXPECT_FLOAT_EQ(left, narrow.offsetX);
    EXPECT_FLOAT_EQ(top, 3 * rowHeight);
}

TEST(KnobGridLayout, ALoneGroupInTheLastRowIsCentred)
{
    KnobGrid g = ComputeKnobGridFor(Metrics(600), 3, 2, {}, std::vector<int>{2, 2, 2});
    ASSERT_EQ(g.groupsPerRow, 2);
    float l0, t0, l1, t1, l2, t2;
    KnobGridGroupPosition(g, 0, &l0, &t0);
    KnobGridGroupPosition(g, 1, &l1, &t1);
    KnobGridGroupPosition(g, 2, &l2, &t2);
    EXPECT_FLOAT_EQ(l2 + g.groupWidth / 2, (l0 + l1 + g.groupWidth) / 2);
    EXPECT_GT(t2, t0);
}

TEST(KnobGridLayout, AnOddKnobIsCentredInItsGroupAndLongCaptionsWidenGroups)
{
    KnobGrid g = ComputeKnobGridFor(Metrics(300), 1, 2, {}, std::vector<int>{3});
    ASSERT_EQ(g.rowOffsets.size(), 2u);
    float gl, gt, l, t;
    KnobGridGroupPosition(g, 0, &gl, &gt);
    KnobGridCellPosition(g, 0, 2, 0, &l, &t);
    // The third knob sits alone on the group's second line, centred in the group and one knob row
    // (84 + 4 + 16) below the first.
    EXPECT_FLOAT_EQ(l, gl + (g.groupWidth - g.cellWidth) / 2);
    EXPECT_FLOAT_EQ(t, gt + 16 + 4 + (84 + 4 + 16));
    KnobGridCellPosition(g, 0, 1, 0, &l, &t);
    EXPECT_FLOAT_EQ(l, gl + g.cellWidth + 8);

    const std::vector<float> captions{10, 400};
    KnobGrid wide = ComputeKnobGridFor(Metrics(300), 2, 1, captions, {});
    // The 400 px caption widens the group past the 300 px width. That leaves one group per row,
    // and the offset is held at 0 instead of (300 - 400) / 2 = -50.
    EXPECT_FLOAT_EQ(wide.groupWidth, 400);
    EXPECT_EQ(wide.knobCounts, (std::vector<int>{1, 1}));
    EXPECT_EQ(wide.groupsPerRow, 1);
    EXPECT_FLOAT_EQ(wide.offsetX, 0);
}

TEST(KnobGridLayout, NoGroupsIsEmptyAndNegativeCountsBecomeZero)
{
    KnobGrid none = ComputeKnobGridFor(Metrics(300), 0, 2, {}, {});
    EXPECT_EQ(none.groupsPerRow, 0);
    EXPECT_EQ(none.rowOffsets, std::vector<float>{0});
    KnobGrid g = ComputeKnobGridFor(Metrics(300), 1, 1, {}, std::vector<int>{-3});
    EXPECT_EQ(g.knobCounts[0], 0);
    // With no knobs, a row keeps only the caption line and spacing, 24 px.
    EXPECT_FLOAT_EQ(g.rowOffsets[1], 16 + 4 + 4);
}
