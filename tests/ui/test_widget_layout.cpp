// Knob grids, property tables and section headers in headless frames.
#include <gtest/gtest.h>

#include "ui/knob.h"
#include "ui/knob_grid.h"
#include "ui/ui_probe.h"
#include "ui_harness/ui_harness.h"
#include "widget_window.h"

TEST(WidgetLayout, KnobGridPlacesLargeKnobsInTheirCells)
{
    UiHarness ui;
    KnobGrid grid;
    float lineHeight = 0;
    double values[4] = {0, 0, 0, 0};
    ui.draw = InTestWindow([&] {
        ImGui::SetCursorScreenPos(ImVec2(20, 40));
        const char* captions[] = {"Timing", "Velocity"};
        const int counts[] = {2, 2};
        // The grid is computed inside the draw callback for 2 groups of 2 knobs each, and then
        // every cell is placed through it.
        grid = ComputeKnobGrid(2, 2, captions, 2, counts, 2);
        for (int g = 0; g < 2; ++g) {
            DrawKnobGridCaption(grid, g, captions[g]);
            for (int k = 0; k < 2; ++k) {
                KnobGridCell(grid, g, k);
                KnobOptions o;
                o.minimum = 0;
                o.maximum = 1;
                o.captionWidth = grid.cellWidth;
                // All four knobs share the label "Knob##cell", so the pushed index keeps their
                // ImGui ids apart; the probe lookup is expected to return the last knob drawn,
                // group 1 knob 1.
                ImGui::PushID(g * 2 + k);
                Knob("Knob##cell", &values[g * 2 + k], o);
                ImGui::PopID();
            }
        }
        EndKnobGrid(grid);
        // The cursor after EndKnobGrid must lie below every row, at least 40 plus the last row
        // offset.
        lineHeight = ImGui::GetCursorScreenPos().y;
    });
    ui.Step();
    EXPECT_EQ(grid.groupsPerRow, 2); // the window is wide enough for both groups
    EXPECT_FLOAT_EQ(grid.knobSize, 84);
    float left = 0, top = 0;
    KnobGridCellPosition(grid, 1, 1, 0, &left, &top);
    const ProbeItem* last = FindProbeItem("Knob##cell");
    ASSERT_NE(last, nullptr);
    EXPECT_FLOAT_EQ(last->min.x, left);
    EXPECT_FLOAT_EQ(last->min.y, top);
    EXPECT_FLOAT_EQ(last->max.x - last->min.x, grid.cellWidth);
    EXPECT_GE(lineHeight, 40 + grid.rowOffsets.back());
}

TEST(WidgetLayout, SectionHeaderTogglesOnPressAndKeepsItsState)
{
    UiHarness ui;
    bool open = false;
    bool second = false;
    ui.draw = InTestWindow([&] {
        // The last argument is the starting state: Timing starts open and Extra starts closed.
        open = SectionHeader("##timing", "T", "Timing", true);
        second = SectionHeader("##extra", "E", "Extra", false);
    });
    ui.Step();
    EXPECT_TRUE(open);
    EXPECT_FALSE(second);
    ImVec2 c;
    ASSERT_TRUE(ui.ItemCentre("##timing", c));
    ui.MoveMouse(c);
    // Press without releasing; the header must already flip during this frame.
    ImGui::GetIO().MouseDown[0] = true;
    ui.Step();
    EXPECT_FALSE(open); // on the press, before the release
    ImGui::GetIO().MouseDown[0] = false;
    // Releasing over three more frames must not flip it back, so the header toggles once per
    // press.
    ui.Step(3);
    EXPECT_FALSE(open);
    // Extra opens on its own click while Timing stays closed, so each header keeps its own state.
    ui.ClickItem("##extra");
    EXPECT_TRUE(second);
    EXPECT_FALSE(open);
}

TEST(WidgetLayout, PropertyTableHasAFixedLabelColumnAndPopsItsPadding)
{
    UiHarness ui;
    float labelColumn = -1;
    ImVec2 paddingBefore, paddingInside, paddingAfter;
    bool ok = false;
    ui.draw = InTestWindow([&] {
        paddingBefore = ImGui::GetStyle().CellPadding;
        if (BeginPropertyTable("##props")) {
            paddingInside = ImGui::GetStyle().CellPadding;
            ImGui::TableNextRow();
            PropertyRowLabel("modifier.note_range");
            labelColumn = ImGui::GetCursorScreenPos().x;
            ImGui::TextUnformatted("value");
            ImGui::EndTable();
            // BeginPropertyTable leaves one style var pushed and BeginStripedTable leaves one
            // style colour pushed; the caller pops each after EndTable, and only when Begin
            // returned true.
            ImGui::PopStyleVar();
        }
        if (BeginStripedTable("##list", 2)) {
            ImGui::TableSetupColumn("Name");
            ImGui::TableSetupColumn("State");
            DrawTableHeaderRow();
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            ImGui::TextUnformatted("row");
            ImGui::EndTable();
            ImGui::PopStyleColor();
        }
        paddingAfter = ImGui::GetStyle().CellPadding;
        ok = true;
    });
    ui.Step(2);
    ASSERT_TRUE(ok);
    // Inside the property table the cell padding is 8 by 4.
    EXPECT_FLOAT_EQ(paddingInside.x, 8);
    EXPECT_FLOAT_EQ(paddingInside.y, 4);
    EXPECT_FLOAT_EQ(paddingAfter.x, paddingBefore.x); // both tables left the style as it was
    EXPECT_FLOAT_EQ(paddingAfter.y, paddingBefore.y);
    // "Property" column starts after the 7.5-font-size label column and its padding.
    EXPECT_NEAR(labelColumn, 8 /*window*/ + 7.5f * 16 + 2 * 8, 3.0f);
}
