// The calibration assistant dialog: choosing the port, Begin, the levels,
// Finish, and losing the modifier or the port.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/localisation.h"
#include "model/port.h"
#include "support/english_texts.h"
#include "support/keep_libraries_loaded.h"
#include "support/test_ports.h"
#include "ui/editors/calibration_assistant.h"
#include "ui/ui_probe.h"
#include "ui_harness/ui_harness.h"
#include "ui_harness/ui_window.h"
#include "widget_window.h"

namespace {

// Key of the only enabled, available source port in SetUp's list. KeysNoteOn tags every note with
// it, and tests set inputPortId to it.
constexpr uint64_t kKeysPort = 4242;

// The calibration's port picker shows the endpoint's own name.
Port MakePort(uint64_t key, const char* name, uint8_t direction, bool enabled = true, bool available = true)
{
    Port port = MakeNamedTestPort(key, direction, name, available, enabled);
    port.endpointName = name;
    return port;
}

// A note-on from the keys port at the given velocity, with every other field left at its default,
// as fed to CaptureCalibrationNote.
NoteMonitorEvent KeysNoteOn(double velocity)
{
    NoteMonitorEvent e;
    e.noteOn = true;
    e.velocity = velocity;
    e.portKey = kKeysPort;
    return e;
}

// Clickable ids of buttons are the translated label plus "/face", so these lookups depend on the
// locale loaded in SetUp.
std::string Face(const char* key)
{
    return std::string(Tr(key)) + "/face";
}

class CalibrationDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The translations and MasterPortList are process-wide, so both are saved here and put
        // back in TearDown.
        saved = CurrentTranslations();
        savedPorts = MasterPortList;
        LoadLocale("en-US");
        // Only the first port is an enabled, available source. Port 7 is a destination, 8 is
        // disabled and 9 is unavailable, so the picker should list just None and Stage Keys.
        MasterPortList = {MakePort(kKeysPort, "Stage Keys", PortDirection_Source),
                          MakePort(7, "Synth Out", PortDirection_Destination),
                          MakePort(8, "Switched Off", PortDirection_Source, false),
                          MakePort(9, "Unplugged", PortDirection_Source, true, false)};
        // Id 31 is the route the dialog is drawn for. The last test starts a dialog for id 32 to
        // act as another route.
        route.uniqueId = 31;
        Modifier curve;
        curve.curveType = CurveType::CalibrationStandard;
        route.modifiers.push_back(curve);
        // CalibrationAssistant() returns one shared state, so it is cleared before and after each
        // test.
        ResetCalibration(CalibrationAssistant());
        ui.draw = InTestWindow([this] { DrawCalibrationAssistant(route); });
    }
    void TearDown() override
    {
        ResetCalibration(CalibrationAssistant());
        MasterPortList = savedPorts;
        ReplaceTranslations(saved);
    }
    // Ten notes at one velocity make a full capture, because the first test shows nine do not. One
    // frame lets the dialog see the capture before Continue is clicked, and the next frame applies
    // the click.
    void PlayLevel(double velocity)
    {
        for (int i = 0; i < 10; ++i)
            CaptureCalibrationNote(CalibrationAssistant(), KeysNoteOn(velocity));
        ui.Step();
        ASSERT_TRUE(ui.ClickItem(Face("calibration.continue")));
        ui.Step();
    }
    TranslationMap saved;
    std::vector<Port> savedPorts;
    Route route;
    UiHarness ui;
};

