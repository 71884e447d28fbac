/*
 * Checks the frame-free rules behind the piano widget. These are the choice of key range and its
 * window, key geometry and hit tests, the fade of sounding notes, velocity randomising, the
 * playing steps driven by PianoPlayInput, and mask painting. StepPianoPlaying reads and writes
 * Midi's mouse note and latched list, so the PianoPlaying fixture resets both and records sent
 * notes through Record.
 */
#include <gtest/gtest.h>

#include <set>
#include <tuple>
#include <vector>

#include "midi/onscreen_keyboard.h"
#include "ui/rules/piano_layout.h"

namespace {

struct Sent {
    int note, velocity, channel;
    bool on;
    bool operator==(const Sent&) const = default;
};
std::vector<Sent> g_sent;

void Record(uint8_t note, uint8_t velocity, uint8_t channel, bool on)
{
    g_sent.push_back({note, velocity, channel, on});
}

struct PianoPlaying : ::testing::Test {
    void SetUp() override
    {
        g_sent.clear();
        Midi::OnscreenMouseNote = {};
        Midi::OnscreenLatchedNotes.clear();
        SetPianoNoteSender(Record);
    }
    void TearDown() override { SetPianoNoteSender(nullptr); }
};

} // namespace

TEST(PianoLayout, KeyRangeFollowsMaskPlayableAndRestriction)
{
    KeyMask mask;
    mask.min = 36;
    mask.max = 60;
    // A mask without playing shows the mask's own min..max.
    PianoKeyRange r = ComputePianoKeyRange(&mask, false, 0, 127, false, false, 0);
    EXPECT_EQ(std::tie(r.first, r.last), std::make_tuple(36, 60));
    // Playing without a mask uses first..last. A last below first is raised to first, so 48..30
    // becomes 48..48.
    r = ComputePianoKeyRange(nullptr, true, 48, 30, false, false, 0);
    EXPECT_EQ(std::tie(r.first, r.last), std::make_tuple(48, 48));
    // With neither a mask nor playing, the whole range 0..127 is shown.
    r = ComputePianoKeyRange(nullptr, false, 48, 72, false, false, 0);
    EXPECT_EQ(std::tie(r.first, r.last), std::make_tuple(0, 127));
    // Notes above 127 are clamped, so 200..255 becomes 127..127.
    r = ComputePianoKeyRange(nullptr, true, 200, 255, false, false, 0);
    EXPECT_EQ(std::tie(r.first, r.last), std::make_tuple(127, 127));
    // restricted: the range is first..last and the window is the mask's
    r = ComputePianoKeyRange(&mask, false, 24, 59, true, false, 0);
    EXPECT_EQ(std::tie(r.first, r.last, r.windowMin, r.windowMax), std::make_tuple(24, 59, 36, 60));
    EXPECT_FALSE(InPianoWindow(r, 30));
    EXPECT_TRUE(InPianoWindow(r, 36));
    // pitch classes 0..11 shown over 36 keys from 48: shifted by 36 / 3 + 1 + 48 = 61
    KeyMask classes;
    classes.min = 0;
    classes.max = 11;
    // Twelve pitch classes over the 36 keys from 48: the window starts at 48 + 36 / 3 + 1 = 61 and
    // spans 12 keys, to 72.
    r = ComputePianoKeyRange(&classes, false, 48, 83, true, true, 1);
    EXPECT_EQ(std::tie(r.windowMin, r.windowMax), std::make_tuple(61, 72));
}

TEST(PianoLayout, EightyEightKeysHaveFiftyTwoWhiteKeys)
{
    // 1040 px over 52 white keys gives 20 px each.
    PianoLayout p = ComputePianoLayout(21, 108, 10, 0, 1040, 16);
    EXPECT_EQ(p.whiteCount, 52);
    ASSERT_EQ(p.keys.size(), 88u);
    EXPECT_FLOAT_EQ(p.height, 104);
    EXPECT_FLOAT_EQ(p.whiteWidth, 20);
    EXPECT_FLOAT_EQ(p.blackWidth, 12);
    EXPECT_FLOAT_EQ(p.blackHeight, 0.62f * 104);
    const PianoKeyRect& a0 = p.keys[0];
    EXPECT_FALSE(a0.black);
    EXPECT_FLOAT_EQ(a0.x0, 10);
    EXPECT_FLOAT_EQ(a0.x1, 31); // + font size / 16 of overlap
    const PianoKeyRect& aSharp0 = p.keys[1];
    EXPECT_TRUE(aSharp0.black);
    // The black key is 12 wide and centred on the white boundary at 30, so it starts at 30 - 6.
    EXPECT_FLOAT_EQ(aSharp0.x0, 10 + 20 - 6);
    // black keys win where they overlap white ones; below them the white key
    EXPECT_EQ(HitTestPianoKey(p, 30, 10), 22);
    EXPECT_EQ(HitTestPianoKey(p, 28, 90), 21);
    // At 30.5 both A0 (10..31) and B0 (30..51) cover the point. The later key, 23, is returned.
    EXPECT_EQ(HitTestPianoKey(p, 30.5f, 90), 23); // the one-pixel overlap goes to the later key
    EXPECT_EQ(HitTestPianoKey(p, 5, 10), -1);
}

