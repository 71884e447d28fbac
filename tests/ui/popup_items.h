#pragma once
// Filtered-popup rows for the tests: one made, and the ones a frame showed.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "model/filtered_popup_item.h"
#include "ui/ui_probe.h"

inline FilteredPopupItem Item(std::string label, uint64_t id, std::string group = {})
{
    FilteredPopupItem item;
    item.label = std::move(label);
    item.id = id;
    item.group = std::move(group);
    return item;
}

// The labels of the rows an open filtered popup drew in the last frame.
inline std::vector<std::string> ShownPopupRows()
{
    std::vector<std::string> rows;
    for (const ProbeItem& item : Probe().items)
        if (item.id.rfind("##filtered_item_", 0) == 0)
            rows.push_back(item.label);
    return rows;
}
