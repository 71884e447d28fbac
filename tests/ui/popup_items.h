#pragma once
// A filtered-popup row for the tests: label, id and group.
#include <cstdint>
#include <string>
#include <utility>

#include "model/filtered_popup_item.h"

inline FilteredPopupItem Item(std::string label, uint64_t id, std::string group = {})
{
    FilteredPopupItem item;
    item.label = std::move(label);
    item.id = id;
    item.group = std::move(group);
    return item;
}
