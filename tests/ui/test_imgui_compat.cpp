// The Dear ImGui 1.86 compatibility layer: default regions, Ctrl chords,
// item tooltips, titled separators and panels.
#include <SDL.h>
#include <cfloat>
#include <cmath>
#include <string>
#include <utility>
#include <vector>
#include <imgui.h>

#include <gtest/gtest.h>

#include "ui/imgui_compat.h"
#include "ui/rules/window_regions.h"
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

// Where the layout rule puts these windows (opened in this order) in a
// display of this size, below no menu and above the status bar.
std::vector<RegionPlace> RulePlaces(ImVec2 display, std::vector<std::pair<const char*, WindowHome>> windows)
{
    std::vector<RegionWindow> open;
    const float scale = ImGui::GetFontSize() / 16.0f;
    for (const auto& [id, home] : windows) {
        const RegionSize minimum = WindowMinimumSize(id);
        open.push_back({0, home, {minimum.width * scale, minimum.height * scale}});
    }
    const RegionRect work{0, 0, display.x, display.y - ImGui::GetFrameHeight()};
    return LayOutWindowRegions(work, open, ImGui::GetFrameHeight());
}

void ExpectAt(const char* name, const RegionPlace& place, const std::string& when)
{
    const DockRegion rect = WindowRect(name);
    EXPECT_NEAR(rect.pos.x, place.rect.x, 1.0f) << name << " " << when;
    EXPECT_NEAR(rect.pos.y, place.rect.y, 1.0f) << name << " " << when;
    EXPECT_NEAR(rect.size.x, place.rect.width, 1.0f) << name << " " << when;
    EXPECT_NEAR(rect.size.y, place.rect.height, 1.0f) << name << " " << when;
}

TEST(DockRegions, WindowsFollowTheProgramWindowUntilTheUserPlacesThem)
{
    const std::vector<std::pair<const char*, WindowHome>> all = {
        {"routing", WindowHome::Left}, {"settings", WindowHome::Left}, {"onscreen_keyboard", WindowHome::Bottom}};
    std::string ini;
    DockRegion placed;
    {
        UiHarness ui({ImVec2(1000, 640)});
        ui.draw = DrawLayoutWindows;
        ui.Step(2);
        for (ImVec2 size : {ImVec2(1000, 640), ImVec2(1280, 800), ImVec2(1920, 1080)}) {
            ImGui::GetIO().DisplaySize = size;
            ui.Step(2);
            const std::vector<RegionPlace> places = RulePlaces(size, all);
            const std::string when = std::to_string(int(size.x)) + "x" + std::to_string(int(size.y));
            ExpectAt("###routing", places[0], when);
            ExpectAt("###settings", places[1], when);
            ExpectAt("###onscreen_keyboard", places[2], when);
        }

        // A click on the title bar only focuses the window.
        const DockRegion before = WindowRect("###routing");
        ui.Click(ImVec2(before.pos.x + 40, before.pos.y + ImGui::GetFrameHeight() / 2));
        ImGui::GetIO().DisplaySize = ImVec2(1920, 1080);
        ui.Step(2);
        ExpectAt("###routing", RulePlaces(ImVec2(1920, 1080), all)[0], "after a click on its title");

        // The user drags the routing window by its title bar: from then on it
        // stays where it was put, while the others keep following and take
        // its space.
        const DockRegion routing = WindowRect("###routing");
        const ImVec2 grip(routing.pos.x + 40, routing.pos.y + ImGui::GetFrameHeight() / 2);
        ui.Drag(grip, ImVec2(grip.x + 100, grip.y + 50));
        ui.Step();
        placed = WindowRect("###routing");
        EXPECT_NEAR(placed.pos.x, routing.pos.x + 100, 1.0f);
        EXPECT_NEAR(placed.pos.y, routing.pos.y + 50, 1.0f);
        ImGui::GetIO().DisplaySize = ImVec2(1280, 800);
        ui.Step(2);
        EXPECT_NEAR(WindowRect("###routing").pos.x, placed.pos.x, 0.5f) << "a placed window keeps its place";
        EXPECT_NEAR(WindowRect("###routing").size.x, placed.size.x, 0.5f);
        const std::vector<RegionPlace> rest = RulePlaces(ImVec2(1280, 800), {all[1], all[2]});
        ExpectAt("###settings", rest[0], "after the move (alone in its region now)");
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
    ExpectAt("###settings", RulePlaces(ImVec2(1280, 800), {all[1], all[2]})[0], "after the restart");

    // A smaller program window (or a ui.ini from a larger screen): the
    // placed window is moved back inside, and shrunk to fit.
    ImGui::GetIO().DisplaySize = ImVec2(placed.pos.x + 200, placed.pos.y + 150);
    ui.Step(2);
    const DockRegion inside = WindowRect("###routing");
    EXPECT_GE(inside.pos.x, 0.0f);
    EXPECT_GE(inside.pos.y, 0.0f);
    EXPECT_LE(inside.pos.x + inside.size.x, placed.pos.x + 200 + 0.5f);
    EXPECT_LE(inside.pos.y + inside.size.y, placed.pos.y + 150 - ImGui::GetFrameHeight() + 0.5f);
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

// A text field with the keyboard wants frames only when its cursor shows or
// hides, not every frame.
TEST(CursorBlink, NextChangeOfTheActiveFieldsCursor)
{
    UiHarness ui;
    char text[16] = "";
    bool focus = true;
    ui.draw = [&] {
        ImGui::Begin("blink");
        if (focus)
            ImGui::SetKeyboardFocusHere();
        focus = false;
        ImGui::InputText("##field", text, sizeof text);
        ImGui::End();
    };
    ui.Step();
    EXPECT_LT(SecondsUntilCursorBlink(), 0.0f) << "no field active yet";
    ui.Step();
    ui.TypeText("a");
    ui.Step();
    ASSERT_STREQ(text, "a");
    const float afterTyping = SecondsUntilCursorBlink();
    EXPECT_GT(afterTyping, 0.8f) << "shown a while after an edit, then 0.8 s";
    EXPECT_LE(afterTyping, 1.1f);
    // Frames of 0.1 s: the change comes when announced, then every 0.4 and 0.8 s.
    ImGui::GetIO().DeltaTime = 0.1f;
    float waited = 0.0f;
    float announced = afterTyping;
    float last = afterTyping;
    int changes = 0;
    for (int frame = 0; frame < 40; ++frame) {
        ui.Step();
        waited += 0.1f;
        const float now = SecondsUntilCursorBlink();
        if (now > last + 0.05f) { // the cursor changed at this frame
            EXPECT_NEAR(waited, announced, 0.11f);
            EXPECT_TRUE(std::abs(now - 0.4f) < 0.11f || std::abs(now - 0.8f) < 0.11f) << now;
            announced = now;
            waited = 0.0f;
            ++changes;
        }
        last = now;
    }
    EXPECT_GE(changes, 4);
    ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
}
