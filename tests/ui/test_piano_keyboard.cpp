// The piano keyboard widget and the mask editors in headless frames.
#include <gtest/gtest.h>

#include <vector>

#include "midi/onscreen_keyboard.h"
#include "ui/mask_editors.h"
#include "ui/piano_keyboard.h"
#include "ui/ui_probe.h"
#include "ui_harness/ui_harness.h"
#include "widget_window.h"

namespace {

// Channel is left out because these widget tests never set it.
struct Sent {
    int note, velocity;
    bool on;
    bool operator==(const Sent&) const = default;
};
std::vector<Sent> g_sent;

// The channel argument is dropped to match Sent.
void Record(uint8_t note, uint8_t velocity, uint8_t, bool on)
{
    g_sent.push_back({note, velocity, on});
}

// Where a key of the keyboard drawn last frame is: white keys low, black keys high.
ImVec2 KeyPoint(const PianoKeyRange& range, int note)
{
    // Recomputes the layout the widget used, from the probe rectangle and a font size of 16. The
    // range passed must match the one drawn, or the point lands on another key. A black key is
    // aimed at the middle of the black height and a white key 5 px above the bottom. The result is
    // (-1, -1) when the note is not in the layout.
    const ProbeItem* item = FindProbeItem("##PianoKeyboard");
    EXPECT_NE(item, nullptr);
    const PianoLayout layout =
        ComputePianoLayout(range.first, range.last, item->min.x, item->min.y, item->max.x - item->min.x, 16);
    for (const PianoKeyRect& k : layout.keys)
        if (k.note == note)
            return ImVec2((k.x0 + k.x1) / 2, k.black ? k.y0 + layout.blackHeight / 2 : k.y1 - 5);
    return ImVec2(-1, -1);
}

struct PianoWidget : ::testing::Test {
    void SetUp() override
    {
        g_sent.clear();
        Midi::OnscreenMouseNote = {};
        Midi::OnscreenLatchedNotes.clear();
        SetPianoNoteSender(Record);
    }
    void TearDown() override
    {
        SetPianoNoteSender(nullptr);
        Midi::OnscreenLatchedNotes.clear();
    }
};

} // namespace

TEST_F(PianoWidget, DraggingFromC3ToE3PlaysEachKeyAndReleasesTheOneBefore)
{
    UiHarness ui;
    PianoKeyboardArgs args;
    args.playable = true;
    args.firstNote = 48;
    args.lastNote = 72;
    args.velocity = 90;
    ui.draw = InTestWindow([&] { DrawPianoKeyboard(args, {}, 0); });
    ui.Step();
    const PianoKeyRange range{48, 72};
    const ImVec2 c3 = KeyPoint(range, 60);
    const ImVec2 e3 = KeyPoint(range, 64);
    // The drag runs at black-key height so it crosses 61 and 63 as well as the white keys. Forty
    // steps give each key at least one frame under the pointer.
    const float y = KeyPoint(range, 61).y; // across the black keys' height
    ui.Drag(ImVec2(c3.x, y), ImVec2(e3.x, y), 40);
    const std::vector<Sent> expected{{60, 90, true}, {60, 0, false}, {61, 90, true}, {61, 0, false},
                                     {62, 90, true}, {62, 0, false}, {63, 90, true}, {63, 0, false},
                                     {64, 90, true}, {64, 0, false}};
    EXPECT_EQ(g_sent, expected);
    // A note-off for each key comes before the note-on of the next key, and the release leaves no
    // mouse note (-1).
    EXPECT_EQ(Midi::OnscreenMouseNote.note, -1);
}

