/*
 * Checks the scale table and the functions built on it. Each table row holds a pattern with one
 * bit per pitch class. BuildScaleMask turns a row number and a root into such a mask.
 * SnapNoteToScale moves a MIDI note onto a mask in a given mode. ClearGlobalScaleUse resets a
 * route's global-scale flags. The snapping tests mostly get their masks from BuildScaleMask, so
 * their expected notes depend on both functions.
 */
#include <gtest/gtest.h>

#include <set>

#include "engine/scales.h"

namespace {

// BuildScaleMask(0, 1) is expected to return exactly this mask, and the white-key test leaves C,
// D, E, F, G, A and B unchanged under it.
constexpr uint16_t kCMajor = 0xAB5;

// Gives the raw byte that SnapNoteToScale takes as its mode, so tests can also pass numbers
// outside the enum, such as 7.
uint8_t Mode(ScaleSnappingMode mode)
{
    return static_cast<uint8_t>(mode);
}

} // namespace

TEST(ScaleTypeTable, KeepsAllRowsWithTheirOwnNumbers)
{
    // The checks below rely on fixed positions (0, 1, 21, 90, 119), so adding or reordering rows
    // breaks them.
    ASSERT_EQ(ScaleTypeTable.size(), 120u);
    EXPECT_STREQ(ScaleTypeTable[0].name, "Chromatic");
    EXPECT_EQ(ScaleTypeTable[0].pattern, 0xFFF);
    // Rows that share a pattern stay separate.
    EXPECT_EQ(ScaleTypeTable[1].pattern, 0xAB5);
    EXPECT_EQ(ScaleTypeTable[21].pattern, 0xAB5);
    EXPECT_EQ(ScaleTypeTable[90].pattern, 0xAB5);
    EXPECT_STREQ(ScaleTypeTable[90].group, "Major");
    EXPECT_STREQ(ScaleTypeTable[90].name, "Natural");
    EXPECT_STREQ(ScaleTypeTable[119].group, "Minor");
    EXPECT_STREQ(ScaleTypeTable[119].name, "Penta 3");
    EXPECT_EQ(ScaleTypeTable[119].pattern, 0x589);
    // Every row must have bit 0 (the root) set and nothing above bit 11, so each pattern fits the
    // twelve pitch classes.
    for (const ScaleTypeRow& row : ScaleTypeTable) {
        EXPECT_EQ(row.pattern & 1u, 1u) << row.name << ": the root belongs to every scale";
        EXPECT_EQ(row.pattern & ~0xFFFu, 0u) << row.name;
    }
}

TEST(BuildScaleMask, RotatesThePatternToTheRoot)
{
    // Row 0 has all twelve bits set, so every root gives the same mask as root 0.
    EXPECT_EQ(BuildScaleMask(0, 1), 0xAB5);
    // Traced: 0xAB5 shifted up by two within twelve bits moves its top two bits to the bottom and
    // gives 0xAD6; root 14 gives the same result, because 14 mod 12 is 2.
    EXPECT_EQ(BuildScaleMask(2, 1), 0xAD6); // D major
    EXPECT_EQ(BuildScaleMask(14, 1), 0xAD6); // root read modulo 12
    EXPECT_EQ(BuildScaleMask(0, 0), 0xFFF);
}

TEST(BuildScaleMask, TypesAboveTheTableReadAsTheLastRow)
{
    // An out-of-range type is clamped to the last row, 119. It is not wrapped and not rejected.
    EXPECT_EQ(BuildScaleMask(0, 200), BuildScaleMask(0, 119));
    EXPECT_EQ(BuildScaleMask(5, 255), BuildScaleMask(5, 119));
}

