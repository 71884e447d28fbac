// Transpose, channel and script panels of the modifier editor in headless frames.
#include <gtest/gtest.h>

#include <SDL2/SDL_scancode.h>

#include <chrono>
#include <string>

#include "ui/editors/modifier_panels.h"
#include "ui/ui_probe.h"
#include "ui_harness/ui_harness.h"
#include "widget_window.h"

namespace {

// A missing face records a failure but returns (-1, -1), so the drag that follows misses instead
// of dereferencing null.
ImVec2 FaceCentre(const std::string& id)
{
    const ProbeItem* face = FindProbeItem(id + "/face");
    EXPECT_NE(face, nullptr) << id;
    return face ? Centre(face->min, face->max) : ImVec2(-1, -1);
}

// Drags a knob's face vertically (200 px cover the whole range).
void DragKnob(UiHarness& ui, const std::string& id, float dy)
{
    const ImVec2 c = FaceCentre(id);
    ui.Drag(c, ImVec2(c.x, c.y + dy), 8);
}

// An empty string when the last frame drew no result line.
std::string TestLine()
{
    const ProbeItem* item = FindProbeItem("##lua_test_line");
    return item ? item->label : std::string();
}

// The script editor's clock, moved by hand.
struct FakeClock {
    // The clock counts in nanoseconds as these tests use it: 499'999'999 plus 1 is exactly the
    // half second the test waits; the destructor puts back a steady_clock reading so later tests
    // run on real time.
    int64_t now = 1'000'000'000;
    FakeClock() { LuaTestClock() = [this] { return now; }; }
    ~FakeClock()
    {
        LuaTestClock() = [] {
            return static_cast<int64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
        };
    }
};

// Replaces the whole script through the keyboard, as a user would.
void TypeScript(UiHarness& ui, const char* text)
{
    ASSERT_TRUE(ui.ClickItem("##lua_script"));
    // Ctrl+A selects the whole script first, so the typed text replaces it instead of being
    // inserted.
    ui.PressKey(SDL_SCANCODE_A, UiMods{.ctrl = true});
    ui.TypeText(text);
    ui.Step();
}

} // namespace

TEST(TransposePanel, SemitonesAndOctavesAreShownAndStoredAsTheKnobsSay)
{
    struct Case {
        int8_t stored;
        int semitones, octaves;
    };
    // Octaves are the semitones divided by 12, truncated towards zero: 13 gives 1, -13 gives -1,
    // 127 gives 10, and a stored -128 is shown as -127.
    for (const Case& c : {Case{-128, -127, -10}, Case{13, 13, 1}, Case{-13, -13, -1}, Case{127, 127, 10}}) {
        const TransposeShown shown = ShownTranspose(c.stored);
        EXPECT_EQ(shown.semitones, c.semitones) << int(c.stored);
        EXPECT_EQ(shown.octaves, c.octaves) << int(c.stored);
    }

    UiHarness ui;
    Modifier m;
    m.type = ModifierType::Transpose;
    m.transpose = -128;
    ui.draw = InTestWindow([&] { DrawTransposePanel(m); });
    ui.Step();
    EXPECT_EQ(m.transpose, -127); // normalised by the first frame
    m.transpose = 0;
    ui.Step();
    // At 10 px per octave, 20 px down from 0 is two octaves down, -24.
    DragKnob(ui, "modifier.transpose_octaves", 20); // 10 px per octave, downwards
    EXPECT_EQ(m.transpose, -24);
    m.transpose = 13;
    ui.Step(30); // no double click
    // 12 px up moves from 1 octave to 2, and the result is 24 rather than 25, so the extra
    // semitone of 13 does not survive the octave knob.
    DragKnob(ui, "modifier.transpose_octaves", -12); // from 1 octave up to 2
    EXPECT_EQ(m.transpose, 24);
}

TEST(ChannelPanel, TheKnobShowsOneBasedAndStoresZeroBased)
{
    UiHarness ui;
    Modifier m;
    m.type = ModifierType::Channel;
    m.channelOut = 20;
    ui.draw = InTestWindow([&] { DrawChannelPanel(m); });
    ui.Step();
    // An out-of-range 20 is clamped by the first frame to the last channel, 15.
    EXPECT_EQ(m.channelOut, 15);
    m.channelOut = 0;
    ui.Step();
    DragKnob(ui, "modifier.output_channel", -300); // past the top: 16
    EXPECT_EQ(m.channelOut, 15);
}

