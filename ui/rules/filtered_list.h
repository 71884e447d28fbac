#pragma once
// The list logic of filtered popups, apart from drawing: matching, the rows
// a filter leaves, group separators, the list height and the current row.
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "model/filtered_popup_item.h"
#include "model/text_match.h"

// Indices of the rows whose label or group contains the filter, in item
// order; every row for an empty filter.
std::vector<int> FilterPopupRows(std::span<const FilteredPopupItem> items, std::string_view filter);

// Separators among the shown rows: a row with a non-empty group different
// from the last such group starts one.
int CountGroupSeparators(std::span<const FilteredPopupItem> items, std::span<const int> rows);

struct FilteredListMetrics {
    float fontSize = 16;
    float lineHeight = 16;            // text line height
    float lineHeightWithSpacing = 20; // text line height + item spacing y
    float framePaddingY = 3;
    float spacingY = 4;
};

// Height of the scrolling list: one row height per shown row (one when none
// is shown) plus a line per separator, clamped to [2.25, 18.75] font sizes.
float FilteredListHeight(const FilteredListMetrics& m, int shownRows, int separators);

// The current row of a plain id selection: the first item with the selected
// id; when none has it the selection falls back to the default id. Returns
// the row index or -1.
int ResolveFilteredSelection(std::span<const FilteredPopupItem> items, uint64_t* selectedId, uint64_t defaultId);
