/*
 * Filters popup items by label or group and works out what the filtered list shows. The indices
 * FilterPopupRows returns are the rows CountGroupSeparators reads, and FilteredListHeight takes
 * row and separator counts.
 */
#include "ui/rules/filtered_list.h"

#include <algorithm>

std::vector<int> FilterPopupRows(std::span<const FilteredPopupItem> items, std::string_view filter)
{
    std::vector<int> rows;
    rows.reserve(items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        if (filter.empty() || ContainsCaseInsensitive(items[i].label, filter) ||
            ContainsCaseInsensitive(items[i].group, filter))
            rows.push_back(static_cast<int>(i));
    }
    return rows;
}

int CountGroupSeparators(std::span<const FilteredPopupItem> items, std::span<const int> rows)
{
    int count = 0;
    const std::string* last = nullptr;
    for (int r : rows) {
        const std::string& group = items[r].group;
        // Only non-empty groups move last, so an ungrouped row between two rows of group A starts
        // no new separator: groups A, none, A, B count 2.
        if (!group.empty() && (last == nullptr || *last != group)) {
            ++count;
            last = &group;
        }
    }
    return count;
}

float FilteredListHeight(const FilteredListMetrics& m, int shownRows, int separators)
{
    const float rowHeight = m.lineHeight + 2 * m.framePaddingY + m.spacingY;
    // With default metrics a row is 16 + 6 + 4 = 26; three rows and one separator give 78 + 20 =
    // 98, within [36, 300].
    float h = rowHeight * std::max(shownRows, 1) + m.lineHeightWithSpacing * separators;
    return std::clamp(h, 2.25f * m.fontSize, 18.75f * m.fontSize);
}

int ResolveFilteredSelection(std::span<const FilteredPopupItem> items, uint64_t* selectedId, uint64_t defaultId)
{
    auto find = [&](uint64_t id) {
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i].id == id)
                return static_cast<int>(i);
        return -1;
    };
    int row = find(*selectedId);
    // When the default id is absent too, the result is -1 while selectedId already holds the
    // default.
    if (row < 0) {
        *selectedId = defaultId;
        row = find(defaultId);
    }
    return row;
}
