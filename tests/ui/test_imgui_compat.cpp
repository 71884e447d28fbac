// The Dear ImGui 1.86 compatibility layer: default regions, Ctrl chords,
// item tooltips, titled separators and panels.
#include <SDL.h>
#include <cfloat>
#include <string>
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

TEST(DockRegions, TilesShareARegionWithoutOverlapping)
{
    const DockRegion wide{ImVec2(0, 20), ImVec2(768, 458)};
    const DockRegion tall{ImVec2(10, 0), ImVec2(300, 600)};
    struct Case {
        DockRegion region;
        int count;
        int columnsInFirstRow;
    };
    const Case cases[] = {{wide, 1, 1}, {wide, 2, 2}, {wide, 3, 2}, {wide, 4, 3}, {tall, 2, 1}, {tall, 5, 2}};
    for (const Case& c : cases) {
        float area = 0;
        int firstRow = 0;
        for (int i = 0; i < c.count; ++i) {
            const DockRegion a = RegionTile(c.region, c.count, i);
            area += a.size.x * a.size.y;
            firstRow += a.pos.y == c.region.pos.y ? 1 : 0;
            EXPECT_GE(a.pos.x, c.region.pos.x);
            EXPECT_GE(a.pos.y, c.region.pos.y);
            EXPECT_LE(a.pos.x + a.size.x, c.region.pos.x + c.region.size.x + 0.01f);
            EXPECT_LE(a.pos.y + a.size.y, c.region.pos.y + c.region.size.y + 0.01f);
            for (int j = 0; j < i; ++j) {
                const DockRegion b = RegionTile(c.region, c.count, j);
                const bool apart = a.pos.x >= b.pos.x + b.size.x - 0.01f || b.pos.x >= a.pos.x + a.size.x - 0.01f ||
                                   a.pos.y >= b.pos.y + b.size.y - 0.01f || b.pos.y >= a.pos.y + a.size.y - 0.01f;
                EXPECT_TRUE(apart) << c.count << " windows: tiles " << i << " and " << j << " overlap";
            }
        }
        EXPECT_NEAR(area, c.region.size.x * c.region.size.y, 1.0f) << c.count << " windows fill the region";
        EXPECT_EQ(firstRow, c.columnsInFirstRow) << c.count;
    }
}

// Three default-layout windows as the program draws them: two share the left
// region, the keyboard has the bottom one.
void DrawLayoutWindows()
{
    const char* windows[][2] = {{"Routing###routing", "1"}, {"Settings###settings", "1"},
                                {"Keyboard###onscreen_keyboard", "3"}};
    for (const auto& [name, region] : windows) {
        // A window's own size limits give way to its tile.
        ImGui::SetNextWindowSizeConstraints(ImVec2(480, 460), ImVec2(FLT_MAX, FLT_MAX));
        SetNextWindowDockRegion(static_cast<uint32_t>(region[0] - '0'), name);
        ImGui::Begin(name);
        ImGui::End();
    }
}

DockRegion WindowRect(const char* name)
{
    ImVec2 min;
    ImVec2 max;
    EXPECT_TRUE(FindWindowRect(name, min, max)) << name;
    return {min, ImVec2(max.x - min.x, max.y - min.y)};
}

void ExpectOnTile(const char* name, const DockRegion& region, int count, int index, const char* when)
{
    const DockRegion tile = RegionTile(region, count, index);
    const DockRegion rect = WindowRect(name);
    EXPECT_NEAR(rect.pos.x, tile.pos.x, 1.0f) << name << " " << when;
    EXPECT_NEAR(rect.pos.y, tile.pos.y, 1.0f) << name << " " << when;
    EXPECT_NEAR(rect.size.x, tile.size.x, 1.0f) << name << " " << when;
    EXPECT_NEAR(rect.size.y, tile.size.y, 1.0f) << name << " " << when;
}

TEST(DockRegions, WindowsFollowTheProgramWindowUntilTheUserPlacesThem)
{
    std::string ini;
    DockRegion placed;
    {
        UiHarness ui({ImVec2(1000, 640)});
        ui.draw = DrawLayoutWindows;
        ui.Step(2);
        for (ImVec2 size : {ImVec2(1000, 640), ImVec2(1280, 800), ImVec2(1920, 1080)}) {
            ImGui::GetIO().DisplaySize = size;
            ui.Step(2);
            const DockRects rects = ComputeDefaultDockRects(ImVec2(0, 0), size, ImGui::GetFrameHeight());
            const std::string when = std::to_string(int(size.x)) + "x" + std::to_string(int(size.y));
            ExpectOnTile("###routing", rects.left, 2, 0, when.c_str());
            ExpectOnTile("###settings", rects.left, 2, 1, when.c_str());
            ExpectOnTile("###onscreen_keyboard", rects.bottom, 1, 0, when.c_str());
        }

        // A click on the title bar only focuses the window.
        const DockRegion before = WindowRect("###routing");
        ui.Click(ImVec2(before.pos.x + 40, before.pos.y + ImGui::GetFrameHeight() / 2));
        ImGui::GetIO().DisplaySize = ImVec2(1920, 1080);
        ui.Step(2);
        const DockRects large = ComputeDefaultDockRects(ImVec2(0, 0), ImVec2(1920, 1080), ImGui::GetFrameHeight());
        ExpectOnTile("###routing", large.left, 2, 0, "after a click on its title");

        // The user drags the routing window by its title bar: from then on it
        // stays where it was put, while the others keep following.
        const DockRegion routing = WindowRect("###routing");
        const ImVec2 grip(routing.pos.x + 40, routing.pos.y + ImGui::GetFrameHeight() / 2);
        ui.Drag(grip, ImVec2(grip.x + 100, grip.y + 50));
        ui.Step();
        placed = WindowRect("###routing");
        EXPECT_NEAR(placed.pos.x, routing.pos.x + 100, 1.0f);
        EXPECT_NEAR(placed.pos.y, routing.pos.y + 50, 1.0f);
        ImGui::GetIO().DisplaySize = ImVec2(1000, 640);
        ui.Step(2);
        const DockRects small = ComputeDefaultDockRects(ImVec2(0, 0), ImVec2(1000, 640), ImGui::GetFrameHeight());
        EXPECT_NEAR(WindowRect("###routing").pos.x, placed.pos.x, 0.5f) << "a placed window keeps its place";
        EXPECT_NEAR(WindowRect("###routing").size.x, placed.size.x, 0.5f);
        ExpectOnTile("###settings", small.left, 1, 0, "after the move (alone in the region now)");
        ini = ImGui::SaveIniSettingsToMemory();
    }
    EXPECT_NE(ini.find("[TarnwickRegions][Placed]"), std::string::npos) << ini;

    // After a restart the placed window is where the user left it.
    UiHarness ui({ImVec2(1280, 800)});
    RegisterDockRegionSettings();
    ImGui::LoadIniSettingsFromMemory(ini.c_str(), ini.size());
    ui.draw = DrawLayoutWindows;
    ui.Step(2);
    EXPECT_NEAR(WindowRect("###routing").pos.x, placed.pos.x, 0.5f);
    EXPECT_NEAR(WindowRect("###routing").pos.y, placed.pos.y, 0.5f);
    const DockRects rects = ComputeDefaultDockRects(ImVec2(0, 0), ImVec2(1280, 800), ImGui::GetFrameHeight());
    ExpectOnTile("###settings", rects.left, 1, 0, "after the restart");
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
