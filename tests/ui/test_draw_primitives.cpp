// The five drawing primitives: geometry and that they draw.
#include <imgui.h>

#include <gtest/gtest.h>

#include "ui/draw_primitives.h"
#include "ui/theme.h"
#include "ui_harness/ui_harness.h"

namespace {

TEST(DrawPrimitives, Geometry)
{
    ImVec2 c1;
    ImVec2 c2;
    // When both ends share x = 50, both control points stay at that x, so the curve is a straight
    // vertical line.
    ConnectorControlPoints(ImVec2(50, 10), ImVec2(50, 200), c1, c2);
    EXPECT_EQ(c1.x, 50.0f) << "two ends at the same x make a straight vertical curve";
    EXPECT_EQ(c2.x, 50.0f);
    ConnectorControlPoints(ImVec2(0, 10), ImVec2(100, 40), c1, c2);
    // Each control point keeps the y of its own end, and for a 100-wide span the two x values sit
    // at 45 and 55.
    EXPECT_FLOAT_EQ(c1.x, 45.0f);
    EXPECT_FLOAT_EQ(c1.y, 10.0f);
    EXPECT_FLOAT_EQ(c2.x, 55.0f);
    EXPECT_FLOAT_EQ(c2.y, 40.0f);

    // The fade depth is half the side for a 100-high or 80-wide rectangle, but 60 rather than 200
    // for a 400-high one.
    EXPECT_FLOAT_EQ(ComputeEdgeFadeDepths(ImVec2(0, 0), ImVec2(300, 100)).y, 50.0f);
    EXPECT_FLOAT_EQ(ComputeEdgeFadeDepths(ImVec2(0, 0), ImVec2(300, 400)).y, 60.0f);
    EXPECT_FLOAT_EQ(ComputeEdgeFadeDepths(ImVec2(0, 0), ImVec2(80, 400)).x, 40.0f);

    // Labels are centred on their velocity but kept inside the plot.
    EXPECT_FLOAT_EQ(VelocityLabelX(10, 137, 127, 20), 117.0f) << "127 never passes the right edge";
    EXPECT_FLOAT_EQ(VelocityLabelX(10, 137, 0, 8), 10.0f);
    // On a plot from 0 to 254, velocity 64 falls at x 128, so a 10-wide label centred on it starts
    // at 123.
    EXPECT_FLOAT_EQ(VelocityLabelX(0, 254, 64, 10), 128.0f - 5.0f);
}

TEST(DrawPrimitives, EachDrawsOnItsList)
{
    UiHarness ui;
    int emptyFades = -1;
    int counts[5] = {};
    ui.draw = [&] {
        ImGui::Begin("w", nullptr, ImGuiWindowFlags_NoSavedSettings);
        ImDrawList* draw = ImGui::GetWindowDrawList();
        // Counts the vertices a call adds to the window's draw list, so each primitive can be
        // checked for drawing anything at all.
        auto drawn = [&](auto&& fn) {
            int before = draw->VtxBuffer.Size;
            fn();
            return draw->VtxBuffer.Size - before;
        };
        const ImU32 white = IM_COL32_WHITE;
        counts[0] = drawn([&] { DrawConnectorCurve(draw, true, white, white, ImVec2(0, 0), ImVec2(100, 50), 1.0f); });
        counts[1] = drawn([&] { DrawEdgeFades(draw, ImVec2(0, 0), ImVec2(100, 100), ImVec4(0, 0, 0, 1)); });
        counts[2] = drawn([&] { DrawVelocityPlotBackground(draw, ImVec2(0, 0), ImVec2(200, 200)); });
        counts[3] = drawn([&] { DrawGradientBar(draw, ImVec2(0, 0), ImVec2(10, 100), ImVec4(1, 0, 0, 1)); });
        counts[4] = drawn([&] { DrawIndicatorDot(draw, true, true, white, white, ImVec2(50, 50), 5.0f); });
        // A rectangle with no width, from x 10 to x 10, gets no fades.
        emptyFades = drawn([&] { DrawEdgeFades(draw, ImVec2(10, 10), ImVec2(10, 100), ImVec4(0, 0, 0, 1)); });
        ImGui::End();
    };
    ui.Step();
    for (int count : counts)
        EXPECT_GT(count, 0);
    // Four strips of four vertices each give 16.
    EXPECT_EQ(counts[1], 16) << "four gradient strips";
    EXPECT_EQ(counts[3], 4) << "one gradient rectangle";
    EXPECT_EQ(emptyFades, 0) << "no width, no fades";
    // The dot drawn with both flags true sets the hand cursor for the frame.
    EXPECT_EQ(ImGui::GetMouseCursor(), ImGuiMouseCursor_Hand) << "a glowing dot shows the hand";
}

} // namespace
