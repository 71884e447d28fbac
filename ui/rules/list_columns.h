#pragma once
// Which columns of a list show in the width it has: the identifying column
// (the route's or port's name) always, at its minimum width at least; the
// other columns go, least needed first, until the rest fits.
#include <span>
#include <vector>

struct ListColumn {
    float width = 0;   // the whole column: content and cell padding
    int dropOrder = 0; // 0: the identifying column, never dropped; higher goes sooner
};

std::vector<bool> FitListColumns(float available, std::span<const ListColumn> columns);
