// The Dear ImGui 1.86 compatibility layer: default regions, Ctrl chords,
// item tooltips, titled separators and panels.
#include <SDL.h>
#include <imgui.h>

#include <gtest/gtest.h>

#include "ui/imgui_compat.h"
#include "ui_harness/ui_harness.h"

namespace {

TEST(DockRegions, DefaultLayoutOfA1280By800WorkArea)
{
    // A 36 px status bar leaves 764 px: 40 % of it at the bottom, and 40 %
    // of the width at the right above that.
    DockRects rects = ComputeDefaultDockRects(ImVec2(0, 20), ImVec2(1280, 820), 36.0f);
    EXPECT_FLOAT_EQ(rects.left.pos.x, 0.0f);
    EXPECT_FLOAT_EQ(rects.left.pos.y, 20.0f);
    EXPECT_FLOAT_EQ(rects.left.size.x, 768.0f);
    EXPECT_FLOAT_EQ(rects.left.size.y, 458.4f);
    EXPECT_FLOAT_EQ(rects.right.pos.x, 768.0f);
    EXPECT_FLOAT_EQ(rects.right.pos.y, 20.0f);
    EXPECT_FLOAT_EQ(rects.right.size.x, 512.0f);
    EXPECT_FLOAT_EQ(rects.right.size.y, 458.4f);
    EXPECT_FLOAT_EQ(rects.bottom.pos.x, 0.0f);
    EXPECT_FLOAT_EQ(rects.bottom.pos.y, 478.4f);
    EXPECT_FLOAT_EQ(rects.bottom.size.x, 1280.0f);
    EXPECT_FLOAT_EQ(rects.bottom.size.y, 305.6f);
    // The three regions tile the area above the status bar.
    EXPECT_FLOAT_EQ(rects.bottom.pos.y + rects.bottom.size.y, 820.0f - 36.0f);

    DockRects none = ComputeDefaultDockRects(ImVec2(0, 0), ImVec2(100, 20), 36.0f);
    EXPECT_EQ(none.left.size.y, 0.0f) << "a status bar taller than the area leaves nothing";
    EXPECT_EQ(none.bottom.size.y, 0.0f);
    EXPECT_NE(DockLeftNodeId, 0u);
    EXPECT_NE(DockRightNodeId, 0u);
}

TEST(DockRegions, FirstUseOnlyPlacesAWindow)
{
    UiHarness ui({ImVec2(1280, 800)});
    ui.draw = [] {
        SetNextWindowDockRegion(DockRightNodeId);
        ImGui::Begin("Ports###midi_ports");
        ImGui::End();
    };
    ui.Step();
    ImVec2 min;
    ImVec2 max;
    ASSERT_TRUE(FindWindowRect("###midi_ports", min, max));
    DockRects rects = ComputeDefaultDockRects(ImVec2(0, 0), ImVec2(1280, 800), ImGui::GetFrameHeight());
    EXPECT_FLOAT_EQ(min.x, rects.right.pos.x);
    EXPECT_FLOAT_EQ(max.x - min.x, rects.right.size.x);
    ImGui::SetWindowPos("###midi_ports", ImVec2(10, 10));
    ui.Step();
    ASSERT_TRUE(FindWindowRect("###midi_ports", min, max));
    EXPECT_FLOAT_EQ(min.x, 10.0f) << "a moved window stays where the user put it";
}

TEST(CtrlChords, TableOfKeys)
{
    const std::pair<char, int> table[] = {
        {',', 54}, {'1', 30}, {'2', 31}, {'5', 34}, {'8', 37}, {'Q', 20}, {'Y', 28}, {'Z', 29},
        {'9', -1}, {'A', -1}, {'\0', -1},
    };
    for (const auto& [key, scancode] : table) {
        EXPECT_EQ(DefaultChordScancode(key), scancode) << key;
        EXPECT_EQ(ChordScancode(key), scancode) << key << ": without SDL video the US layout holds";
    }
}

TEST(CtrlChords, OnlyCtrlAloneAndUndoKeysLeftToTextFields)
{
    UiHarness ui;
    bool pressed = false;
    char key = 'Q';
    bool withField = false;
    static char text[32] = "";
    ui.draw = [&] {
        ImGui::Begin("w");
        if (withField) {
            ImGui::SetKeyboardFocusHere();
            ImGui::InputText("##field", text, sizeof text);
        }
        ImGui::End();
        pressed = pressed || CtrlChordPressed(key);
    };
    struct Case {
        char key;
        int scancode;
        UiMods mods;
        bool field;
        bool expected;
    } cases[] = {
        {'Q', SDL_SCANCODE_Q, {true}, false, true},
        {'Q', SDL_SCANCODE_Q, {false}, false, false},
        {'Q', SDL_SCANCODE_Q, {true, true}, false, false},
        {'Q', SDL_SCANCODE_Q, {true, false, true}, false, false},
        {'Q', SDL_SCANCODE_Q, {true, false, false, true}, false, false},
        {'Z', SDL_SCANCODE_Z, {true}, false, true},
        {'Z', SDL_SCANCODE_Z, {true}, true, false},
        {'Y', SDL_SCANCODE_Y, {true}, true, false},
        {'1', SDL_SCANCODE_1, {true}, true, true},
        {',', SDL_SCANCODE_COMMA, {true}, false, true},
    };
    for (const Case& c : cases) {
        key = c.key;
        withField = c.field;
        ui.Step(2);
        pressed = false;
        ui.PressKey(c.scancode, c.mods);
        EXPECT_EQ(pressed, c.expected) << c.key << " ctrl " << c.mods.ctrl << " shift " << c.mods.shift << " alt "
                                       << c.mods.alt << " super " << c.mods.super << " field " << c.field;
    }
}

TEST(ItemTooltips, DueAfterTheDelayOrAtOnceWithoutAnId)
{
    EXPECT_FALSE(ItemTooltipDue(false, 7, 10.0f, 0.15f));
    EXPECT_FALSE(ItemTooltipDue(true, 7, 0.1f, 0.15f));
    EXPECT_TRUE(ItemTooltipDue(true, 7, 0.15f, 0.15f));
    EXPECT_TRUE(ItemTooltipDue(true, 0, 0.0f, 0.15f)) << "plain text has no hover timer";
}

TEST(ItemTooltips, ShownForHoveredItemsEvenDisabledAndRecorded)
{
    UiHarness ui;
    ui.draw = [] {
        ImGui::Begin("w");
        ImGui::Button("Play##play");
        ProbeReport("##play", "Play");
        ItemTooltip("Starts 100% of it");
        ImGui::BeginDisabled();
        ImGui::Button("Stop##stop");
        ProbeReport("##stop", "Stop");
        ItemTooltip("Stops");
        ImGui::EndDisabled();
        ImGui::End();
    };
    ui.Step();
    EXPECT_EQ(ui.TooltipOf("##play"), "");
    ASSERT_TRUE(ui.HoverItem("##play"));
    EXPECT_EQ(ui.TooltipOf("##play"), "Starts 100% of it") << "the text is never a format";
    EXPECT_EQ(ui.TooltipOf("##stop"), "");
    ASSERT_TRUE(ui.HoverItem("##stop"));
    EXPECT_EQ(ui.TooltipOf("##stop"), "Stops");
}

TEST(Layout, SeparatorTitleIsOneTextLineAndPanelsFitTheirContent)
{
    UiHarness ui;
    float separatorHeight = 0;
    ImVec2 panelSize;
    ui.draw = [&] {
        ImGui::Begin("w", nullptr, ImGuiWindowFlags_NoSavedSettings);
        float before = ImGui::GetCursorPosY();
        SeparatorTitle("Section");
        separatorHeight = ImGui::GetCursorPosY() - before - ImGui::GetStyle().ItemSpacing.y;
        BeginPanel("p");
        ImGui::Dummy(ImVec2(100, 50));
        EndPanel();
        panelSize = ImGui::GetItemRectSize();
        ImGui::End();
    };
    ui.Step(2);
    EXPECT_FLOAT_EQ(separatorHeight, ImGui::GetTextLineHeight());
    const ImGuiStyle& style = ImGui::GetStyle();
    EXPECT_FLOAT_EQ(panelSize.x, 100 + style.WindowPadding.x);
    EXPECT_FLOAT_EQ(panelSize.y, 50 + 2 * style.WindowPadding.y);
}

} // namespace