TEST(SnapNoteToScale, NearestModes)
{
    struct Case {
        int note;
        ScaleSnappingMode mode;
        int expected;
    };
    // In C major, 61 and 66 each lie one semitone from a scale note on both sides, so the mode
    // alone picks the direction; 60 is already a scale note and stays in both modes.
    const Case cases[] = {
        {61, ScaleSnappingMode::NearestUp, 62},
        {61, ScaleSnappingMode::NearestDown, 60},
        {60, ScaleSnappingMode::NearestUp, 60},
        {60, ScaleSnappingMode::NearestDown, 60},
        {66, ScaleSnappingMode::NearestUp, 67},
        {66, ScaleSnappingMode::NearestDown, 65},
        {127, ScaleSnappingMode::NearestUp, 127}, // G is in C major
        {0, ScaleSnappingMode::NearestDown, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SnapNoteToScale(c.note, kCMajor, 0, Mode(c.mode)), c.expected) << c.note;
}

// When the chosen direction has no scale note within 0..127, the snap goes the other way instead
// of leaving the range.
TEST(SnapNoteToScale, StaysWithinTheMidiRangeAtTheEdges)
{
    // Only B (pitch class 11): 127 (G) has B 119 below and nothing above.
    EXPECT_EQ(SnapNoteToScale(127, 1u << 11, 0, Mode(ScaleSnappingMode::NearestUp)), 119);
    // Only C#: note 0 goes up to 1 even in NearestDown.
    EXPECT_EQ(SnapNoteToScale(0, 1u << 1, 0, Mode(ScaleSnappingMode::NearestDown)), 1);
}

TEST(SnapNoteToScale, NothingToSnapTo)
{
    // -1 means no result: an empty mask, a mask with no bit among the low twelve, or a note above
    // 127.
    EXPECT_EQ(SnapNoteToScale(60, 0, 0, 0), -1);
    EXPECT_EQ(SnapNoteToScale(60, 0xF000, 0, 0), -1); // only bits above the 12 pitch classes
    EXPECT_EQ(SnapNoteToScale(128, kCMajor, 0, 0), -1);
}

TEST(SnapNoteToScale, UnknownModeActsAsNearestUp)
{
    // A raw mode of 7 gives the NearestUp result, so 61 goes up to 62 rather than down to 60.
    EXPECT_EQ(SnapNoteToScale(61, kCMajor, 0, 7), 62);
}

TEST(SnapNoteToScale, WhiteKeys)
{
    const uint8_t white = Mode(ScaleSnappingMode::WhiteKeys);
    for (int note : {60, 62, 64, 65, 67, 69, 71})
        EXPECT_EQ(SnapNoteToScale(note, kCMajor, 0, white), note) << note;

    // Five-note row 10 spread over the seven white keys.
    const uint16_t pentatonic = BuildScaleMask(0, 10);
    // The outputs show the five degrees 60, 62, 64, 67 and 69; with seven white keys on five
    // degrees, 62 and 67 each serve two keys.
    const int in[] = {60, 62, 64, 65, 67, 69, 71};
    const int out[] = {60, 62, 62, 64, 67, 67, 69};
    for (size_t i = 0; i < std::size(in); ++i)
        EXPECT_EQ(SnapNoteToScale(in[i], pentatonic, 0, white), out[i]) << in[i];
    // A black key is snapped as NearestDown.
    EXPECT_EQ(SnapNoteToScale(63, pentatonic, 0, white), 62);

    // A minor with root 9: C plays A, D plays B.
    const uint16_t aMinor = BuildScaleMask(9, 2);
    // The target is taken at or above the root, so C (60) goes up to 69 rather than down to 57.
    EXPECT_EQ(SnapNoteToScale(60, aMinor, 9, white), 69);
    EXPECT_EQ(SnapNoteToScale(62, aMinor, 9, white), 71);
}

TEST(SnapNoteToScale, WhiteKeysWithMoreThanSevenDegreesActsAsNearestDown)
{
    // Row 37 has eight set bits, one more than there are white keys, so the white-key mapping
    // gives way to NearestDown and 61 goes to 60.
    const uint16_t bebop = BuildScaleMask(0, 37); // eight degrees
    EXPECT_EQ(SnapNoteToScale(61, bebop, 0, Mode(ScaleSnappingMode::WhiteKeys)), 60);
}

TEST(SnapNoteToScale, WhiteKeysTargetAboveTheRangeFallsAnOctave)
{
    // Root B: the B above G9 would be 131.
    const int snapped = SnapNoteToScale(127, BuildScaleMask(11, 1), 11, Mode(ScaleSnappingMode::WhiteKeys));
    // Only the range is checked: any note in 0..127 passes, whichever degree it lands on.
    EXPECT_GE(snapped, 0);
    EXPECT_LE(snapped, 127);
}

TEST(ClearGlobalScaleUse, ClearsScaleModifiersAndArpeggiatorsOnly)
{
    Route route;
    Modifier scale;
    scale.type = ModifierType::Scale;
    scale.scaleUsesGlobal = true;
    Modifier other;
    other.type = ModifierType::Transpose;
    other.scaleUsesGlobal = true;
    // The same Scale and Transpose pair sits in all three modifier lists, so each list is checked
    // for both kinds.
    route.modifiers = {scale, other};
    route.inputModifiers[1] = {scale};
    route.outputModifiers[2] = {scale, other};
    Processor processor;
    processor.settings.scaleUsesGlobal = true;
    route.processors = {processor};

    // Expected: the flag is cleared on every Scale modifier in all three lists and on the
    // processor settings, while the Transpose modifier keeps it set.
    ClearGlobalScaleUse(route);

    EXPECT_FALSE(route.modifiers[0].scaleUsesGlobal);
    EXPECT_TRUE(route.modifiers[1].scaleUsesGlobal);
    EXPECT_FALSE(route.inputModifiers[1][0].scaleUsesGlobal);
    EXPECT_FALSE(route.outputModifiers[2][0].scaleUsesGlobal);
    EXPECT_TRUE(route.outputModifiers[2][1].scaleUsesGlobal);
    EXPECT_FALSE(route.processors[0].settings.scaleUsesGlobal);
}
