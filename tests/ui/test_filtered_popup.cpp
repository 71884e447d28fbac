// Filtered popups in headless frames.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "popup_items.h"
#include "ui/filtered_popup.h"
#include "ui/labels.h"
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
    // The buffer is pre-filled so the test can see that opening the popup empties it.
    char filter[kFilterBufferSize] = "old text";
    uint64_t selected = 2;
    ui.draw = InTestWindow([&] {
        FilteredCombo("ports", "routing.input", filter, items, "ports.none", &selected, 1, "common.none");
    });
    ui.Step();
    const ProbeItem* header = FindProbeItem("##filtered_popup_button");
    ASSERT_NE(header, nullptr);
    // The closed header shows the label of the selected id 2.
    EXPECT_EQ(header->label, "Drums");
    // Clicking the header face opens the popup; after that frame the filter is empty and every row
    // is listed.
    ui.Click(Centre(FindProbeItem("##filtered_popup_button/face")->min,
                    FindProbeItem("##filtered_popup_button/face")->max));
    ui.Step();
    EXPECT_STREQ(filter, "");
    EXPECT_EQ(ShownPopupRows(), (std::vector<std::string>{"Keys In", "Drums", "Pad", "Lead"}));
    ui.TypeText("IN"); // the filter box has the keyboard focus
    ui.Step();
    EXPECT_STREQ(filter, "IN");
    // Keys In matches by its label, and Pad by its Inserts group.
    EXPECT_EQ(ShownPopupRows(), (std::vector<std::string>{"Keys In", "Pad"}));
    ui.TypeText("zzz");
    ui.Step();
    EXPECT_TRUE(ShownPopupRows().empty());
    // With no rows left, a placeholder item appears, and its label is the key itself.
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
        // Counts the frames in which FilteredCombo left a different id than it found.
        writes += before != selected ? 1 : 0;
    });
    ui.Step();
    // The first frame already wrote the default 2 back in place of the vanished 99.
    EXPECT_EQ(selected, 2u);
    EXPECT_EQ(FindProbeItem("##filtered_popup_button")->label, "Two");
    auto open = [&] {
        const ProbeItem* face = FindProbeItem("##filtered_popup_button/face");
        ui.Click(Centre(face->min, face->max));
        ui.Step();
    };
    open();
    // Reset after the fallback write of the first frame, so only the row click is measured.
    writes = 0;
    ASSERT_TRUE(ui.ClickItem("##filtered_item_1")); // the current row
    ui.Step();
    EXPECT_EQ(selected, 2u);
    // Choosing the current row closes the popup without writing the id in any frame.
    EXPECT_EQ(writes, 0);
    EXPECT_TRUE(ShownPopupRows().empty()); // closed
    ui.Step(20);
    open();
    // Row 2 is Three, whose id is 3.
    ASSERT_TRUE(ui.ClickItem("##filtered_item_2"));
    ui.Step();
    EXPECT_EQ(selected, 3u);
    EXPECT_TRUE(ShownPopupRows().empty());
}

// Escape in the filter closes the picker at once; before, the field only let
// go of the keyboard, the picker stayed open and the next click went to
// closing it.
TEST(FilteredPopup, EscapeInTheFilterClosesThePickerAndTheNextClickWorks)
{
    UiHarness ui;
    std::vector<FilteredPopupItem> items{Item("One", 1), Item("Two", 2), Item("Three", 3)};
    char filter[kFilterBufferSize] = "";
    uint64_t selected = 1;
    ui.draw = InTestWindow([&] {
        FilteredCombo("numbers", "common.number", filter, items, "common.empty", &selected, 1, "common.none");
    });
    ui.Step();
    auto clickHeader = [&] {
        const ProbeItem* face = FindProbeItem("##filtered_popup_button/face");
        ui.Click(Centre(face->min, face->max));
        ui.Step();
    };
    clickHeader();
    // "t" keeps Two and Three, which both contain a T; One does not.
    ui.TypeText("t");
    ui.Step();
    ASSERT_EQ(ShownPopupRows(), (std::vector<std::string>{"Two", "Three"}));
    ui.PressNamedKey(ImGuiKey_Escape);
    ui.Step();
    EXPECT_TRUE(ShownPopupRows().empty()) << "closed by one Escape";
    clickHeader();
    // Reopening lists every row, because opening empties the filter typed before the Escape.
    EXPECT_EQ(ShownPopupRows(), (std::vector<std::string>{"One", "Two", "Three"})) << "the next click opens it";
    // With the filter empty again, row 2 is Three.
    ASSERT_TRUE(ui.ClickItem("##filtered_item_2"));
    ui.Step();
    EXPECT_EQ(selected, 3u);
}

TEST(FilteredPopup, ListHeightGroupsAndNamesShownWhole)
{
    UiHarness ui;
    std::vector<FilteredPopupItem> items;
    // 100 rows: the first 50 are in group A and the rest in B.
    for (int i = 0; i < 100; ++i)
        items.push_back(Item("Row " + std::to_string(i), i, i < 50 ? "A" : "B"));
    // ImGui reads ## in a label as the start of an id and % as a format; the row must still show
    // this text as written.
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
    // 100 rows exceed the cap, so the list is 18.75 font sizes tall.
    EXPECT_FLOAT_EQ(list->max.y - list->min.y, 18.75f * fontSize);
    const ProbeItem* odd = FindProbeItem("##filtered_item_3");
    ASSERT_NE(odd, nullptr);
    EXPECT_EQ(odd->label, "Synth ##2 at 100%s");

    ui.TypeText("EDGE"); // one row in A, one in B: two separators
    ui.Step();
    list = FindProbeItem("##filtered_popup_items");
    // One row as the list counts it: a text line, frame padding above and below, and the spacing
    // to the next item.
    const float row = ImGui::GetTextLineHeight() + 2 * ImGui::GetStyle().FramePadding.y + ImGui::GetStyle().ItemSpacing.y;
    // Two rows plus two separators, with each separator one text line and its spacing.
    EXPECT_FLOAT_EQ(list->max.y - list->min.y, 2 * row + 2 * ImGui::GetTextLineHeightWithSpacing());
    EXPECT_EQ(ShownPopupRows(), (std::vector<std::string>{"Edge of A", "Edge of B"}));
}

