#include "ui/rules/list_columns.h"

std::vector<bool> FitListColumns(float available, std::span<const ListColumn> columns)
{
    std::vector<bool> shown(columns.size(), true);
    float total = 0;
    for (const ListColumn& c : columns)
        total += c.width;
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
