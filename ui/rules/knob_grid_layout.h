#pragma once
// Knob grid geometry as pure functions: groups of large knobs in one or two
// columns of groups, centred in the available width.
#include <span>
#include <vector>

struct KnobGrid {
    float originX = 0, originY = 0; // cursor screen position when computed
    float offsetX = 0;              // centres the grid in the available width
    int groupCount = 0;
    int groupsPerRow = 0;           // 1 or 2 (0 without groups)
    int columnsPerGroup = 1;        // knob columns inside a group
    float knobSize = 0;
    float cellWidth = 0;
    float groupWidth = 0;
    float cellSpacing = 0;
    float groupSpacing = 0;
    std::vector<int> knobCounts;
    std::vector<float> rowOffsets;  // one more entry than rows; the last is the height
    float lineHeight = 0;           // text line height used for captions
    float spacingY = 0;
};

// What the grid reads from the GUI: scale s, spacing, line height, the
// cursor, the available width and the caption widths.
struct KnobGridMetrics {
    float originX = 0, originY = 0;
    float availableWidth = 0;
    float scale = 1;
    float spacingX = 8, spacingY = 4;
    float lineHeight = 16;
};

KnobGrid ComputeKnobGridFor(const KnobGridMetrics& m, int groupCount, int requestedColumns,
                            std::span<const float> captionWidths, std::span<const int> knobCounts);

// Top-left corner of a group.
void KnobGridGroupPosition(const KnobGrid& grid, int group, float* left, float* top);
// Top-left corner of a knob's cell; knobCountOverride 0 = the group's count.
void KnobGridCellPosition(const KnobGrid& grid, int group, int knob, int knobCountOverride, float* left, float* top);