TEST(FilteredPopup, PickerRowHeaderOpensThePopupAndFilterOptionsShowTheirState)
{
    UiHarness ui;
    std::vector<FilteredPopupItem> items{Item("In A", 10), Item("Out B", 20)};
    // An id that matches neither item, so nothing is chosen before the click.
    uint64_t source = ~uint64_t{0};
    bool showHidden = false;
    const FilterOption options[] = {{"ports.show_hidden", &showHidden, false}};
    ui.draw = InTestWindow([&] {
        ProcessorSourcePopup(items, "", nullptr, nullptr, nullptr, &source);
        FilterOptionsButton("port_filter", options, 1);
    });
    ui.Step();
    // Clicking the row header opens the popup directly.
    ASSERT_TRUE(ui.ClickItem("##filtered_popup_header"));
    ui.Step();
    ASSERT_TRUE(ui.ClickItem("##filtered_item_1"));
    ui.Step();
    // Row 1 is Out B, so its id 20 is written to source.
    EXPECT_EQ(source, 20u);

    const ProbeItem* face = FindProbeItem("##filter_options_button/face");
    ASSERT_NE(face, nullptr);
    ui.Click(Centre(face->min, face->max));
    ui.Step();
    // The options popup lists the single option; clicking it flips the bool it points at.
    ASSERT_TRUE(ui.ClickItem("##filter_option"));
    EXPECT_TRUE(showHidden);
}

TEST(FilteredPopup, RowTextsStartAtThePaddingInOneColumnAndLongNamesAreCut)
{
    UiHarness ui;
    // 120 W's, far wider than the popup may grow.
    const std::string longName(120, 'W');
    // A two-byte UTF-8 sequence, placed at the start of a label.
    const std::string eUp = "\xC3\x89";
    // Icons of different widths, one row without any, one far too long.
    std::vector<FilteredPopupItem> items{Item("Virtual Raw MIDI 1-0", 1), Item("Fran\xC3\xA7" "ais", 2),
                                         Item(eUp + "cran", 3), Item(longName, 4)};
    items[0].prefix = "\xEF\x80\x81"; // U+F001, narrow
    items[1].prefix = "\xEF\x86\x81"; // U+F181, wide
    items[2].prefix = "i";
    char filter[kFilterBufferSize] = "";
    uint64_t selected = 1;
    ui.draw = InTestWindow([&] {
        FilteredCombo("ports", "common.number", filter, items, "common.empty", &selected, 1, "common.none");
    });
    ui.Step();
    const ProbeItem* face = FindProbeItem("##filtered_popup_button/face");
    ASSERT_NE(face, nullptr);
    ui.Click(Centre(face->min, face->max));
    ui.Step(2);
    const ProbeItem* list = FindProbeItem("##filtered_popup_items");
    ASSERT_NE(list, nullptr);
    const float padding = ImGui::GetStyle().FramePadding.x;
    std::vector<float> starts;
    // Each row's text must begin inside the list by at least the frame padding.
    for (int r = 0; r < 4; ++r) {
        const ProbeItem* text = FindProbeItem("##filtered_row_text_" + std::to_string(r));
        ASSERT_NE(text, nullptr) << r;
        EXPECT_GE(text->min.x, list->min.x + padding) << "the first letter is not cut: " << text->label;
        starts.push_back(text->min.x);
    }
    // Every label starts at the same x, whatever the width of its icon or the lack of one.
    for (float x : starts)
        EXPECT_FLOAT_EQ(x, starts[0]) << "labels in one column after icons of different widths";
    // The label is drawn with its multi-byte letter intact.
    EXPECT_EQ(FindProbeItem("##filtered_row_text_1")->label, "Fran\xC3\xA7" "ais");

    // The popup widens for its rows up to 40 font sizes; beyond, a name ends
    // in the ellipsis and its row's tooltip shows it whole.
    EXPECT_NEAR(list->max.x - list->min.x, 40 * ImGui::GetFontSize() - 2 * ImGui::GetStyle().WindowPadding.x, 1.0f);
    // The long name is cut: its shown text ends in kEllipsis and stays inside the right padding.
    const ProbeItem* cut = FindProbeItem("##filtered_row_text_3");
    const std::string ellipsis = kEllipsis;
    ASSERT_GT(cut->label.size(), ellipsis.size());
    EXPECT_EQ(cut->label.substr(cut->label.size() - ellipsis.size()), ellipsis);
    EXPECT_LE(cut->max.x, list->max.x - padding);
    // Hovering the cut row shows the whole name as its tooltip.
    ASSERT_TRUE(ui.HoverItem("##filtered_item_3"));
    ui.Step();
    EXPECT_EQ(ui.TooltipOf("##filtered_item_3"), longName);
    EXPECT_EQ(ui.TooltipOf("##filtered_item_0"), "") << "a name shown whole has no tooltip";
}