TEST(LuaScriptPanel, TheTestRunsOnceHalfASecondAfterTheLastEditAndFollowsTheScriptEditedLast)
{
    FakeClock clock;
    // The test state is global and reset so the run count starts at zero.
    GetLuaTestState() = LuaTestState{};
    UiHarness ui;
    Modifier first;
    first.type = ModifierType::Lua;
    first.luaScript = DefaultLuaScript;
    Modifier second = first;
    second.uniqueId = first.uniqueId + 1;
    bool showSecond = false;
    ui.draw = InTestWindow([&] {
        ImGui::PushID("first");
        DrawLuaScriptPanel(first);
        ImGui::PopID();
        if (showSecond) {
            ImGui::PushID("second");
            DrawLuaScriptPanel(second);
            ImGui::PopID();
        }
    });
    ui.Step();
    EXPECT_EQ(TestLine(), ""); // nothing edited yet

    TypeScript(ui, "function onNoteOn(n, v, c) return n + 12, v, 3 end");
    EXPECT_EQ(first.luaScript, "function onNoteOn(n, v, c) return n + 12, v, 3 end");
    EXPECT_EQ(TestLine(), "modifier.lua_test_pending");
    // One nanosecond short of half a second after the last edit the line still says pending and
    // nothing has run.
    clock.now += 499'999'999; // counted from the last keystroke
    ui.Step();
    EXPECT_EQ(TestLine(), "modifier.lua_test_pending");
    EXPECT_EQ(GetLuaTestState().runCount, 0);
    clock.now += 1;
    ui.Step(3);
    EXPECT_EQ(GetLuaTestState().runCount, 1);
    EXPECT_TRUE(GetLuaTestState().resultOk);
    // The script adds 12 and forces channel 3, so a result of 72 means the test played note 60.
    EXPECT_EQ(GetLuaTestState().result.noteOnNote, 72);
    EXPECT_EQ(GetLuaTestState().result.noteOnChannel, 3);
    EXPECT_EQ(TestLine(), "modifier.lua_test_result");
    clock.now += 5'000'000'000;
    ui.Step(2);
    EXPECT_EQ(GetLuaTestState().runCount, 1); // once per pause in typing

    // An endless loop stops at the sandbox's limits and shows its error.
    TypeScript(ui, "while true do end");
    clock.now += 600'000'000;
    const auto start = std::chrono::steady_clock::now();
    ui.Step();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)); // returns at all
    // The loop's run counts as the second and fails, and its error message becomes the result
    // line.
    EXPECT_EQ(GetLuaTestState().runCount, 2);
    EXPECT_FALSE(GetLuaTestState().resultOk);
    EXPECT_FALSE(TestLine().empty());
    EXPECT_EQ(TestLine(), GetLuaTestState().message);

    // Editing another script moves the result line there.
    showSecond = true;
    ui.Step();
    const ProbeItem* editors[2] = {nullptr, nullptr};
    int found = 0;
    for (const ProbeItem& item : Probe().items)
        if (item.id == "##lua_script" && found < 2)
            editors[found++] = &item;
    ASSERT_EQ(found, 2);
    ui.Click(Centre(editors[1]->min, editors[1]->max));
    ui.TypeText("-- x\n");
    ui.Step();
    // Typing into the second editor moves the test's target and the single result line to that
    // modifier and leaves the first script as it was.
    EXPECT_EQ(GetLuaTestState().targetModifierId, second.uniqueId);
    int lines = 0;
    for (const ProbeItem& item : Probe().items)
        lines += item.id == "##lua_test_line" ? 1 : 0;
    EXPECT_EQ(lines, 1);
    EXPECT_EQ(first.luaScript, "while true do end");
}

TEST(LuaScriptPanel, TabInsertsATab)
{
    UiHarness ui;
    Modifier m;
    m.type = ModifierType::Lua;
    m.luaScript = "";
    ui.draw = InTestWindow([&] { DrawLuaScriptPanel(m); });
    ui.Step();
    ASSERT_TRUE(ui.ClickItem("##lua_script"));
    ui.PressNamedKey(ImGuiKey_Tab);
    ui.Step();
    // Tab goes into the text instead of moving focus.
    EXPECT_EQ(m.luaScript, "\t");
}
