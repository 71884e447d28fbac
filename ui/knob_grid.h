#pragma once
// Layout widgets of the editors: knob grids, two-column property tables,
// striped tables with their header row, and collapsible section headers.
// UI thread only.
#include <imgui.h>

#include "ui/rules/knob_grid_layout.h"

// From the current cursor and available width; captions and counts may be
// null (counts default to the requested columns).
KnobGrid ComputeKnobGrid(int groupCount, int requestedColumns, const char* const* captions, int captionCount,
                         const int* knobCounts, int knobCountCount);
void DrawKnobGridCaption(const KnobGrid& grid, int group, const char* text);
// Moves the cursor to the knob's cell; draw a large knob with caption width
// grid.cellWidth there.
void KnobGridCell(const KnobGrid& grid, int group, int knob, int knobCountOverride = 0);
void EndKnobGrid(const KnobGrid& grid);

// Label column "Title" (7.5 font sizes) and "Property"; when it returns
// true the caller ends the table and pops one style variable.
bool BeginPropertyTable(const char* id, ImGuiTableFlags flags = 0);
float PropertyLabel(const char* labelKey);
void PropertyRowLabel(const char* labelKey);

// Alternating rows, no light borders; when it returns true the caller ends
// the table and pops one style colour.
bool BeginStripedTable(const char* id, int columns, ImGuiTableFlags flags = 0);
void DrawTableHeaderRow();

// A knob-faced bar that opens and closes a section; the state lives as long
// as the GUI context.
bool SectionHeader(const char* id, const char* icon, const char* title, bool defaultOpen);
