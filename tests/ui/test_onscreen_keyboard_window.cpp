// The on-screen keyboard window: reset, latch, notes released whenever the
// window is not drawn, the playback and route choices, corrected settings,
// and the chord text; a screenshot of the window in a real window.
#include <imgui.h>

#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "support/keep_libraries_loaded.h"

#include "core/localisation.h"
#include "midi/onscreen_keyboard.h"
#include "model/editor_state.h"
#include "model/routes_document.h"
#include "ui/main_window_state.h"
#include "ui/rules/piano_layout.h"
#include "ui/tools/onscreen_keyboard_window.h"
#include "ui/ui_probe.h"
#include "ui_harness/ui_harness.h"
#include "ui_harness/ui_window.h"

namespace {

// Route-choice values at the top of the 64-bit range, above the small ids the tests give routes.
// The window falls back to kNone when the chosen route is deleted, and kNone shows no chord. kAll
// makes the chord text pool the held notes of every route.
constexpr uint64_t kNone = ~uint64_t{0} - 1;
constexpr uint64_t kAll = ~uint64_t{0};

// note, velocity, channel, on
using Sent = std::tuple<int, int, int, bool>;
// The list is a function-local static so that CaptureNote, a plain function with no captures, can
// record into it. SetUp clears it before each test. Each entry holds note, velocity, channel and
// on, in that order.
std::vector<Sent>& SentNotes()
{
    static std::vector<Sent> sent;
    return sent;
}
// Installed through SetPianoNoteSender. It widens the bytes to int so the expectations can be
// written as plain int literals.
void CaptureNote(uint8_t note, uint8_t velocity, uint8_t channel, bool on)
{
    SentNotes().emplace_back(note, velocity, channel, on);
}

// Backs the soundingNotes hook. The captureless lambda returns a span over this static, so a test
// changes the held notes by assigning to Sounding() before the next Step.
std::vector<KeyboardDisplayNote>& Sounding()
{
    static std::vector<KeyboardDisplayNote> notes;
    return notes;
}

// Two popup buttons share the id "##filtered_popup_button". A scan from the front finds the first
// one drawn, which is the route choice. FindProbeItem finds the playback choice, which is drawn
// last. Returns nullptr when no item with that id was drawn.
const ProbeItem* FirstProbeItem(const std::string& id)
{
    for (const ProbeItem& item : Probe().items)
        if (item.id == id)
            return &item;
    return nullptr;
}

// Builds the ImGui id of a labelled widget as its translated label followed by its ## suffix. It
// only matches the drawn widget once LoadLocale has run, as SetUp does first.
std::string Id(const char* key, const char* id)
{
    return std::string(Tr(key)) + id;
}

class KeyboardWindowTest : public ::testing::Test {
protected:
    // Loads the locale before any frame so the drawn labels match Id(). It resets all the global
    // state the window reads and installs the note sender and sounding hook before the first
    // frame, so every note sent lands in SentNotes. The two steps at the end draw the window and
    // fill the probe before a test clicks.
    void SetUp() override
    {
        LoadLocale("en-US");
        GetEditorState() = EditorState{};
        GetRoutesDocument().routes.clear();
        Midi::OnscreenMouseNote = {};
        Midi::OnscreenLatchedNotes.clear();
        SentNotes().clear();
        Sounding().clear();
        SetPianoNoteSender(CaptureNote);
        ShellHooks().soundingNotes = [] { return std::span<const KeyboardDisplayNote>(Sounding()); };
        // The lambda reads the hash member through this on every frame, so a new hash set by
        // AddRoute or a test reaches the next frame.
        ui.draw = [this] { DrawOnscreenKeyboardWindow(hash); };
        ui.Step(2);
    }
    // Undoes the global sender and hooks so later tests in the same binary start without them.
    void TearDown() override
    {
        SetPianoNoteSender(nullptr);
        ShellHooks() = UiShellHooks{};
        Midi::OnscreenMouseNote = {};
        Midi::OnscreenLatchedNotes.clear();
        GetRoutesDocument().routes.clear();
        // Later tests expect no language: an empty table and an emptied text cache.
        ReplaceTranslations({});
    }
    // Clicks the centre of the widget's "/face" rectangle. A failed ASSERT here returns only from
    // this helper.
    void ClickFace(const std::string& id)
    {
        const ProbeItem* face = FindProbeItem(id + "/face");
        ASSERT_NE(face, nullptr) << id;
        ui.Click(ImVec2((face->min.x + face->max.x) / 2, (face->min.y + face->max.y) / 2));
    }
    // The window takes the routes hash as its argument, so every change to the route list is
    // followed by a new HashRoutesDocument before the next frame.
    void AddRoute(uint64_t id, const char* name)
    {
        Route route{};
        route.uniqueId = id;
        route.name = name;
        GetRoutesDocument().routes.push_back(route);
        hash = HashRoutesDocument();
    }
    UiHarness ui;
    uint64_t hash = 1;
};

TEST_F(KeyboardWindowTest, ResetReleasesNotesAndRestoresTheDefaults)
{
    EditorState& s = GetEditorState();
    // Every setting is moved off its default so the comparison at the end catches any setting the
    // reset skips.
    s.onscreenKeyboardPlaybackUniqueId = 0;
    s.onscreenKeyboardVisualizationRouteUniqueId = kAll;
    s.onscreenKeyboardLatch = true;
    s.onscreenKeyboardVelocity = 30;
    s.onscreenKeyboardRandomVelocityMin = -5;
    s.onscreenKeyboardRandomVelocityMax = 9;
    s.onscreenKeyboardChannel = 7;
    s.onscreenKeyboardTranspose = 12;
    s.onscreenKeyboardFirstNote = 30;
    s.onscreenKeyboardLastNote = 90;
    // Each latched entry is released with its first field as the note and its second as the
    // channel, at velocity 0, as the expectation below shows. The third field is not sent.
    Midi::OnscreenLatchedNotes = {{60, 6, 48}, {64, 6, 52}};
    ui.Step();
    ClickFace(Id("keyboard.reset_label", "##keyboard_reset"));
    EXPECT_EQ(SentNotes(), (std::vector<Sent>{{60, 0, 6, false}, {64, 0, 6, false}}));
    EXPECT_TRUE(Midi::OnscreenLatchedNotes.empty());
    EditorState expected;
    // After a reset, playback is ~0, which the playback test shows reads as no playback.
    expected.onscreenKeyboardPlaybackUniqueId = ~uint64_t{0};
    EXPECT_EQ(s, expected) << "every keyboard setting back to its default, the window still shown";
}

TEST_F(KeyboardWindowTest, LatchOnStopsTheMouseNoteLatchOffStopsTheLatched)
{
    Midi::OnscreenMouseNote = {62, 2};
    Midi::OnscreenLatchedNotes = {{70, 1, 70}};
    const std::string latch = Id("keyboard.latch", "##keyboard_latch");
    // Moving the mouse steps a frame, which may already act on the mouse note. So the captures are
    // cleared and the mouse note is set again before the click.
    ui.MoveMouse(ImVec2(1279, 799)); // away from the keys
    SentNotes().clear();
    Midi::OnscreenMouseNote = {62, 2};
    ClickFace(latch);
    EXPECT_TRUE(GetEditorState().onscreenKeyboardLatch);
    EXPECT_EQ(SentNotes(), (std::vector<Sent>{{62, 0, 2, false}}));
    // With latch on, only the mouse note is stopped. With latch off, every latched note is stopped
    // and the list is emptied.
    EXPECT_EQ(Midi::OnscreenLatchedNotes.size(), 1u) << "latched notes keep sounding";
    SentNotes().clear();
    ClickFace(latch);
    EXPECT_FALSE(GetEditorState().onscreenKeyboardLatch);
    EXPECT_EQ(SentNotes(), (std::vector<Sent>{{70, 0, 1, false}}));
    EXPECT_TRUE(Midi::OnscreenLatchedNotes.empty());
}

TEST_F(KeyboardWindowTest, NotesAreReleasedWhenTheWindowIsNotDrawn)
{
    // Switched off from the menu.
    Midi::OnscreenLatchedNotes = {{60, 0, 60}};
    GetEditorState().keyboardVisible = false;
    ui.Step();
    // The release comes on the first frame the window is hidden, using the channel of the latched
    // entry.
    EXPECT_EQ(SentNotes(), (std::vector<Sent>{{60, 0, 0, false}}));
    ui.Step();
    EXPECT_EQ(SentNotes().size(), 1u) << "nothing held, nothing sent";

    // Collapsed: drawn no more, so released too.
    GetEditorState().keyboardVisible = true;
    // Shows the window again and steps once, then discards what that frame sent before the
    // collapse case.
    ui.Step();
    SentNotes().clear();
    Midi::OnscreenLatchedNotes = {{67, 3, 67}};
    // Collapses the window by its ### id, the way a user would, so it is no longer drawn.
    ImGui::SetWindowCollapsed("###onscreen_keyboard", true);
    ui.Step();
    EXPECT_EQ(SentNotes(), (std::vector<Sent>{{67, 0, 3, false}}));
}

TEST_F(KeyboardWindowTest, PlayedNotesUseTheKnobsChannelAndVelocity)
{
    GetEditorState().onscreenKeyboardChannel = 3;
    GetEditorState().onscreenKeyboardVelocity = 90;
    ui.Step();
    // A click presses and releases over whichever key lies at the item's centre, so exactly one
    // note-on and one note-off are expected.
    ASSERT_TRUE(ui.ClickItem("##PianoKeyboard"));
    ASSERT_EQ(SentNotes().size(), 2u);
    const auto [note, velocity, channel, on] = SentNotes()[0];
    EXPECT_TRUE(on);
    EXPECT_EQ(velocity, 90);
    // Channel 3 is sent as 2 because the knob counts from 1 and the sent channel counts from 0.
    EXPECT_EQ(channel, 2) << "channel 3 counted from 1";
    EXPECT_EQ(SentNotes()[1], (Sent{note, 0, 2, false})) << "released with the button";
}

TEST_F(KeyboardWindowTest, OutOfRangeSettingsAreCorrectedOnTheFirstFrame)
{
    EditorState& s = GetEditorState();
    s.onscreenKeyboardChannel = 0;
    s.onscreenKeyboardVelocity = 200;
    s.onscreenKeyboardTranspose = -99;
    s.onscreenKeyboardFirstNote = 40;
    s.onscreenKeyboardLastNote = 10;
    s.onscreenKeyboardRandomVelocityMin = 90;
    s.onscreenKeyboardRandomVelocityMax = -100;
    ui.Step();
    // Each out-of-range value is corrected before the frame draws. Channel 0 becomes 1, velocity
    // 200 becomes 127, and transpose -99 becomes -24. A last note of 10 below a first note of 40
    // is raised to 40.
    EXPECT_EQ(s.onscreenKeyboardChannel, 1);
    EXPECT_EQ(s.onscreenKeyboardVelocity, 127);
    EXPECT_EQ(s.onscreenKeyboardTranspose, -24);
    EXPECT_EQ(s.onscreenKeyboardFirstNote, 40);
    EXPECT_EQ(s.onscreenKeyboardLastNote, 40);
    EXPECT_EQ(s.onscreenKeyboardRandomVelocityMin, 90) << "the range is only used clamped, kept as stored";
    EXPECT_EQ(s.onscreenKeyboardRandomVelocityMax, -100);
}

TEST_F(KeyboardWindowTest, PlaybackTargetIsThePianoOrNone)
{
    EditorState& s = GetEditorState();
    ASSERT_EQ(FindProbeItem("##filtered_popup_button")->label, Tr("keyboard.playback.none"));
    // Row 1 picks the piano (id 0) and row 0 picks none (~0).
    for (auto [row, target] : {std::pair{1, uint64_t{0}}, {0, ~uint64_t{0}}}) {
        ClickFace("##filtered_popup_button"); // the last header drawn is the playback choice
        // The popup opens on the frame after the click, so a step comes before its row can be
        // clicked.
        ui.Step();
        ASSERT_TRUE(ui.ClickItem("##filtered_item_" + std::to_string(row)));
        EXPECT_EQ(s.onscreenKeyboardPlaybackUniqueId, target);
    }
    s.onscreenKeyboardPlaybackUniqueId = 5;
    ui.Step();
    EXPECT_EQ(FindProbeItem("##filtered_popup_button")->label, Tr("keyboard.playback.none"))
        << "any other target reads as no playback";
}

TEST_F(KeyboardWindowTest, RouteChoiceFollowsTheRouteList)
{
    EditorState& s = GetEditorState();
    AddRoute(11, "Bass");
    AddRoute(12, "Pads");
    s.onscreenKeyboardVisualizationRouteUniqueId = 12;
    ui.Step();
    EXPECT_EQ(FirstProbeItem("##filtered_popup_button")->label, "Pads");
    GetRoutesDocument().routes[1].name = "Strings";
    // Renaming does not change the route count, so the window learns of it through the new hash.
    hash = HashRoutesDocument();
    ui.Step();
    EXPECT_EQ(FirstProbeItem("##filtered_popup_button")->label, "Strings") << "a rename shows on the next frame";
    GetRoutesDocument().routes.pop_back();
    hash = HashRoutesDocument();
    ui.Step();
    EXPECT_EQ(s.onscreenKeyboardVisualizationRouteUniqueId, kNone) << "a deleted route falls back to none";
}

TEST_F(KeyboardWindowTest, ChordTextNamesTheShownRoutesHeldNotes)
{
    EditorState& s = GetEditorState();
    // Fields are note, velocity, route, time and held. Route 1 holds 64, 67 and 72 (E, G, C), so
    // the chord is C major over E. Route 2 holds only 60, named C3. With every route shown, 60 is
    // the lowest note and the chord is C major.
    Sounding() = {{64, 100, 1, 0, true}, {67, 100, 1, 0, true}, {72, 100, 1, 0, true}, {60, 90, 2, 0, true}};
    struct Case {
        uint64_t route;
        std::string text;
    } cases[] = {
        {kNone, Tr("keyboard.no_chord")},
        {1, TrFormat("keyboard.current_chord", std::string("C major/E"))},
        {2, TrFormat("keyboard.current_notes", std::string("C3"))},
        {kAll, TrFormat("keyboard.current_chord", std::string("C major"))}, // 60 of route 2 is the bass
    };
    for (const Case& c : cases) {
        s.onscreenKeyboardVisualizationRouteUniqueId = c.route;
        // Routes are added again on each pass because the end of the pass clears them. AddRoute
        // also refreshes the hash, so the window sees the list change.
        AddRoute(1, "One");
        AddRoute(2, "Two");
        ui.Step();
        ASSERT_NE(FindProbeItem("##keyboard_chord"), nullptr);
        EXPECT_EQ(FindProbeItem("##keyboard_chord")->label, c.text) << c.route;
        GetRoutesDocument().routes.clear();
    }
}

// Names the screenshot file after the suite and test, e.g.
// "KeyboardWindowScreenshot.DrawnInARealWindow".
std::string TestName()
{
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::string(info->test_suite_name()) + "." + info->name();
}

TEST(KeyboardWindowScreenshot, DrawnInARealWindow)
{
    RealWindow window;
    // Without a real window, for example with no display, the test is skipped instead of failing.
    if (!window.Open(1280, 800))
        GTEST_SKIP() << window.skipReason;
    KeepLoadedLibrariesLoaded();
    LoadLocale("en-US");
    GetEditorState() = EditorState{};
    GetEditorState().onscreenKeyboardVisualizationRouteUniqueId = kAll;
    // Four held notes on route 1 (A, C, E, G) make the chord text below read A minor 7.
    Sounding() = {{57, 100, 1, 0, true}, {60, 80, 1, 0, true}, {64, 60, 1, 0, true}, {67, 120, 1, 0, true}};
    ShellHooks().soundingNotes = [] { return std::span<const KeyboardDisplayNote>(Sounding()); };
    Probe().enabled = true;
    // The probe is cleared on each frame so it holds only the last frame's items, which the checks
    // below search.
    auto draw = [] {
        Probe().items.clear();
        DrawOnscreenKeyboardWindow(1); // in its place at the bottom
    };
    // Two frames are drawn first so the window has its size and place before the capture.
    window.Frame(draw);
    window.Frame(draw);
    ScreenshotInfo shot = window.Screenshot(TestName(), draw);
    // Cleanup runs before the assertions because a failing ASSERT would return early and leave the
    // probe, hooks and locale set for later tests.
    KeepLoadedLibrariesLoaded();
    Probe().enabled = false;
    ShellHooks() = UiShellHooks{};
    Sounding().clear();
    LoadLocale("en-US"); // then none, as later tests expect
    ReplaceTranslations({});
    ASSERT_TRUE(shot.written) << shot.path;
    EXPECT_TRUE(std::filesystem::exists(shot.path));
    EXPECT_GT(shot.distinctColours, 8) << "knobs, keys and lit notes, not a blank frame";
    const ProbeItem* chord = FindProbeItem("##keyboard_chord");
    ASSERT_NE(chord, nullptr);
    EXPECT_EQ(chord->label, "Chord: A minor 7");
    const ProbeItem* keys = FindProbeItem("##PianoKeyboard");
    ASSERT_NE(keys, nullptr);
    // Low on the keys only white keys are drawn: mostly light pixels.
    const int y = static_cast<int>(keys->max.y) - 6;
    int light = 0, total = 0;
    for (int x = static_cast<int>(keys->min.x) + 2; x < static_cast<int>(keys->max.x) - 2 && y < shot.height; x += 5) {
        const unsigned p = shot.Pixel(x, y);
        light += ((p >> 16) & 0xFF) > 0xA0 && ((p >> 8) & 0xFF) > 0xA0;
        ++total;
    }
    EXPECT_GT(light, total / 2) << light << " of " << total;
}

} // namespace
