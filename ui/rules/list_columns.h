#pragma once
// Which columns of a list show in the width it has: the identifying column
// (the route's or port's name) and the controls always; the other columns
// go, least needed first, until the rest fits. Where even the columns that
// stay do not fit, a column that can be cut (the name) is cut to its
// narrowest rather than lose a control.
#include <span>
#include <vector>

struct ListColumn {
    float width = 0;     // the whole column: content and cell padding
    int dropOrder = 0;   // 0: never dropped; higher goes sooner
    float narrowest = 0; // a column that stays: the width it can be cut to (0: never cut)
};

std::vector<bool> FitListColumns(float available, std::span<const ListColumn> columns);

// The width the list needs at its narrowest: every column that stays, cut
// to its narrowest.
float NarrowestListWidth(std::span<const ListColumn> columns);
