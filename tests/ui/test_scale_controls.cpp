// Scale rows of a property table in headless frames.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/scales.h"
#include "ui/editors/scale_controls.h"
#include "ui/knob_grid.h"
#include "ui/labels.h"
#include "ui/rules/type_labels.h"
#include "ui/ui_probe.h"
#include "ui_harness/ui_harness.h"
#include "widget_window.h"

namespace {

// The four values DrawScaleControls edits through pointers; each test keeps one instance alive for
// its whole frame loop, and the defaults hold unless a test sets a field.
struct ScaleValues {
    bool usesGlobal = false;
    uint8_t root = 0;
    uint8_t type = 0;
    ScaleSnappingMode mode = ScaleSnappingMode::NearestUp;
};

// Returns a draw callback that captures v by reference, so clicks in later frames write straight
// into the caller's ScaleValues; the caller must keep v alive while ui.draw holds the callback.
// The "modifier_" prefix is why every row's probe id starts with "modifier_scale_".
std::function<void()> ScaleTable(ScaleValues& v, bool allowGlobal, ImVec2 size = ImVec2(1000, 700))
{
    return InTestWindow(
        [&v, allowGlobal] {
            // EndTable and PopStyleVar run only inside this branch, that is, only when
            // BeginPropertyTable returned true.
            if (BeginPropertyTable("scale_table")) {
                DrawScaleControls(&v.usesGlobal, &v.root, &v.type, &v.mode, allowGlobal, "modifier_");
                ImGui::EndTable();
                ImGui::PopStyleVar();
            }
        },
        size);
}

// Reads the label of a row's current-value probe item; for example, row "root" looks up
// "modifier_scale_root/current". A row not drawn this frame gives "<absent>", so a test can check
// text and presence with the same call.
std::string Current(const char* row)
{
    const ProbeItem* item = FindProbeItem(std::string("modifier_scale_") + row + "/current");
    return item ? item->label : std::string("<absent>");
}

// The picker buttons in drawing order.
std::vector<const ProbeItem*> Buttons()
{
    // Collects each probe item whose id is a filtered popup button face, in probe order. Index 0
    // is the first picker drawn, so every index shifts by one when the source row is present.
    std::vector<const ProbeItem*> faces;
    for (const ProbeItem& item : Probe().items)
        if (item.id == "##filtered_popup_button/face")
            faces.push_back(&item);
    return faces;
}

void ClickButton(UiHarness& ui, int index)
{
    // at() throws on a missing index, so a test fails loudly if fewer pickers were drawn than it
    // expects. The click lands on the face's centre, and the test steps a frame before choosing
    // from the list.
    const ProbeItem* face = Buttons().at(index);
    ui.Click(Centre(face->min, face->max));
}

} // namespace

TEST(ScaleControls, RowsFollowTheSourceAndTheGlobalOption)
{
    UiHarness ui;
    ScaleValues v;
    v.root = 2;
    v.type = 1;
    v.mode = ScaleSnappingMode::WhiteKeys;
    // Without the global option there is no source row, so three pickers are drawn: root, type and
    // snapping. Root 2 shows "D".
    ui.draw = ScaleTable(v, false);
    ui.Step();
    EXPECT_EQ(Current("source"), "<absent>");
    EXPECT_EQ(Current("root"), "D");
    EXPECT_EQ(Current("type"), GetScaleTypeItems()[1].label);
    EXPECT_EQ(Current("snapping"), "modifier.scale_snapping.white_keys");
    EXPECT_EQ(Buttons().size(), 3u);

    // With the global option the source row leads; choosing "global" hides
    // root and type in the frame of the choice and keeps their values.
    ui.draw = ScaleTable(v, true);
    ui.Step();
    EXPECT_EQ(Current("source"), "modifier.scale_source.custom");
    ASSERT_EQ(Buttons().size(), 4u);
    // Button 0 is now the source picker, and item 1 of its list is the global choice.
    ClickButton(ui, 0);
    ui.Step();
    // The checks follow ClickItem without another Step, so the new source text and the hidden rows
    // must already be in the frame of the click.
    ASSERT_TRUE(ui.ClickItem("##filtered_item_1"));
    EXPECT_TRUE(v.usesGlobal);
    EXPECT_EQ(Current("source"), "modifier.scale_source.global");
    EXPECT_EQ(Current("root"), "<absent>");
    EXPECT_EQ(Current("type"), "<absent>");
    EXPECT_EQ(Current("snapping"), "modifier.scale_snapping.white_keys");
    // Hiding the root and type rows does not clear their stored values.
    EXPECT_EQ(v.root, 2);
    EXPECT_EQ(v.type, 1);
}

TEST(ScaleControls, ChoosingWritesTheIdAndValuesPastTheListShowTheLastItem)
{
    UiHarness ui;
    ScaleValues v;
    // Every value is past its list: root 15, type 200, and snapping mode 7 cast outside the enum.
    v.root = 15;
    v.type = 200;
    v.mode = static_cast<ScaleSnappingMode>(7);
    ui.draw = ScaleTable(v, false);
    ui.Step(2);
    // Each out-of-range value is shown as its list's last item, while the stored numbers are left
    // exactly as they were.
    EXPECT_EQ(Current("root"), "B");
    EXPECT_EQ(Current("type"), GetScaleTypeItems().back().label);
    EXPECT_EQ(Current("snapping"), "modifier.scale_snapping.white_keys");
    EXPECT_EQ(v.root, 15); // shown, not rewritten
    EXPECT_EQ(v.type, 200);
    EXPECT_EQ(static_cast<int>(v.mode), 7);

    // With no source row, button 0 is root and button 2 is snapping. Root item 6 writes 6 and
    // shows "F#", and snapping item 1 writes NearestDown.
    ClickButton(ui, 0);
    ui.Step();
    ASSERT_TRUE(ui.ClickItem("##filtered_item_6"));
    EXPECT_EQ(v.root, 6);
    EXPECT_EQ(Current("root"), "F#"); // in the frame of the choice
    ClickButton(ui, 2);
    ui.Step();
    ASSERT_TRUE(ui.ClickItem("##filtered_item_1"));
    EXPECT_EQ(v.mode, ScaleSnappingMode::NearestDown);
}

TEST(ScaleControls, ALongScaleNameIsCutAndShownWholeInItsTooltip)
{
    UiHarness ui;
    ScaleValues v;
    // Finds the index of the longest type label, keeping the first one on ties.
    size_t longest = 0;
    for (size_t i = 0; i < GetScaleTypeItems().size(); ++i)
        if (GetScaleTypeItems()[i].label.size() > GetScaleTypeItems()[longest].label.size())
            longest = i;
    v.type = static_cast<uint8_t>(longest);
    // At 260 px wide, the type row is too narrow for that label.
    ui.draw = ScaleTable(v, false, ImVec2(260, 400));
    ui.Step();
    const std::string shown = Current("type");
    ASSERT_NE(shown, GetScaleTypeItems()[longest].label);
    // The cut text must end in kEllipsis; comparing only the tail keeps the check independent of
    // where the cut falls.
    EXPECT_EQ(shown.substr(shown.size() - std::string(kEllipsis).size()), kEllipsis);
    // The hover is followed by one Step so the tooltip is drawn, and the tooltip must carry the
    // whole label.
    ASSERT_TRUE(ui.HoverItem("modifier_scale_type/current"));
    ui.Step();
    EXPECT_EQ(ui.TooltipOf("modifier_scale_type/current"), GetScaleTypeItems()[longest].label);
}