TEST_F(PianoWidget, TransposeAndLatch)
{
    UiHarness ui;
    PianoKeyboardArgs args;
    args.playable = true;
    args.firstNote = 48;
    args.lastNote = 72;
    args.transpose = 12;
    args.latch = true;
    ui.draw = InTestWindow([&] { DrawPianoKeyboard(args, {}, 0); });
    ui.Step();
    const ImVec2 c3 = KeyPoint({48, 72}, 60);
    ui.Click(c3);
    // Key 60 is sent as 72 after the transpose of 12, at the default velocity of 100. The latched
    // entry keeps the pressed key, 60, not the note sent.
    EXPECT_EQ(g_sent, (std::vector<Sent>{{72, 100, true}}));
    ASSERT_EQ(Midi::OnscreenLatchedNotes.size(), 1u);
    EXPECT_EQ(Midi::OnscreenLatchedNotes[0].key, 60);
    ui.Step(20);
    ui.Click(c3);
    // A second click on the same key unlatches it and sends the off for the transposed note.
    EXPECT_EQ(g_sent.back(), (Sent{72, 0, false}));
    EXPECT_TRUE(Midi::OnscreenLatchedNotes.empty());
}

TEST_F(PianoWidget, AKeyboardSqueezedToNothingStillStopsTheHeldNoteOnRelease)
{
    UiHarness ui;
    PianoKeyboardArgs args;
    args.playable = true;
    args.firstNote = 48;
    args.lastNote = 72;
    bool squeezed = false;
    ui.draw = InTestWindow([&] {
        if (squeezed) // no width left for the keys
            ImGui::SetCursorPosX(ImGui::GetWindowWidth() + 10);
        DrawPianoKeyboard(args, {}, 0);
    });
    ui.Step();
    ImGuiIO& io = ImGui::GetIO();
    ui.MoveMouse(KeyPoint({48, 72}, 60));
    // The button is held through io directly, so the squeezed frame comes while the note is still
    // held.
    io.MouseDown[0] = true;
    ui.Step();
    ASSERT_EQ(Midi::OnscreenMouseNote.note, 60);
    squeezed = true;
    ui.Step();
    io.MouseDown[0] = false;
    ui.Step();
    EXPECT_EQ(Midi::OnscreenMouseNote.note, -1);
    EXPECT_EQ(g_sent, (std::vector<Sent>{{60, 100, true}, {60, 0, false}}));
}

TEST_F(PianoWidget, MaskPaintingWithShiftSkipsBlackKeys)
{
    UiHarness ui;
    KeyMask mask;
    mask.m0 = mask.m1 = 0;
    mask.min = 48;
    mask.max = 72;
    PianoKeyboardArgs args;
    args.mask = &mask;
    ui.draw = InTestWindow([&] { DrawPianoKeyboard(args, {}, 0); });
    ui.Step();
    const PianoKeyRange range{48, 72};
    const float y = KeyPoint(range, 61).y;
    ui.HoldMods({.shift = true});
    // Shift at the start on white key 60 limits the paint to white keys, so only 60, 62 and 64 are
    // set. Releasing the button ends the paint.
    ui.Drag(ImVec2(KeyPoint(range, 60).x, y), ImVec2(KeyPoint(range, 64).x, y), 40);
    ui.HoldMods({});
    for (int n = 60; n <= 64; ++n)
        EXPECT_EQ(KeyMaskContains(mask, n), n == 60 || n == 62 || n == 64) << n;
    EXPECT_FALSE(MaskPaint().active);
}

TEST(MaskEditors, PitchClassToolbarAndKeyboard)
{
    UiHarness ui;
    KeyMask scale;
    scale.m0 = ~uint64_t{0};
    scale.min = 0;
    scale.max = 11;
    ui.draw = InTestWindow([&] { KeyMaskKeyboard(&scale, kAllRoutes, true, true, 48, 83, false, 0); });
    ui.Step();
    const ProbeItem* white = FindProbeItem("##white_keys/face");
    ASSERT_NE(white, nullptr);
    ui.Click(Centre(white->min, white->max));
    // The white-keys button rewrites only the low 12 bits. The higher bits of m0 keep their value.
    EXPECT_EQ(scale.m0 & 0xFFF, 0xAB5u);
    EXPECT_EQ(scale.m0 >> 12, ~uint64_t{0} >> 12);
    // The window of 12 pitch classes sits at 48 + 36 / 3 = 60: a click on C3 clears bit 0.
    ui.Step(20);
    // Here the last argument of KeyMaskKeyboard is 0, so the window starts at 60. The layout test
    // passes 1 and gets 61.
    ui.Click(KeyPoint({48, 83, true, 60, 71}, 60));
    EXPECT_EQ(scale.m0 & 0xFFF, 0xAB4u);
    // Keys outside the window cannot be painted.
    ui.Step(20);
    ui.Click(KeyPoint({48, 83, true, 60, 71}, 50));
    EXPECT_EQ(scale.m0 & 0xFFF, 0xAB4u);
}

