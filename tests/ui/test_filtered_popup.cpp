// Filtered popups in headless frames.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "popup_items.h"
#include "ui/filtered_popup.h"
#include "ui/ui_probe.h"
#include "ui_harness/ui_harness.h"
#include "widget_window.h"

namespace {

} // namespace

TEST(FilteredPopup, OpeningEmptiesTheFilterAndTypingFiltersRows)
{
    UiHarness ui;
    std::vector<FilteredPopupItem> items{Item("Keys In", 1, "Hardware"), Item("Drums", 2, "Hardware"),
                                         Item("Pad", 3, "Inserts"), Item("Lead", 4)};
    char filter[kFilterBufferSize] = "old text";
    uint64_t selected = 2;
    ui.draw = InTestWindow([&] {
        FilteredCombo("ports", "routing.input", filter, items, "ports.none", &selected, 1, "common.none");
    });
    ui.Step();
    const ProbeItem* header = FindProbeItem("##filtered_popup_button");
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->label, "Drums");
    ui.Click(Centre(FindProbeItem("##filtered_popup_button/face")->min,
                    FindProbeItem("##filtered_popup_button/face")->max));
    ui.Step();
    EXPECT_STREQ(filter, "");
    EXPECT_EQ(ShownPopupRows(), (std::vector<std::string>{"Keys In", "Drums", "Pad", "Lead"}));
    ui.TypeText("IN"); // the filter box has the keyboard focus
    ui.Step();
    EXPECT_STREQ(filter, "IN");
    EXPECT_EQ(ShownPopupRows(), (std::vector<std::string>{"Keys In", "Pad"}));
    ui.TypeText("zzz");
    ui.Step();
    EXPECT_TRUE(ShownPopupRows().empty());
    ASSERT_NE(FindProbeItem("##filtered_empty"), nullptr);
    EXPECT_EQ(FindProbeItem("##filtered_empty")->label, "common.no_matches");
}

TEST(FilteredPopup, ClickingARowChoosesItAndTheCurrentRowChangesNothing)
{
    UiHarness ui;
    std::vector<FilteredPopupItem> items{Item("One", 1), Item("Two", 2), Item("Three", 3)};
    char filter[kFilterBufferSize] = "";
    uint64_t selected = 99; // vanished: falls back to the default
    int writes = 0;
    ui.draw = InTestWindow([&] {
        const uint64_t before = selected;
        FilteredCombo("numbers", "common.number", filter, items, "common.empty", &selected, 2, "common.none");
        writes += before != selected ? 1 : 0;
    });
    ui.Step();
    EXPECT_EQ(selected, 2u);
    EXPECT_EQ(FindProbeItem("##filtered_popup_button")->label, "Two");
    auto open = [&] {
        const ProbeItem* face = FindProbeItem("##filtered_popup_button/face");
        ui.Click(Centre(face->min, face->max));
        ui.Step();
    };
    open();
    writes = 0;
    ASSERT_TRUE(ui.ClickItem("##filtered_item_1")); // the current row
    ui.Step();
    EXPECT_EQ(selected, 2u);
    EXPECT_EQ(writes, 0);
    EXPECT_TRUE(ShownPopupRows().empty()); // closed
    ui.Step(20);
    open();
    ASSERT_TRUE(ui.ClickItem("##filtered_item_2"));
    ui.Step();
    EXPECT_EQ(selected, 3u);
    EXPECT_TRUE(ShownPopupRows().empty());
}

TEST(FilteredPopup, ListHeightGroupsAndNamesShownWhole)
{
    UiHarness ui;
    std::vector<FilteredPopupItem> items;
    for (int i = 0; i < 100; ++i)
        items.push_back(Item("Row " + std::to_string(i), i, i < 50 ? "A" : "B"));
    items[3].label = "Synth ##2 at 100%s";
    items[49].label = "Edge of A";
    items[50].label = "Edge of B";
    char filter[kFilterBufferSize] = "";
    uint64_t selected = 0;
    float fontSize = 0;
    ui.draw = InTestWindow([&] {
        fontSize = ImGui::GetFontSize();
        FilteredCombo("many", "common.number", filter, items, "common.empty", &selected, 0, "common.none");
    });
    ui.Step();
    const ProbeItem* face = FindProbeItem("##filtered_popup_button/face");
    ui.Click(Centre(face->min, face->max));
    ui.Step();
    const ProbeItem* list = FindProbeItem("##filtered_popup_items");
    ASSERT_NE(list, nullptr);
    EXPECT_FLOAT_EQ(list->max.y - list->min.y, 18.75f * fontSize);
    const ProbeItem* odd = FindProbeItem("##filtered_item_3");
    ASSERT_NE(odd, nullptr);
    EXPECT_EQ(odd->label, "Synth ##2 at 100%s");

    ui.TypeText("EDGE"); // one row in A, one in B: two separators
    ui.Step();
    list = FindProbeItem("##filtered_popup_items");
    const float row = ImGui::GetTextLineHeight() + 2 * ImGui::GetStyle().FramePadding.y + ImGui::GetStyle().ItemSpacing.y;
    EXPECT_FLOAT_EQ(list->max.y - list->min.y, 2 * row + 2 * ImGui::GetTextLineHeightWithSpacing());
    EXPECT_EQ(ShownPopupRows(), (std::vector<std::string>{"Edge of A", "Edge of B"}));
}

TEST(FilteredPopup, PickerRowHeaderOpensThePopupAndFilterOptionsShowTheirState)
{
    UiHarness ui;
    std::vector<FilteredPopupItem> items{Item("In A", 10), Item("Out B", 20)};
    uint64_t source = ~uint64_t{0};
    bool showHidden = false;
    const FilterOption options[] = {{"ports.show_hidden", &showHidden, false}};
    ui.draw = InTestWindow([&] {
        ProcessorSourcePopup(items, "", nullptr, nullptr, nullptr, &source);
        FilterOptionsButton("port_filter", options, 1);
    });
    ui.Step();
    ASSERT_TRUE(ui.ClickItem("##filtered_popup_header"));
    ui.Step();
    ASSERT_TRUE(ui.ClickItem("##filtered_item_1"));
    ui.Step();
    EXPECT_EQ(source, 20u);

    const ProbeItem* face = FindProbeItem("##filter_options_button/face");
    ASSERT_NE(face, nullptr);
    ui.Click(Centre(face->min, face->max));
    ui.Step();
    ASSERT_TRUE(ui.ClickItem("##filter_option"));
    EXPECT_TRUE(showHidden);
}
