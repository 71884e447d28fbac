// The Dear ImGui 1.86 compatibility layer: Ctrl chords, item tooltips,
// titled separators and panels.
#include <SDL.h>
#include <cfloat>
#include <cmath>
#include <string>
#include <utility>
#include <vector>
#include <imgui.h>

#include <gtest/gtest.h>

#include "ui/imgui_compat.h"
#include "ui_harness/ui_harness.h"

namespace {

TEST(CtrlChords, TableOfKeys)
{
    // Each key pairs with the scancode both lookups must return, and -1 marks a key with no chord,
    // here 9, A and the null character.
    const std::pair<char, int> table[] = {
        {',', 54}, {'1', 30}, {'2', 31}, {'5', 34}, {'8', 37}, {'Q', 20}, {'Y', 28}, {'Z', 29},
        {'9', -1}, {'A', -1}, {'\0', -1},
    };
    for (const auto& [key, scancode] : table) {
        EXPECT_EQ(DefaultChordScancode(key), scancode) << key;
        // The live lookup must match the default table because no SDL video is running to report
        // another layout.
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
        // The flag is OR-ed over every frame drawn during the press, so a chord seen in any of
        // them counts; the loop clears it just before each press.
        pressed = pressed || CtrlChordPressed(key);
    };
    // Going by the cases, the chord fires with Ctrl alone and fails once Shift, Alt or Super is
    // added; with a focused field, Z and Y go to the field while 1 still fires.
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
        // Two steps let the focus request and the added or removed field take effect before the
        // key press, so each case starts from a settled frame.
        ui.Step(2);
        pressed = false;
        ui.PressKey(c.scancode, c.mods);
        EXPECT_EQ(pressed, c.expected) << c.key << " ctrl " << c.mods.ctrl << " shift " << c.mods.shift << " alt "
                                       << c.mods.alt << " super " << c.mods.super << " field " << c.field;
    }
}

TEST(ItemTooltips, DueAfterTheDelayOrAtOnceWithoutAnId)
{
    // The arguments read as hovered, item id, hover time and delay: an unhovered item never gets a
    // tooltip, whatever the time.
    EXPECT_FALSE(ItemTooltipDue(false, 7, 10.0f, 0.15f));
    EXPECT_FALSE(ItemTooltipDue(true, 7, 0.1f, 0.15f));
    // A hover time equal to the delay already counts as due, so the comparison includes the
    // boundary.
    EXPECT_TRUE(ItemTooltipDue(true, 7, 0.15f, 0.15f));
    // Id 0 skips the delay, so a tooltip shows even at zero hover time.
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
    // Nothing is recorded before the pointer reaches the button.
    EXPECT_EQ(ui.TooltipOf("##play"), "");
    ASSERT_TRUE(ui.HoverItem("##play"));
    // The percent sign would be consumed if the string went through printf-style formatting, so an
    // exact match proves it is printed as is.
    EXPECT_EQ(ui.TooltipOf("##play"), "Starts 100% of it") << "the text is never a format";
    EXPECT_EQ(ui.TooltipOf("##stop"), "");
    // The disabled button must still report hover and record its tooltip.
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
        // Item spacing is subtracted so only the title's own height is compared with one text
        // line.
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
    // The panel's width gains one horizontal padding, while its height gains a padding above and
    // below.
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
    // A negative value means no field holds the keyboard.
    EXPECT_LT(SecondsUntilCursorBlink(), 0.0f) << "no field active yet";
    ui.Step();
    ui.TypeText("a");
    ui.Step();
    ASSERT_STREQ(text, "a");
    const float afterTyping = SecondsUntilCursorBlink();
    // Right after an edit the cursor stays shown a little longer than the normal 0.8 s, so the
    // first change falls between 0.8 and 1.1 s.
    EXPECT_GT(afterTyping, 0.8f) << "shown a while after an edit, then 0.8 s";
    EXPECT_LE(afterTyping, 1.1f);
    // Frames of 0.1 s: the change comes when announced, then every 0.4 and 0.8 s.
    ImGui::GetIO().DeltaTime = 0.1f;
    float waited = 0.0f;
    float announced = afterTyping;
    float last = afterTyping;
    int changes = 0;
    // Forty frames of 0.1 s cover 4 s, enough for at least four changes when each interval is 0.4
    // or 0.8 s.
    for (int frame = 0; frame < 40; ++frame) {
        ui.Step();
        waited += 0.1f;
        const float now = SecondsUntilCursorBlink();
        // The time left only jumps up when a new interval begins; the 0.05 margin ignores float
        // drift between frames.
        if (now > last + 0.05f) { // the cursor changed at this frame
            // The 0.11 tolerance allows the change to land one 0.1 s frame late.
            EXPECT_NEAR(waited, announced, 0.11f);
            EXPECT_TRUE(std::abs(now - 0.4f) < 0.11f || std::abs(now - 0.8f) < 0.11f) << now;
            announced = now;
            waited = 0.0f;
            ++changes;
        }
        last = now;
    }
    EXPECT_GE(changes, 4);
    // The 60 Hz frame time is restored because the frame time set above lives in the shared ImGui
    // IO state.
    ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
}