TEST(PianoLayout, KeysGetShorterInALowWindowButStayPlayable)
{
    const struct {
        float maxHeight;
        float height;
    } cases[] = {{0, 104}, {200, 104}, {70, 70}, {20, 32}};
    for (const auto& c : cases) {
        PianoLayout p = ComputePianoLayout(21, 108, 0, 0, 1040, 16, c.maxHeight);
        EXPECT_FLOAT_EQ(p.height, c.height) << c.maxHeight;
        EXPECT_FLOAT_EQ(p.blackHeight, 0.62f * c.height) << c.maxHeight;
        EXPECT_FLOAT_EQ(p.whiteWidth, 20) << "the width stays";
    }
}

TEST(PianoLayout, ASingleBlackKeySitsInTheMiddle)
{
    // A lone black key takes the width of two white slots and is centred in them: the middle is
    // 100 of 200.
    PianoLayout p = ComputePianoLayout(61, 61, 0, 0, 200, 16);
    EXPECT_EQ(p.whiteCount, 2);
    ASSERT_EQ(p.keys.size(), 1u);
    EXPECT_FLOAT_EQ((p.keys[0].x0 + p.keys[0].x1) / 2, 100);
    PianoLayout one = ComputePianoLayout(60, 60, 0, 0, 200, 16);
    EXPECT_EQ(one.whiteCount, 1);
    EXPECT_FLOAT_EQ(one.keys[0].x0, 0);
}

TEST(PianoLayout, SoundingNotesFadeOverHalfASecond)
{
    const std::vector<KeyboardDisplayNote> notes{
        {60, 100, 7, 0, true},      // held
        {60, 20, 7, 900, false},    // later entry for a held key: ignored
        {62, 90, 7, 750, false},    // released 250 ms ago
        {64, 90, 7, 500, false},    // released 500 ms ago: gone
        {65, 80, 8, 1000, false},   // another route
    };
    // At time 1000 the fade is linear over 500 ms. A release 250 ms ago gives 0.5 and one 500 ms
    // ago gives 0. A held entry wins over a later released entry for the same note. Route 8's note
    // counts only when every route (kAllRoutes) is asked for.
    PianoSounding s = ComputePianoSounding(notes, 7, 1000);
    EXPECT_FLOAT_EQ(s.intensity[60], 1);
    EXPECT_DOUBLE_EQ(s.velocity[60], 100);
    EXPECT_FLOAT_EQ(s.intensity[62], 0.5f);
    EXPECT_FLOAT_EQ(s.intensity[64], 0);
    EXPECT_FLOAT_EQ(s.intensity[65], 0);
    s = ComputePianoSounding(notes, kAllRoutes, 1000);
    EXPECT_FLOAT_EQ(s.intensity[65], 1);
}

TEST(PianoLayout, RandomizedVelocityStaysInRange)
{
    std::set<int> seen;
    for (int i = 0; i < 2000; ++i) {
        // 120 ± 10 is capped at 127, so results fall in 110..127.
        const int v = RandomizeVelocity(120, -10, 10);
        ASSERT_GE(v, 110);
        ASSERT_LE(v, 127);
        seen.insert(v);
        // Swapped bounds of 100 and -100 are clamped to ±64. From a base of 2 the result stays
        // within 1..66, not below 1.
        const int low = RandomizeVelocity(2, 100, -100); // bounds clamped to +-64
        ASSERT_GE(low, 1);
        ASSERT_LE(low, 66);
    }
    EXPECT_GT(seen.size(), 10u);
    EXPECT_EQ(RandomizeVelocity(120, 0, 0), 120);
    // A velocity of 0 stays 0 even with randomising, and 127 + 5 is capped at 127.
    EXPECT_EQ(RandomizeVelocity(0, 0, 0), 0);
    EXPECT_EQ(RandomizeVelocity(127, 5, 5), 127);
}

