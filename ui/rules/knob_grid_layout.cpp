/*
 * Turns GUI metrics and per-group knob counts into a KnobGrid, then tells where each group and
 * each knob cell sits from that grid alone. ComputeKnobGridFor fixes the sizes, chooses one or two
 * groups per row and adds up each row's height into rowOffsets. KnobGridGroupPosition reads those
 * offsets and centres a short last row. KnobGridCellPosition builds on it to centre each row of
 * knobs inside its group.
 */
#include "ui/rules/knob_grid_layout.h"

#include <algorithm>

KnobGrid ComputeKnobGridFor(const KnobGridMetrics& m, int groupCount, int requestedColumns,
                            std::span<const float> captionWidths, std::span<const int> knobCounts)
{
    KnobGrid g;
    g.originX = m.originX;
    g.originY = m.originY;
    g.groupCount = std::max(groupCount, 0);
    // Any request of 2 or more gives two knob columns; the request also serves as each group's
    // knob count where knobCounts gives none.
    g.columnsPerGroup = requestedColumns < 2 ? 1 : 2;
    g.knobCounts.assign(g.groupCount, std::max(requestedColumns, 1));
    for (size_t i = 0; i < knobCounts.size() && i < g.knobCounts.size(); ++i)
        g.knobCounts[i] = std::max(knobCounts[i], 0);
    // At scale 1 a knob is 84 px and a cell 108 px. With spacingX 8, a two-column group is 2*108+8
    // = 224 px wide unless a caption is wider.
    g.knobSize = 84.0f * m.scale;
    g.cellWidth = g.knobSize + 24.0f * m.scale;
    g.cellSpacing = m.spacingX;
    g.groupSpacing = m.spacingX;
    g.lineHeight = m.lineHeight;
    g.spacingY = m.spacingY;
    float widestCaption = 0;
    for (float w : captionWidths)
        widestCaption = std::max(widestCaption, w);
    g.groupWidth = std::max(widestCaption, g.columnsPerGroup * g.cellWidth + (g.columnsPerGroup - 1) * m.spacingX);

    int rows = 0;
    if (g.groupCount == 1) {
        g.groupsPerRow = 1;
        rows = 1;
    } else if (g.groupCount >= 2) {
        // n groups need n*groupWidth+(n-1)*spacing, so adding one spacing to both sides counts
        // them: 460 px for 224-px groups gives (8+460)/(8+224) = 2.
        const int fit = static_cast<int>((m.spacingX + m.availableWidth) / (m.spacingX + g.groupWidth));
        g.groupsPerRow = fit > 1 ? 2 : 1;
        rows = g.groupsPerRow == 1 ? g.groupCount : (g.groupCount + 1) / 2;
    }

    g.rowOffsets.assign(1, 0.0f);
    for (int r = 0; r < rows; ++r) {
        int k = 0;
        for (int c = 0; c < g.groupsPerRow; ++c) {
            const int group = r * g.groupsPerRow + c;
            if (group < g.groupCount)
                k = std::max(k, (g.knobCounts[group] + g.columnsPerGroup - 1) / g.columnsPerGroup);
        }
        const float h = m.lineHeight + m.spacingY + k * (m.spacingY + g.knobSize + m.lineHeight) +
                        std::max(k - 1, 0) * m.spacingY + m.spacingY;
        g.rowOffsets.push_back(g.rowOffsets.back() + h);
    }

    const float rowWidth = g.groupWidth * g.groupsPerRow + std::max(g.groupsPerRow - 1, 0) * g.groupSpacing;
    g.offsetX = std::max(0.0f, (m.availableWidth - rowWidth) / 2);
    return g;
}

void KnobGridGroupPosition(const KnobGrid& grid, int group, float* left, float* top)
{
    const int perRow = std::max(grid.groupsPerRow, 1);
    const int row = group / perRow;
    const int column = group % perRow;
    // A last row with fewer groups is centred: one group where a row holds two 224-px groups
    // shifts by (456-224)/2 = 116 px.
    const int inRow = std::min(perRow, grid.groupCount - row * perRow);
    auto width = [&](int n) { return n * grid.groupWidth + std::max(n - 1, 0) * grid.groupSpacing; };
    const float shift = inRow < perRow ? std::max(0.0f, (width(perRow) - width(inRow)) / 2) : 0.0f;
    *left = grid.originX + grid.offsetX + shift + column * (grid.groupWidth + grid.groupSpacing);
    // A negative group reads row 0, and a group past the end reads the last offset, the grid's
    // bottom.
    const size_t r = std::min<size_t>(static_cast<size_t>(std::max(row, 0)), grid.rowOffsets.size() - 1);
    *top = grid.originY + grid.rowOffsets[r];
}

void KnobGridCellPosition(const KnobGrid& grid, int group, int knob, int knobCountOverride, float* left, float* top)
{
    float groupLeft = 0, groupTop = 0;
    KnobGridGroupPosition(grid, group, &groupLeft, &groupTop);
    int count = knobCountOverride;
    // A group outside knobCounts with no override counts 0 knobs.
    if (count == 0 && group >= 0 && group < static_cast<int>(grid.knobCounts.size()))
        count = grid.knobCounts[group];
    const int cols = grid.columnsPerGroup;
    const int knobRow = knob / cols;
    const int knobColumn = knob % cols;
    // n is the number of knobs on this knob row, so a short row is centred: 3 knobs in two columns
    // leave the third alone, 58 px in from the left of a 224-px group.
    const int n = std::clamp(count - cols * knobRow, 0, cols);
    const float rowWidth = n * grid.cellWidth + std::max(n - 1, 0) * grid.cellSpacing;
    *left = groupLeft + std::max(0.0f, (grid.groupWidth - rowWidth) / 2) + knobColumn * (grid.cellWidth + grid.cellSpacing);
    *top = groupTop + grid.lineHeight + grid.spacingY + knobRow * (grid.knobSize + grid.spacingY + grid.lineHeight);
}
