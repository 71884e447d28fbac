/*
 * Tests the key-mask rules behind the mask editor. The first tests pin which toolbar flag wins
 * when several are set, and how each operation changes a KeyMask. Operations either rewrite all
 * 128 note bits, split across m0 and m1, or only the twelve pitch-class bits at the bottom of m0.
 * The later tests cover the selection count, painting MIDI channels by dragging, and the default
 * note-range ends.
 */
#include <gtest/gtest.h>

#include "ui/rules/mask_edit.h"

TEST(MaskEdit, ToolbarOperationsAndTheirPriority)
{
    // The arguments rank from first to last, and a later true argument outranks every earlier one:
    // with all five set the fifth wins, and clearing it hands the choice to the fourth.
    EXPECT_EQ(PickKeyMaskOp(true, true, true, true, true), KeyMaskOp_BlackKeys);
    EXPECT_EQ(PickKeyMaskOp(true, true, true, true, false), KeyMaskOp_WhiteKeys);
    EXPECT_EQ(PickKeyMaskOp(true, true, true, false, false), KeyMaskOp_Invert);
    EXPECT_EQ(PickKeyMaskOp(true, true, false, false, false), KeyMaskOp_Clear);
    EXPECT_EQ(PickKeyMaskOp(true, false, false, false, false), KeyMaskOp_SelectAll);
    EXPECT_EQ(PickKeyMaskOp(false, false, false, false, false), KeyMaskOp_None);

    KeyMask mask;
    mask.min = 36;
    mask.max = 60;
    mask.m0 = 0x1234;
    mask.m1 = 0;
    // The range 36..60 is deliberately narrower than the keyboard, to show that note operations
    // ignore min and max and leave them untouched.
    ApplyKeyMaskOp(mask, KeyMaskOp_SelectAll, false); // all 128 notes, whatever the range
    EXPECT_EQ(mask.m0, ~uint64_t{0});
    EXPECT_EQ(mask.m1, ~uint64_t{0});
    EXPECT_EQ(mask.min, 36);
    ApplyKeyMaskOp(mask, KeyMaskOp_Invert, false);
    EXPECT_EQ(mask.m0 | mask.m1, 0u);
    ApplyKeyMaskOp(mask, KeyMaskOp_BlackKeys, false);
    for (int n = 0; n < 128; ++n) {
        const bool black = ((0x54A >> (n % 12)) & 1) != 0;
        // Notes 0..63 live in m0 and notes 64..127 in m1 at bit n - 64, so for example note 70 is
        // bit 6 of m1.
        const bool set = n < 64 ? (mask.m0 >> n) & 1 : (mask.m1 >> (n - 64)) & 1;
        ASSERT_EQ(set, black) << n;
    }
}

TEST(MaskEdit, PitchClassOperationsTouchOnlyTheTwelveBits)
{
    KeyMask mask;
    // Every bit above the low twelve is set, plus bit 1, so the test can tell a pitch-class write
    // from one that spills into higher notes.
    mask.m0 = ~uint64_t{0} << 12 | 0x002;
    const uint64_t high = mask.m0 & ~uint64_t{0xFFF};
    // In pitch-class mode the white-key pattern replaces the twelve bits, so the stray bit 1 is
    // cleared rather than kept.
    ApplyKeyMaskOp(mask, KeyMaskOp_WhiteKeys, true);
    EXPECT_EQ(mask.m0 & 0xFFF, 0xAB5u); // bits 0, 2, 4, 5, 7, 9, 11
    EXPECT_EQ(mask.m0 & ~uint64_t{0xFFF}, high);
    ApplyKeyMaskOp(mask, KeyMaskOp_Invert, true);
    // Inverting flips only the twelve bits: 0xAB5 becomes its 12-bit complement 0x54A, while the
    // higher bits stay as saved in high.
    EXPECT_EQ(mask.m0 & 0xFFF, 0x54Au);
    ApplyKeyMaskOp(mask, KeyMaskOp_Clear, true);
    EXPECT_EQ(mask.m0, high);
    // The default m1 is all ones, and no pitch-class operation touches it.
    EXPECT_EQ(mask.m1, ~uint64_t{0});
}

TEST(MaskEdit, SummaryCountsTheRangeOrThePitchClasses)
{
    KeyMask mask; // all set, 21..108
    // The count is inclusive at both ends, so 21..108 gives 108 - 21 + 1 = 88.
    EXPECT_EQ(CountKeyMaskSelection(mask, false), 88);
    mask.min = 60;
    mask.max = 60;
    EXPECT_EQ(CountKeyMaskSelection(mask, false), 1);
    mask.min = 3;
    // With every bit set, moving min from 3 to 12 drops the pitch-class count from 9 to 0, so min
    // still limits which classes are counted.
    EXPECT_EQ(CountKeyMaskSelection(mask, true), 9);
    mask.min = 12;
    EXPECT_EQ(CountKeyMaskSelection(mask, true), 0);
}

TEST(MaskEdit, ChannelDragPaintsTheClickedState)
{
    uint16_t mask = 0xFFFF;
    ChannelDrag drag;
    // Channel index 2 is shown as channel 3; the click flips bit 2 and returns true, and the drag
    // then remembers "off" as the state to paint.
    EXPECT_TRUE(StepChannelToggle(drag, &mask, 2, true, true)); // click channel 3: off
    EXPECT_EQ(mask, 0xFFFB);
    for (int c = 3; c < 8; ++c)
        StepChannelToggle(drag, &mask, c, false, true);
    EXPECT_EQ(mask, 0xFF03);
    EXPECT_FALSE(StepChannelToggle(drag, &mask, 9, false, false)); // not hovered
    drag = {};
    EXPECT_FALSE(StepChannelToggle(drag, &mask, 9, false, true)); // no drag
    // Bit 4 is off in 0xFF03, so the click turns it on, and dragging onto 5 sets bit 5 too: 0xFF03
    // | 0x30 = 0xFF33.
    EXPECT_TRUE(StepChannelToggle(drag, &mask, 4, true, true));   // from an off channel: paints on
    StepChannelToggle(drag, &mask, 5, false, true);
    EXPECT_EQ(mask, 0xFF33);
}

TEST(MaskEdit, NoteRangeDefaults)
{
    // A start above the default lower end falls back to 21, while a start of 10 is kept as given.
    EXPECT_EQ(NoteRangeStartDefault(108), 21);
    EXPECT_EQ(NoteRangeStartDefault(10), 10);
    // 21 plus 87 is 108, the top of the default range; starts of 110 or more give index 0.
    EXPECT_EQ(NoteRangeEndDefaultIndex(21), 87);
    EXPECT_EQ(NoteRangeEndDefaultIndex(110), 0);
    EXPECT_EQ(NoteRangeEndDefaultIndex(127), 0);
}
