// The modifier header row and the add / insert / type popups in headless
// frames, walking a list the way the modifier editor does.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "model/modifier_list_edit.h"
#include "popup_items.h"
#include "support/english_texts.h"
#include "ui/editors/modifier_header.h"
#include "ui/ui_probe.h"
#include "ui_harness/ui_harness.h"
#include "widget_window.h"

namespace {

// The n-th (0-based) probe item of this id in the last frame.
const ProbeItem* NthProbe(const std::string& id, int n)
{
    for (const ProbeItem& item : Probe().items)
        if (item.id == id && n-- == 0)
            return &item;
    return nullptr;
}

void ClickNth(UiHarness& ui, const std::string& id, int n)
{
    const ProbeItem* item = NthProbe(id, n);
    ASSERT_NE(item, nullptr) << id << " #" << n;
    ui.Click(Centre(item->min, item->max));
    ui.Step();
}

std::vector<uint32_t> Numbers(const std::vector<Modifier>& list)
{
    std::vector<uint32_t> numbers;
    for (const Modifier& m : list)
        numbers.push_back(m.number);
    return numbers;
}

std::vector<FilteredPopupItem> TypeItems()
{
    return {Item("Velocity", 0), Item("Controller", 6), Item("Aftertouch", 5), Item("Transpose", 1),
            Item("Channel", 2),  Item("Scale", 3),      Item("Lua", 4)};
}

// One header per modifier, each in the id scope of its unique id's low bits.
struct ListDrawer {
    std::vector<Modifier> list;
    std::vector<bool> open;
    std::vector<uint64_t> drawnIds; // the modifier each header drew, in order

    void operator()()
    {
        open.assign(list.size(), false);
        drawnIds.clear();
        for (size_t i = 0; i < list.size(); ++i) {
            ImGui::PushID(static_cast<int>(static_cast<uint32_t>(list[i].uniqueId)));
            ModifierHeaderContext context{&list, &i, "modifier.velocity", static_cast<int>(i) + 1};
            const float reserved = 4 * ImGui::GetFrameHeight() + 4 * ImGui::GetStyle().ItemSpacing.x;
            open[i] = DrawModifierHeader("\xEF\x98\xA5", "Velocity", context, reserved);
            drawnIds.push_back(list[i].uniqueId);
            ImGui::PopID();
        }
    }
};

std::vector<Modifier> ThreeModifiers()
{
    std::vector<Modifier> list;
    for (int i = 0; i < 3; ++i)
        AppendNewModifier(list, ModifierType::VelocityCurve);
    return list;
}

} // namespace

TEST(ModifierHeader, RowTogglesOpenStateThatFollowsTheModifier)
{
    const KeyTexts keys;
    UiHarness ui;
    ListDrawer drawer;
    drawer.list = ThreeModifiers();
    const std::vector<Modifier> original = drawer.list;
    ui.draw = InTestWindow([&] { drawer(); });
    ui.Step();
    EXPECT_EQ(drawer.open, (std::vector<bool>{true, true, true})) << "open by default";
    EXPECT_EQ(NthProbe("##modifier_move_up", 0)->label, "");
    ui.HoverItem("##modifier_number");
    ui.Step();
    EXPECT_EQ(ui.TooltipOf("##modifier_number"), "modifier.number") << "the key, no locale loaded";

    // A click right of the buttons closes the first block; the buttons do not toggle.
    const ProbeItem* header = NthProbe("##header", 0);
    ui.Click(ImVec2(header->max.x - 20, (header->min.y + header->max.y) / 2));
    ui.Step();
    EXPECT_EQ(drawer.open, (std::vector<bool>{false, true, true}));
    ClickNth(ui, "##active", 0);
    EXPECT_FALSE(drawer.list[0].active);
    EXPECT_EQ(drawer.open[0], false) << "the active switch does not toggle the block";

    // Move the first down: the closed state travels with its modifier.
    ClickNth(ui, "##modifier_move_down/face", 0);
    ui.Step();
    EXPECT_EQ(drawer.list[1].uniqueId, original[0].uniqueId);
    EXPECT_EQ(Numbers(drawer.list), (std::vector<uint32_t>{2, 1, 3}));
    EXPECT_EQ(drawer.open, (std::vector<bool>{true, false, true}));
    ClickNth(ui, "##modifier_move_up/face", 1);
    ui.Step();
    EXPECT_EQ(drawer.list[0].uniqueId, original[0].uniqueId);
    EXPECT_EQ(Numbers(drawer.list), (std::vector<uint32_t>{1, 2, 3}));
    EXPECT_EQ(drawer.open, (std::vector<bool>{false, true, true}));

    // The ends are disabled buttons.
    ClickNth(ui, "##modifier_move_up/face", 0);
    ClickNth(ui, "##modifier_move_down/face", 2);
    EXPECT_EQ(Numbers(drawer.list), (std::vector<uint32_t>{1, 2, 3}));

    // Expand all writes the same entry the header reads.
    bool expandAll = false;
    ui.draw = InTestWindow([&] {
        if (expandAll)
            for (const Modifier& m : drawer.list) {
                ImGui::PushID(static_cast<int>(static_cast<uint32_t>(m.uniqueId)));
                SetModifierHeaderOpen(true);
                ImGui::PopID();
            }
        drawer();
    });
    expandAll = true;
    ui.Step();
    EXPECT_EQ(drawer.open, (std::vector<bool>{true, true, true}));
}

