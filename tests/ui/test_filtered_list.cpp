/*
 * Checks the pure rules behind the filtered popup list. They cover substring matching that folds
 * ASCII case only, which rows a filter keeps, how many group separators the kept rows need, the
 * clamped list height, and how a stored selection resolves to a row. Each item is built by Item
 * from a label, an id and an optional group. Rows are reported as indices into the item vector.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "popup_items.h"
#include "ui/rules/filtered_list.h"

TEST(FilteredList, MatchingIgnoresAsciiCaseOnly)
{
    EXPECT_TRUE(ContainsCaseInsensitive("xaby", "AB"));
    EXPECT_TRUE(ContainsCaseInsensitive("Piano In", "iN"));
    EXPECT_TRUE(ContainsCaseInsensitive("anything", ""));
    EXPECT_TRUE(ContainsCaseInsensitive("", ""));
    EXPECT_FALSE(ContainsCaseInsensitive("ab", "abc"));
    EXPECT_FALSE(ContainsCaseInsensitive("Ärger", "ä")); // only A..Z fold
    const std::string text = "xaby";
    const std::string needle = "BY";
    // The pointer form returns where the match starts: "BY" folds onto "by" at offset 2.
    EXPECT_EQ(ContainsCaseInsensitive(text.data(), text.data() + 4, needle.data(), needle.data() + 2), text.data() + 2);
    // An empty needle matches at the very start of the text.
    EXPECT_EQ(ContainsCaseInsensitive(text.data(), text.data() + 4, needle.data(), needle.data()), text.data());
}

TEST(FilteredList, FilterMatchesLabelsAndGroups)
{
    const std::vector<FilteredPopupItem> items{Item("Keys In", 1, "Hardware"), Item("Drums", 2, "Hardware"),
                                               Item("Pad", 3, "Inserts"), Item("Lead", 4)};
    EXPECT_EQ(FilterPopupRows(items, ""), (std::vector<int>{0, 1, 2, 3}));
    // "IN" keeps Keys In by its label and Pad by its group Inserts; Drums and Lead match neither.
    EXPECT_EQ(FilterPopupRows(items, "IN"), (std::vector<int>{0, 2}));
    EXPECT_EQ(FilterPopupRows(items, "hard"), (std::vector<int>{0, 1}));
    EXPECT_TRUE(FilterPopupRows(items, "zzz").empty());
}

TEST(FilteredList, OneSeparatorPerRunOfAGroup)
{
    std::vector<FilteredPopupItem> items{Item("a", 1, "A"), Item("b", 2, "A"), Item("c", 3, "B")};
    const std::vector<int> all{0, 1, 2};
    // Rows 0 and 1 share group A and need one separator, and row 2 opens B, so there are two.
    EXPECT_EQ(CountGroupSeparators(items, all), 2);
    const std::vector<int> onlyB{2};
    EXPECT_EQ(CountGroupSeparators(items, onlyB), 1);
    for (auto& item : items)
        item.group.clear();
    EXPECT_EQ(CountGroupSeparators(items, all), 0);
    // an ungrouped row between two runs of A does not start a new separator
    std::vector<FilteredPopupItem> mixed{Item("a", 1, "A"), Item("x", 2), Item("b", 3, "A")};
    // The run of A is not broken by the ungrouped row, so only one separator is counted.
    EXPECT_EQ(CountGroupSeparators(mixed, all), 1);
}

TEST(FilteredList, ListHeightIsClamped)
{
    FilteredListMetrics m; // 16 px font, row = 16 + 6 + 4 = 26
    // 100 rows of 26 px would be 2600 px; the height is capped at 18.75 font sizes, 300 px.
    EXPECT_FLOAT_EQ(FilteredListHeight(m, 100, 0), 18.75f * 16);
    // One row, 26 px, is raised to the floor of 2.25 font sizes, 36 px; zero rows are raised
    // likewise.
    EXPECT_FLOAT_EQ(FilteredListHeight(m, 1, 0), 2.25f * 16);
    EXPECT_FLOAT_EQ(FilteredListHeight(m, 0, 0), 2.25f * 16);
    // 3 rows and 2 separators of 20 px, 78 + 40 = 118 px, lie between the bounds and pass
    // unchanged.
    EXPECT_FLOAT_EQ(FilteredListHeight(m, 3, 2), 3 * 26 + 2 * 20);
}

TEST(FilteredList, AVanishedSelectionFallsBackToTheDefault)
{
    const std::vector<FilteredPopupItem> items{Item("One", 1), Item("Two", 2), Item("Two again", 2)};
    uint64_t selected = 2;
    // Id 2 resolves to its first row, index 1, not to the duplicate at index 2.
    EXPECT_EQ(ResolveFilteredSelection(items, &selected, 1), 1);
    selected = 99;
    // A vanished id is replaced by the default 1, which is found at row 0 and written back.
    EXPECT_EQ(ResolveFilteredSelection(items, &selected, 1), 0);
    EXPECT_EQ(selected, 1u);
    selected = 99;
    // When the default is missing too, the result is -1, yet the default is still stored.
    EXPECT_EQ(ResolveFilteredSelection(items, &selected, 77), -1);
    EXPECT_EQ(selected, 77u);
}
