// The curve editor in headless frames: labels, point repair, dragging with
// the output lock, read-only mode, a region too small for a plot, and drags
// that start on the plot.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/curves.h"
#include "ui/editors/curve_editor.h"
#include "ui/ui_probe.h"
#include "ui_harness/ui_harness.h"
#include "widget_window.h"

namespace {

// Labels of every probe item with this id, in draw order, used to read the axis ticks.
std::vector<std::string> Labels(const char* id)
{
    std::vector<std::string> labels;
    for (const ProbeItem& item : Probe().items)
        if (item.id == id)
            labels.push_back(item.label);
    return labels;
}

// Centres of all control-point handles in draw order, across every curve in the chain.
std::vector<ImVec2> Handles()
{
    std::vector<ImVec2> centres;
    for (const ProbeItem& item : Probe().items)
        if (item.id == "##point_handle")
            centres.push_back(Centre(item.min, item.max));
    return centres;
}

Modifier PointCurve(CurveType type, std::vector<CurvePoint> points)
{
    Modifier m;
    m.curveType = type;
    m.curvePoints = std::move(points);
    return m;
}

// The draw callback reads these fields on each frame, so a test can change a flag between Steps
// and the next frame uses it.
struct EditorFixture {
    std::vector<Modifier> chain;
    bool readOnly = false;
    bool aftertouch = false;
    bool controlChange = false;
    float afterY = 0; // the cursor after the editor's item

    void operator()()
    {
        // One layer covering the whole chain, drawn in a single colour.
        const CurveEditorLayer layer{&chain, IM_COL32(200, 90, 255, 255)};
        // Only the read-only, aftertouch and controller flags vary between tests. The other
        // arguments are held fixed.
        DrawCurveEditor({&layer, 1}, ~uint64_t{0}, 255, readOnly, false, aftertouch, controlChange, 0);
        // Records where the cursor ends up, so the too-small test can measure the space the editor
        // kept.
        afterY = ImGui::GetCursorScreenPos().y;
    }
};

class CurveEditorTest : public ::testing::Test {
protected:
    // The drag state and the output lock are shared globals. They are reset before each test and
    // again after it, so a drag left open cannot carry over.
    void SetUp() override
    {
        CurvePointDragState() = {};
        CurveOutputAxisLocked() = true;
    }
    void TearDown() override { SetUp(); }
};

} // namespace

TEST_F(CurveEditorTest, AxisLabelsPerPlotKind)
{
    UiHarness ui;
    EditorFixture editor;
    editor.chain = {Modifier{}};
    ui.draw = InTestWindow([&] { editor(); }, ImVec2(400, 500));
    ui.Step();
    // The velocity axis starts at 1 and the controller axis at 0. The y axis lists no bottom tick.
    EXPECT_EQ(Labels("##axis_label_x"), (std::vector<std::string>{"1", "64", "127"}));
    EXPECT_EQ(Labels("##axis_label_y"), (std::vector<std::string>{"64", "127"}));
    editor.controlChange = true;
    ui.Step();
    EXPECT_EQ(Labels("##axis_label_x"), (std::vector<std::string>{"0", "64", "127"}));
    EXPECT_EQ(Labels("##axis_label_y"), (std::vector<std::string>{"64", "127"}));
    // A default Modifier is a formula curve, so it has no handles and no lock toggle.
    EXPECT_TRUE(Handles().empty()) << "formula curves have no control points";
    EXPECT_EQ(FindProbeItem("##lock_output_axis"), nullptr);
}

TEST_F(CurveEditorTest, TooSmallRegionDrawsNothingAndKeepsItsSpace)
{
    UiHarness ui;
    EditorFixture editor;
    editor.chain = {PointCurve(CurveType::Custom, {})};
    float startY = 0;
    ui.draw = InTestWindow(
        [&] {
            // A child only 30 wide is too narrow for a plot.
            ImGui::BeginChild("narrow", ImVec2(30, 200));
            startY = ImGui::GetCursorScreenPos().y;
            editor();
            ImGui::EndChild();
        },
        ImVec2(400, 400));
    ui.Step();
    EXPECT_EQ(FindProbeItem("##curve_plot"), nullptr);
    EXPECT_TRUE(Handles().empty());
    EXPECT_GT(editor.afterY, startY + 10) << "the dummy item takes the width as its height";
}

