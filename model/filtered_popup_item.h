#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <utility>

// One row of a filtered popup list: the model's item builders fill these, the
// GUI's filtered popup draws them.
struct FilteredPopupItem {
    std::string label;                       // row text; the filter matches it
    uint64_t id = 0;                         // handed back when the row is chosen
    std::string prefix;                      // usually one icon glyph
    std::array<float, 4> prefixColor{0, 0, 0, 0};
    bool hasPrefixColor = false;             // draw the prefix apart, in prefixColor
    std::string group;                       // a separator titled with it precedes each run of one group
};

// A plain row: its text and the id it hands back.
inline FilteredPopupItem PopupItem(std::string label, uint64_t id)
{
    FilteredPopupItem item;
    item.label = std::move(label);
    item.id = id;
    return item;
}
