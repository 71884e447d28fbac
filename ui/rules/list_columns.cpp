/*
 * Chooses visible columns. The starting total is the staying columns' width (their narrowest when
 * they alone overflow) plus every droppable column; droppable columns are then hidden one at a
 * time until the total fits.
 */
#include "ui/rules/list_columns.h"

namespace {

// The columns that stay, whole.
float StayingWidth(std::span<const ListColumn> columns)
{
    float total = 0;
    for (const ListColumn& c : columns)
        if (c.dropOrder == 0)
            total += c.width;
    return total;
}

} // namespace

std::vector<bool> FitListColumns(float available, std::span<const ListColumn> columns)
{
    std::vector<bool> shown(columns.size(), true);
    float total = StayingWidth(columns) > available ? NarrowestListWidth(columns) : StayingWidth(columns);
    for (const ListColumn& c : columns)
        if (c.dropOrder > 0)
            total += c.width;
    // The highest dropOrder goes first, ties to the earliest column: 300 available, 200 staying,
    // 80 (order 1) and 60 (order 2) drops only the 60, leaving 280.
    while (total > available) {
        int drop = -1;
        for (size_t i = 0; i < columns.size(); ++i)
            if (shown[i] && columns[i].dropOrder > 0 && (drop < 0 || columns[i].dropOrder > columns[drop].dropOrder))
                drop = static_cast<int>(i);
        if (drop < 0)
            break;
        shown[drop] = false;
        total -= columns[drop].width;
    }
    return shown;
}

float NarrowestListWidth(std::span<const ListColumn> columns)
{
    float total = 0;
    for (const ListColumn& c : columns)
        if (c.dropOrder == 0)
            total += c.narrowest > 0 && c.narrowest < c.width ? c.narrowest : c.width;
    return total;
}