TEST(ModifierHeader, AddInsertAndTypePopupsEditTheList)
{
    UiHarness ui;
    const std::vector<FilteredPopupItem> items = TypeItems();
    std::vector<Modifier> list = ThreeModifiers();
    list.erase(list.begin() + 1); // numbers 1 and 3 remain
    size_t position = 0;
    std::vector<uint64_t> seen; // what the loop met after the add-after button
    ui.draw = InTestWindow([&] {
        ImGui::PushID("toolbar");
        DrawAddModifierPopup("modifier.add", items, "common.no_matches", list, "Add");
        ImGui::PopID();
        seen.clear();
        for (size_t i = 0; i < list.size(); ++i) {
            ImGui::PushID(static_cast<int>(static_cast<uint32_t>(list[i].uniqueId)));
            if (i == position)
                DrawAddModifierAfterPopup("modifier.add_after", items, "common.no_matches", list, i, nullptr,
                                          nullptr);
            seen.push_back(list[i].uniqueId);
            if (i == position)
                DrawModifierTypePopup("modifier.type_help.velocity", items, "common.no_matches", list[i], "Velocity",
                                      "Pick a type");
            ImGui::PopID();
        }
    });
    ui.Step();
    EXPECT_EQ(FindProbeItem("##filtered_popup_button")->label, "");
    const uint64_t firstId = list[0].uniqueId;

    // Insert after the first: number 2 is free, the new one is drawn in the same frame.
    ClickNth(ui, "##filtered_popup_button/face", 1);
    ui.HoverItem("##filtered_item_4");
    ASSERT_TRUE(ui.ClickItem("##filtered_item_4"));
    EXPECT_EQ(Numbers(list), (std::vector<uint32_t>{1, 2, 3}));
    EXPECT_EQ(list[0].uniqueId, firstId);
    EXPECT_EQ(list[1].type, ModifierType::Channel);
    EXPECT_EQ(seen.size(), 3u);

    // Append from the toolbar: the smallest free number, at the end.
    ui.Step();
    EXPECT_EQ(NthProbe("##filtered_popup_button", 0)->label, "Add");
    ClickNth(ui, "##filtered_popup_button/face", 0);
    ASSERT_TRUE(ui.ClickItem("##filtered_item_6"));
    EXPECT_EQ(Numbers(list), (std::vector<uint32_t>{1, 2, 3, 4}));
    EXPECT_EQ(list.back().type, ModifierType::Lua);

    // The type popup marks the current row and changes the type only.
    list[0].curveType = CurveType::Bell;
    const Modifier before = list[0];
    ui.Step();
    const int typeButton = 2;
    const ProbeItem* typeFace = NthProbe("##filtered_popup_button/face", typeButton);
    ASSERT_NE(typeFace, nullptr);
    ui.HoverItem("##filtered_popup_button");
    ClickNth(ui, "##filtered_popup_button/face", typeButton);
    ui.Step();
    ASSERT_TRUE(ui.ClickItem("##filtered_item_3"));
    EXPECT_EQ(list[0].type, ModifierType::Transpose);
    Modifier expected = before;
    expected.type = ModifierType::Transpose;
    EXPECT_EQ(list[0], expected);
}

TEST(ModifierHeader, TypeItemsComeInPickerOrderWithTheirIcons)
{
    const std::vector<FilteredPopupItem> items = BuildModifierTypeItems();
    ASSERT_EQ(items.size(), 7u);
    const uint64_t order[] = {0, 6, 5, 1, 2, 3, 4};
    for (size_t i = 0; i < items.size(); ++i)
        EXPECT_EQ(items[i].id, order[i]);
    EXPECT_EQ(items[0].prefix, "\xEF\x98\xA5"); // U+F625
    EXPECT_EQ(items[4].prefix, "\xEE\x93\xA2"); // U+E4E2
    EXPECT_FALSE(items[0].label.empty());
}