TEST_F(CurveEditorTest, PointListsAreRepairedOnTheFirstFrame)
{
    UiHarness ui;
    EditorFixture editor;
    std::vector<CurvePoint> twenty;
    // Inputs and outputs run 1, 7, …, 115.
    for (int i = 0; i < 20; ++i)
        twenty.push_back({static_cast<uint8_t>(1 + i * 6), static_cast<uint8_t>(1 + i * 6)});
    // Four curves: one point (too few), twenty (too many), an advanced calibration holding the
    // standard list, and a formula curve.
    editor.chain = {PointCurve(CurveType::Custom, {{40, 40}}), PointCurve(CurveType::Custom, twenty),
                    PointCurve(CurveType::CalibrationAdvanced, DefaultCurvePoints(CurveType::CalibrationStandard)),
                    Modifier{}};
    ui.draw = InTestWindow([&] { editor(); }, ImVec2(400, 500));
    ui.Step();
    // The lone point is replaced by Custom's default, whose first two inputs are 1 and 33.
    EXPECT_EQ(editor.chain[0].curvePoints, DefaultCurvePoints(CurveType::Custom));
    EXPECT_EQ(editor.chain[0].curvePoints.front().in, 1);
    EXPECT_EQ(editor.chain[0].curvePoints[1].in, 33);
    EXPECT_EQ(editor.chain[1].curvePoints.size(), 16u);
    EXPECT_EQ(editor.chain[2].curvePoints, DefaultCurvePoints(CurveType::CalibrationAdvanced));
    // Custom's default gives 5 handles, the trimmed list 16 and the advanced default 8. The
    // formula curve adds none.
    EXPECT_EQ(Handles().size(), 5u + 16u + 8u);
    EXPECT_NE(FindProbeItem("##lock_output_axis"), nullptr);

    editor.readOnly = true;
    ui.Step();
    EXPECT_TRUE(Handles().empty());
    EXPECT_EQ(FindProbeItem("##lock_output_axis"), nullptr) << "no lock in read-only mode";
}

TEST_F(CurveEditorTest, DraggingRespectsTheOutputLock)
{
    UiHarness ui;
    EditorFixture editor;
    editor.chain = {PointCurve(CurveType::Custom, DefaultCurvePoints(CurveType::Custom))};
    ui.draw = InTestWindow([&] { editor(); }, ImVec2(400, 500));
    ui.Step();
    const ProbeItem* plot = FindProbeItem("##curve_plot");
    ASSERT_NE(plot, nullptr);
    // The plot's width, used to scale the drag distances so they do not depend on the window size.
    const float side = plot->max.x - plot->min.x;

    // Locked: up and to the right changes only the input; past neighbours is allowed.
    ImVec2 middle = Handles()[2];
    // With the lock on, the output stays 64. The input is allowed past its neighbour at 96, and
    // the list order is kept.
    ui.Drag(middle, ImVec2(middle.x + side * 0.3f, middle.y - side * 0.3f));
    ui.Step();
    EXPECT_EQ(editor.chain[0].curvePoints[2].out, 64);
    EXPECT_GT(editor.chain[0].curvePoints[2].in, 96) << "dragged past its right neighbour";
    EXPECT_EQ(editor.chain[0].curvePoints[3].in, 96) << "the list order is not changed";
    EXPECT_EQ(CurvePointDragState().point, -1) << "released";

    // Left of the plot gives input 1.
    const ImVec2 first = Handles()[0];
    // Point 1 is dropped left of the plot and its input clamps to 1. This is checked without a
    // further Step.
    ui.Drag(Handles()[1], ImVec2(plot->min.x - 50, first.y));
    EXPECT_EQ(editor.chain[0].curvePoints[1].in, 1);

    // Unlocked: the output follows too, right of the plot gives 127.
    ASSERT_TRUE(ui.ClickItem("##lock_output_axis/face"));
    ui.Step();
    EXPECT_FALSE(CurveOutputAxisLocked());
    const ImVec2 last = Handles()[4];
    // Dropped beyond the right edge at half height: the input clamps to 127 and the output lands
    // near the middle value 64.
    ui.Drag(last, ImVec2(plot->max.x + 40, plot->min.y + side * 0.5f));
    ui.Step();
    EXPECT_EQ(editor.chain[0].curvePoints[4].in, 127);
    EXPECT_NEAR(editor.chain[0].curvePoints[4].out, 64, 1);
}

