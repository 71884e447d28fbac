// Naming held notes: chords by the table, tried from the bass upwards, and
// the note list when they form none.
#include <gtest/gtest.h>

#include <vector>

#include "ui/rules/chord_names.h"

namespace {

std::string Name(std::vector<uint8_t> notes)
{
    const std::string chord = NameChord(notes);
    return chord.empty() ? "list " + ListNoteNames(notes) : chord;
}

TEST(ChordNames, NamesChordsFromTheBassUpAndListsTheRest)
{
    struct Case {
        std::vector<uint8_t> notes;
        const char* expected;
    } cases[] = {
        {{64, 67, 72}, "C major/E"},        // E and G match no row, C does; the bass differs
        {{57, 60, 64, 67}, "A minor 7"},
        {{60, 64, 67, 69}, "C 6"},          // the same pitch classes with C lowest
        {{60, 62, 67}, "C sus2"},
        {{55, 60, 62}, "G sus4"},           // G lowest
        {{60, 64, 68}, "C augmented"},
        {{64, 68, 72}, "E augmented"},      // the bass is tried first
        {{60, 63, 66, 69}, "C diminished 7"},
        {{62, 65, 69, 72}, "D minor 7"},
        {{67, 71, 74, 77}, "G7"},
        {{60, 62, 64, 67, 70}, "C9"},
        {{48, 52, 55, 59}, "C maj7"},
        {{60, 72}, "list C3, C4"},         // one pitch class
        {{60, 62, 64}, "list C3, D3, E3"}, // three pitch classes, no row
        {{0, 127}, "list C-2, G8"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Name(c.notes), c.expected);
    EXPECT_EQ(NameChord({}), "");
    EXPECT_EQ(ListNoteNames({}), "");
}

TEST(ChordNames, HeldNotesOfTheChosenRouteOnceEachAscending)
{
    const uint64_t all = ~uint64_t{0};
    const uint64_t none = all - 1;
    const std::vector<KeyboardDisplayNote> notes = {
        {67, 90.0, 1, 0, true},  {60, 80.0, 2, 0, true}, {60, 70.0, 1, 0, true},
        {64, 60.0, 1, 500, false}, // released, still fading: not counted
        {72, 60.0, 3, 0, true},
    };
    EXPECT_EQ(CollectHeldNotes(notes, all), (std::vector<uint8_t>{60, 67, 72})) << "60 on two routes listed once";
    EXPECT_EQ(CollectHeldNotes(notes, 1), (std::vector<uint8_t>{60, 67}));
    EXPECT_EQ(CollectHeldNotes(notes, 3), (std::vector<uint8_t>{72}));
    EXPECT_TRUE(CollectHeldNotes(notes, none).empty());
    EXPECT_TRUE(CollectHeldNotes(notes, 99).empty());
}

} // namespace
