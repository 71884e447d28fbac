/*
 * Checks that the scale-type picker list holds 120 entries, is one shared vector across calls, and
 * labels entries as group then name.
 */
#include <gtest/gtest.h>

#include "ui/rules/type_labels.h"

TEST(PickerItems, ScaleTypesAreBuiltOnceWithGroupAndName)
{
    const std::vector<FilteredPopupItem>& items = GetScaleTypeItems();
    ASSERT_EQ(items.size(), 120u);
    EXPECT_EQ(&items, &GetScaleTypeItems());
    EXPECT_EQ(items[1].label, "Main / Major");
    EXPECT_EQ(items[119].label, "Minor / Penta 3");
    EXPECT_EQ(items[119].id, 119u);
    EXPECT_TRUE(items[5].prefix.empty());
}