TEST_F(CalibrationDialog, ChoosingThePortBeginsAndFinishSetsThePoints)
{
    ASSERT_TRUE(CalibrationStartOffered(route, route.modifiers[0]));
    StartCalibrationAssistant(route, route.modifiers[0]);
    CalibrationAssistantState& state = CalibrationAssistant();
    // The dialog needs several frames before its port combo shows up in the probe.
    ui.Step(3);
    ASSERT_NE(FindProbeItem("##calibration_port"), nullptr);
    EXPECT_EQ(FindProbeItem("##calibration_port")->label, "None");
    ASSERT_TRUE(ui.ClickItem(Face("calibration.begin")));
    ui.Step();
    EXPECT_EQ(state.stage, CalibrationStage::Introduction) << "Begin is disabled without a port";

    // Opens the port combo. It takes two frames before the popup rows are drawn.
    ASSERT_TRUE(ui.ClickItem("##calibration_port/face"));
    ui.Step(2);
    std::vector<std::string> rows;
    // rfind at position 0 is a prefix test, so this keeps only the popup's rows.
    for (const ProbeItem& item : Probe().items)
        if (item.id.rfind("##filtered_item_", 0) == 0)
            rows.push_back(item.label);
    ASSERT_EQ(rows.size(), 2u) << "none and the one enabled, available source";
    EXPECT_EQ(rows[1], GetPortDisplayName(MasterPortList[0]));
    // Row 0 is None, so row 1 is the Stage Keys port.
    ASSERT_TRUE(ui.ClickItem("##filtered_item_1"));
    ui.Step();
    EXPECT_EQ(state.inputPortId, kKeysPort);

    ASSERT_TRUE(ui.ClickItem(Face("calibration.begin")));
    ui.Step();
    ASSERT_EQ(state.stage, CalibrationStage::Capturing);
    // A CalibrationStandard curve gives five levels to play.
    ASSERT_EQ(state.levels.size(), 5u);

    for (int i = 0; i < 9; ++i)
        CaptureCalibrationNote(state, KeysNoteOn(12));
    ui.Step();
    ASSERT_TRUE(ui.ClickItem(Face("calibration.continue")));
    ui.Step();
    EXPECT_EQ(state.levelIndex, 0u) << "nine notes are not enough";
    // The "must be louder" warning is absent on the first level, since no earlier level exists to
    // compare with.
    EXPECT_EQ(FindProbeItem("##calibration_louder"), nullptr);
    CaptureCalibrationNote(state, KeysNoteOn(12));
    ui.Step();
    ASSERT_TRUE(ui.ClickItem(Face("calibration.continue")));
    ui.Step();
    ASSERT_EQ(state.levelIndex, 1u);

    // Velocity 12 again on level 1 equals level 0, so the louder warning must appear.
    for (int i = 0; i < 10; ++i)
        CaptureCalibrationNote(state, KeysNoteOn(12));
    ui.Step();
    ASSERT_NE(FindProbeItem("##calibration_louder"), nullptr) << "as loud as ppp";
    EXPECT_EQ(FindProbeItem("##calibration_louder")->label, TrFormat("calibration.velocity_must_increase", "\uE52A"));
    ASSERT_TRUE(ui.ClickItem(Face("calibration.reset_step")));
    ui.Step();
    EXPECT_EQ(state.capture.count, 0u);

    // Levels 1 to 4 at rising velocities. Continuing past the fifth level moves the stage to
    // Complete.
    for (double v : {40, 70, 95, 120})
        PlayLevel(v);
    ASSERT_EQ(state.stage, CalibrationStage::Complete);
    ASSERT_TRUE(ui.ClickItem(Face("calibration.finish")));
    ui.Step();
    // Each point's input is the velocity played at that level. The outputs 5, 45, 75, 90 and 127
    // are what this test expects for the five standard levels.
    EXPECT_EQ(route.modifiers[0].curvePoints,
              (std::vector<CurvePoint>{{12, 5}, {40, 45}, {70, 75}, {95, 90}, {120, 127}}));
    EXPECT_FALSE(state.active);
}

TEST_F(CalibrationDialog, CancelLeavesThePointsAlone)
{
    StartCalibrationAssistant(route, route.modifiers[0]);
    CalibrationAssistant().inputPortId = kKeysPort;
    ui.Step(3); // opened on the first frame, shown from the next
    ASSERT_TRUE(ui.ClickItem(Face("calibration.begin")));
    ui.Step();
    // Snapshot before any level is played, so Cancel can be checked against it.
    const std::vector<CurvePoint> before = route.modifiers[0].curvePoints;
    PlayLevel(30);
    // Back from level 1 returns to level 0.
    ASSERT_TRUE(ui.ClickItem(Face("calibration.back")));
    ui.Step();
    EXPECT_EQ(CalibrationAssistant().levelIndex, 0u);
    ASSERT_TRUE(ui.ClickItem(Face("common.cancel")));
    ui.Step();
    EXPECT_FALSE(CalibrationAssistant().active);
    EXPECT_EQ(route.modifiers[0].curvePoints, before);
}