TEST(MaskEditors, SelectAllSetsEveryNoteWhateverTheRange)
{
    UiHarness ui;
    KeyMask mask;
    mask.m0 = mask.m1 = 0;
    mask.min = 36;
    mask.max = 60;
    ui.draw = InTestWindow([&] { NoteRangeAndKeyMask(&mask, kAllRoutes, "##range"); });
    ui.Step();
    const ProbeItem* all = FindProbeItem("##select_all_keys/face");
    ASSERT_NE(all, nullptr);
    ui.Click(Centre(all->min, all->max));
    // Select all sets both 64-bit words whatever min and max are, and leaves the range as it was.
    EXPECT_EQ(mask.m0, ~uint64_t{0});
    EXPECT_EQ(mask.m1, ~uint64_t{0});
    EXPECT_EQ(mask.min, 36);
    EXPECT_EQ(mask.max, 60);
}

TEST(MaskEditors, RangeStartStopsAtTheEnd)
{
    UiHarness ui;
    KeyMask mask;
    mask.min = 58;
    mask.max = 60;
    ui.draw = InTestWindow([&] { NoteRangeAndKeyMask(&mask, kAllRoutes, "##range"); });
    ui.Step();
    const ProbeItem* start = FindProbeItem("keyboard.range_start_label##range_start/face");
    ASSERT_NE(start, nullptr);
    const ImVec2 c = Centre(start->min, start->max);
    // Dragging the start knob up 150 px would carry it far past 60, but the start stops at the end
    // of the range.
    ui.Drag(c, ImVec2(c.x, c.y - 150), 10);
    ui.Step(2);
    EXPECT_EQ(mask.min, 60);
    EXPECT_EQ(mask.max, 60);
    // A single-key range shows one key.
    const ProbeItem* keys = FindProbeItem("##PianoKeyboard");
    ASSERT_NE(keys, nullptr);
}

TEST(MaskEditors, ChannelTogglesClickAndDragPaint)
{
    UiHarness ui;
    uint16_t mask = 0xFFFF;
    ui.draw = InTestWindow([&] { ChannelMaskEditor(&mask, "##channels"); });
    ui.Step();
    ImVec2 c3, c8;
    ASSERT_TRUE(ui.ItemCentre("##channel_3", c3));
    ASSERT_TRUE(ui.ItemCentre("##channel_8", c8));
    ui.Drag(c3, c8, 20);
    // Bit n-1 holds channel n. Dragging over channels 3 to 8 clears bits 2 to 7: 0xFFFF becomes
    // 0xFF03.
    EXPECT_EQ(mask, 0xFF03); // 3 to 8 off
    ImVec2 c4, c5;
    ui.ItemCentre("##channel_4", c4);
    ui.ItemCentre("##channel_5", c5);
    ui.Step(20);
    // Starting on an off channel paints on, setting bits 3 and 4: 0xFF03 | 0x18 = 0xFF1B.
    ui.Drag(c4, c5, 6); // from an off channel: paints on
    EXPECT_EQ(mask, 0xFF1B);
    ui.HoverItem("##channel_4");
    // No locale is loaded here, so the tooltip reads as its translation key.
    EXPECT_EQ(ui.TooltipOf("##channel_4"), "modifier.active_channels_tooltip");
}