TEST_F(PianoPlaying, DraggingPlaysEachKeyAndReleasesThePreviousOne)
{
    PianoPlayInput in;
    in.mouseDown = true;
    in.channel = 2;
    // The second 60 sends nothing because the same key is still held. The channel goes through
    // unchanged as 2.
    for (int key : {60, 60, 61, 62, 63, 64}) {
        in.hoveredKey = key;
        StepPianoPlaying(in);
    }
    in.mouseDown = false;
    StepPianoPlaying(in);
    const std::vector<Sent> expected{{60, 100, 2, true},  {60, 0, 2, false}, {61, 100, 2, true},
                                     {61, 0, 2, false},   {62, 100, 2, true}, {62, 0, 2, false},
                                     {63, 100, 2, true},  {63, 0, 2, false}, {64, 100, 2, true},
                                     {64, 0, 2, false}};
    EXPECT_EQ(g_sent, expected);
    EXPECT_EQ(Midi::OnscreenMouseNote.note, -1);
}

TEST_F(PianoPlaying, TransposeAppliesToWhatIsSentAndLatchMarksThePressedKey)
{
    PianoPlayInput in;
    in.hoveredKey = 60;
    in.transpose = 12;
    in.mouseDown = true;
    StepPianoPlaying(in);
    EXPECT_EQ(g_sent.back(), (Sent{72, 100, 0, true}));
    // 60 + 100 is clamped to 127.
    in.transpose = 100; // clamped to 127
    StepPianoPlaying(in);
    EXPECT_EQ(g_sent.back(), (Sent{127, 100, 0, true}));
    in.mouseDown = false;
    StepPianoPlaying(in);
    g_sent.clear();

    in.latch = true;
    in.transpose = 12;
    // Latching happens on the click frame. Holding on later frames sends nothing more.
    in.clicked = in.mouseDown = true;
    StepPianoPlaying(in);
    EXPECT_EQ(g_sent, (std::vector<Sent>{{72, 100, 0, true}}));
    // The latch is marked on the pressed key, 60, not on the 72 sent.
    EXPECT_TRUE(IsPianoKeyLatched(60));
    EXPECT_FALSE(IsPianoKeyLatched(72));
    in.clicked = false; // held: nothing more
    StepPianoPlaying(in);
    in.mouseDown = false;
    StepPianoPlaying(in);
    EXPECT_EQ(g_sent.size(), 1u);
    in.clicked = in.mouseDown = true; // a second click unlatches
    StepPianoPlaying(in);
    EXPECT_EQ(g_sent.back(), (Sent{72, 0, 0, false}));
    EXPECT_TRUE(Midi::OnscreenLatchedNotes.empty());
}

TEST(MaskPainting, ShiftPaintsOnlyKeysOfTheStartColourAndPitchClassesWrap)
{
    KeyMask mask;
    mask.m0 = mask.m1 = 0;
    MaskPaintState state;
    // The paint value comes from the start key, and Shift limits it to keys of the start key's
    // colour, here white.
    BeginMaskPaint(state, &mask, 60, true, false); // white C3 with Shift
    EXPECT_TRUE(state.value);
    for (int key : {61, 62, 63, 64})
        ContinueMaskPaint(state, &mask, key, false);
    for (int key = 60; key <= 64; ++key)
        EXPECT_EQ(GetMaskKey(mask, key, false), !IsBlackKey(key)) << key;
    KeyMask other = mask;
    // The paint state stays tied to the mask it began on, so a step on another mask changes
    // nothing.
    ContinueMaskPaint(state, &other, 65, false); // another mask is left alone
    EXPECT_FALSE(GetMaskKey(other, 65, false));

    KeyMask classes;
    classes.m0 = classes.m1 = 0;
    // In pitch-class mode key 84 maps to class 84 % 12 = 0, so bit 0 is set and every C reads as
    // set.
    BeginMaskPaint(state, &classes, 84, false, true); // any C switches bit 0
    EXPECT_EQ(classes.m0, 1u);
    EXPECT_EQ(classes.m1, 0u);
    for (int c : {0, 12, 48, 120})
        EXPECT_TRUE(GetMaskKey(classes, c, true));
    // Key 36 is also a C. Starting on a set class paints it off.
    BeginMaskPaint(state, &classes, 36, false, true);
    EXPECT_EQ(classes.m0, 0u);
}