TEST_F(CalibrationDialog, AGonePortIsShownMissingAndBlocksBegin)
{
    StartCalibrationAssistant(route, route.modifiers[0]);
    CalibrationAssistant().inputPortId = 9; // unplugged
    ui.Step(3);
    ASSERT_NE(FindProbeItem("##calibration_port"), nullptr);
    // An unavailable port is shown with the "missing" text instead of its name, and Begin stays
    // blocked.
    EXPECT_EQ(FindProbeItem("##calibration_port")->label, Tr("ports.missing"));
    ASSERT_TRUE(ui.ClickItem(Face("calibration.begin")));
    ui.Step();
    EXPECT_EQ(CalibrationAssistant().stage, CalibrationStage::Introduction);
}

TEST_F(CalibrationDialog, LosingTheModifierOrAnotherRouteResetsOrIgnores)
{
    // A port-list modifier is not found in the route's own list.
    Modifier portCurve;
    // The modifier is stored under route.inputModifiers, not route.modifiers, so the dialog cannot
    // find it by id.
    portCurve.curveType = CurveType::CalibrationSimple;
    route.inputModifiers[kKeysPort].push_back(portCurve);
    EXPECT_FALSE(CalibrationStartOffered(route, portCurve));
    // Started directly anyway. The next frame resets it, leaving the assistant inactive with
    // modifierId at all ones.
    StartCalibration(CalibrationAssistant(), route.uniqueId, portCurve.uniqueId);
    ui.Step();
    EXPECT_FALSE(CalibrationAssistant().active);
    EXPECT_EQ(CalibrationAssistant().modifierId, ~uint64_t{0});

    // Another route's dialog is left alone.
    StartCalibration(CalibrationAssistant(), route.uniqueId + 1, portCurve.uniqueId);
    // The state names route 32, but only route 31 is drawn, so the state is left active.
    ui.Step();
    EXPECT_TRUE(CalibrationAssistant().active);

    // The curve type changed away from calibration.
    StartCalibrationAssistant(route, route.modifiers[0]);
    ui.Step(2);
    ASSERT_NE(FindProbeItem("##calibration_port"), nullptr);
    // Changing the curve type away from calibration mid-dialog closes it on the next frame and
    // removes its items.
    route.modifiers[0].curveType = CurveType::Sigmoid;
    ui.Step();
    EXPECT_FALSE(CalibrationAssistant().active);
    EXPECT_EQ(FindProbeItem("##calibration_port"), nullptr);
}

} // namespace

TEST(CalibrationDialogReal, ARealFrameShowsTheLevelGlyph)
{
    EnglishTexts english;
    RealWindow window;
    // Skips when no real window can be opened, for example on a machine without a display.
    if (!window.Open(700, 500))
        GTEST_SKIP() << window.skipReason;
    KeepLoadedLibrariesLoaded();
    Route route;
    route.uniqueId = 5;
    Modifier curve;
    curve.curveType = CurveType::CalibrationSimple;
    route.modifiers.push_back(curve);
    StartCalibrationAssistant(route, route.modifiers[0]);
    CalibrationAssistantState& state = CalibrationAssistant();
    state.inputPortId = kKeysPort;
    // Drives the state directly, without clicks: Begin, a full capture at 30, Continue to level 1,
    // then notes at 25, softer than level 0.
    BeginCalibration(state, route.modifiers[0]);
    for (int i = 0; i < 10; ++i)
        CaptureCalibrationNote(state, KeysNoteOn(30));
    ContinueCalibration(state);
    for (int i = 0; i < 12; ++i)
        CaptureCalibrationNote(state, KeysNoteOn(25)); // softer than ppp: the warning shows
    auto draw = [&] { DrawCalibrationAssistant(route); };
    // Several frames are drawn before the screenshot, as the headless tests do before the dialog
    // is shown.
    window.Frame(draw);
    window.Frame(draw);
    window.Frame(draw);
    const ScreenshotInfo shot = window.Screenshot("CalibrationDialogReal.ARealFrameShowsTheLevelGlyph", draw);
    KeepLoadedLibrariesLoaded();
    // Reset before the asserts, so a failed assert cannot leave the shared assistant active for
    // later tests.
    ResetCalibration(state);
    ASSERT_TRUE(shot.written) << shot.path;
    // More than ten distinct colours shows the frame was drawn with real content.
    EXPECT_GT(shot.distinctColours, 10);
}
