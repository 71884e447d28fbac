// Lists keep their identifying column at every width; the others go first.
#include <gtest/gtest.h>

#include <vector>

#include "ui/rules/list_columns.h"

namespace {

TEST(ListColumns, TheNameStaysAndTheLeastNeededColumnsGoFirst)
{
    // The routes list: activity, name, ports, modules, warnings, controls.
    const std::vector<ListColumn> routes = {{50, 2}, {130, 0}, {100, 4}, {160, 5}, {180, 3}, {140, 1}};
    struct Case {
        float available;
        std::vector<bool> shown;
    } cases[] = {
        {800, {true, true, true, true, true, true}},
        {700, {true, true, true, false, true, true}},
        {590, {true, true, false, false, true, true}},
        {480, {true, true, false, false, false, true}},
        {320, {true, true, false, false, false, true}},
        {300, {false, true, false, false, false, true}},
        {200, {false, true, false, false, false, false}},
        {50, {false, true, false, false, false, false}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FitListColumns(c.available, routes), c.shown) << c.available;
}

TEST(ListColumns, TheNameIsCutRatherThanLoseAControl)
{
    // A plug-ins list: name (cut to 40 at need), two counts, warnings, edit.
    const std::vector<ListColumn> plugins = {{160, 0, 40}, {60, 2}, {60, 3}, {90, 1}, {50, 0}};
    EXPECT_EQ(NarrowestListWidth(plugins), 90);
    struct Case {
        float available;
        std::vector<bool> shown;
    } cases[] = {
        {420, {true, true, true, true, true}},
        {360, {true, true, false, true, true}},
        {300, {true, false, false, true, true}},
        {210, {true, false, false, false, true}},
        // The name and the edit button no longer fit whole: the name is cut,
        // and what fits beside the cut name shows.
        {200, {true, false, false, true, true}},
        {90, {true, false, false, false, true}},
        {40, {true, false, false, false, true}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FitListColumns(c.available, plugins), c.shown) << c.available;
}

} // namespace