TEST_F(CurveEditorTest, MarkersOfEveryAgeAndKindDrawWithoutFault)
{
    UiHarness ui;
    EditorFixture editor;
    editor.chain = {Modifier{}};
    // Odd events: an output note whose velocity changed from 1 to 127, a note timed in the future,
    // and a controller value off the plot.
    std::vector<NoteMonitorEvent> notes(3);
    std::vector<AftertouchMonitorEvent> pressure(2);
    std::vector<ControlChangeMonitorEvent> controllers(2);
    notes[0].outputSide = true;
    notes[0].velocity = 127;
    notes[0].velocityBefore = 1;
    notes[1].timeMs = ~uint64_t{0}; // in the future: age 0
    notes[1].outputSide = true;
    controllers[0].valueIn = 200; // off the plot: still only a circle
    // The marker sources are a global, so they are saved here and restored after the three frames.
    const CurveMarkerSources saved = CurveEditorMarkerSources();
    EXPECT_NE(saved.notes, nullptr) << "the event pump's lists by default";
    CurveEditorMarkerSources() = {&notes, &pressure, &controllers};
    ui.draw = InTestWindow([&] { editor(); }, ImVec2(400, 500));
    // One frame each for the velocity, aftertouch and controller plots, so each reads its own
    // list.
    ui.Step();
    editor.aftertouch = true;
    ui.Step();
    editor.aftertouch = false;
    editor.controlChange = true;
    ui.Step();
    CurveEditorMarkerSources() = saved;
    EXPECT_NE(FindProbeItem("##curve_plot"), nullptr);
}

TEST_F(CurveEditorTest, ADragThatStartsOnThePlotNeverMovesTheWindow)
{
    UiHarness ui;
    EditorFixture editor;
    editor.chain = {PointCurve(CurveType::Custom, DefaultCurvePoints(CurveType::Custom))};
    const std::vector<CurvePoint> before = editor.chain[0].curvePoints;
    ImVec2 windowPos;
    // A plain movable window, so a drag on empty space would normally move it unless the plot
    // captures the drag.
    ui.draw = [&] {
        ImGui::SetNextWindowPos(ImVec2(20, 20), ImGuiCond_FirstUseEver);
        ImGui::SetNextWindowSize(ImVec2(400, 500), ImGuiCond_FirstUseEver);
        ImGui::Begin("Movable plot", nullptr, ImGuiWindowFlags_NoSavedSettings);
        editor();
        windowPos = ImGui::GetWindowPos();
        ImGui::End();
    };
    ui.Step();
    const ProbeItem* plot = FindProbeItem("##curve_plot");
    ASSERT_NE(plot, nullptr);
    const float side = plot->max.x - plot->min.x;
    // 14 pixels right of handle 2: near the handle but not on it.
    const ImVec2 nearMiss(Handles()[2].x + 14, Handles()[2].y);
    // One start on empty plot area at 80% across and down, and one near miss.
    const ImVec2 starts[] = {ImVec2(plot->min.x + 0.8f * side, plot->min.y + 0.8f * side), nearMiss};
    for (const ImVec2& start : starts) {
        ui.Drag(start, ImVec2(start.x + 100, start.y + 60));
        ui.Step();
        EXPECT_FLOAT_EQ(windowPos.x, 20.0f) << "from " << start.x << "," << start.y;
        EXPECT_FLOAT_EQ(windowPos.y, 20.0f);
        // Neither drag moved the window, changed the point count or shifted any input.
        EXPECT_EQ(editor.chain[0].curvePoints.size(), before.size());
        for (size_t i = 0; i < before.size(); ++i)
            EXPECT_EQ(editor.chain[0].curvePoints[i].in, before[i].in) << "point " << i;
    }
}
