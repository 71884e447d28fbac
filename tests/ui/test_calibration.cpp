/*
 * Tests the velocity calibration assistant's state machine. StartCalibration resets the state for
 * one route and modifier, and BeginCalibration moves it from Introduction to Capturing.
 * CaptureCalibrationNote collects input note-ons, ContinueCalibration and CalibrationBack move
 * through the levels, and FinishCalibration writes the curve and resets the state. The fixture
 * owns a route with one modifier, and the state refers to both by id, so FindCalibratedModifier
 * must find them in the route again. Capture counts notes only after Begin and while the state is
 * active, so the calls must come in that order.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/curves.h"
#include "ui/rules/calibration.h"

namespace {

// The port the fixture's state listens on; InputNoteOn uses it unless told otherwise.
constexpr uint64_t kPort = 42;

// outputSide is left unset; the capture test sets it to build an output-side event.
NoteMonitorEvent InputNoteOn(double velocity, uint64_t port = kPort)
{
    NoteMonitorEvent e;
    e.noteOn = true;
    e.velocity = velocity;
    e.portKey = port;
    return e;
}

void Play(CalibrationAssistantState& state, int notes, double velocity)
{
    for (int i = 0; i < notes; ++i)
        CaptureCalibrationNote(state, InputNoteOn(velocity));
}

struct Fixture {
    Route route;
    CalibrationAssistantState state;

    // The port is set after StartCalibration, which resets inputPortId to ~0.
    explicit Fixture(CurveType type)
    {
        Modifier m;
        m.curveType = type;
        route.modifiers.push_back(m);
        StartCalibration(state, route.uniqueId, m.uniqueId);
        state.inputPortId = kPort;
    }
    // Returns a reference into the route, so edits made through it are what the calibration
    // functions see.
    Modifier& modifier() { return route.modifiers[0]; }
};

TEST(Calibration, LevelsAskedPerCurveType)
{
    struct Case {
        CurveType type;
        std::vector<std::string> glyphs;
    } cases[] = {
        {CurveType::CalibrationSimple, {"\uE52A", "\uE52C", "\uE530"}},                      // ppp mp fff
        {CurveType::CalibrationStandard, {"\uE52A", "\uE520", "\uE52D", "\uE522", "\uE530"}}, // ppp p mf f fff
        {CurveType::CalibrationAdvanced,
         {"\uE52A", "\uE52B", "\uE520", "\uE52C", "\uE52D", "\uE522", "\uE52F", "\uE530"}},
        {CurveType::Custom, {}},
        {CurveType::Power, {}},
    };
    // Curve types that are not calibration types have no levels.
    for (const Case& c : cases) {
        ASSERT_EQ(CalibrationLevelCount(c.type), c.glyphs.size());
        EXPECT_EQ(IsCalibrationCurveType(c.type), !c.glyphs.empty());
        for (size_t i = 0; i < c.glyphs.size(); ++i)
            EXPECT_EQ(CalibrationLevelGlyph(c.type, i), c.glyphs[i]) << "level " << i;
    }
}

TEST(Calibration, CaptureTakesInputNoteOnsOfThePortWhileCapturing)
{
    Fixture f(CurveType::CalibrationSimple);
    Play(f.state, 1, 50);
    EXPECT_EQ(f.state.capture.count, 0u) << "introduction: nothing captured";

    BeginCalibration(f.state, f.modifier());
    NoteMonitorEvent output = InputNoteOn(50);
    output.outputSide = true;
    NoteMonitorEvent noteOff = InputNoteOn(50);
    noteOff.noteOn = false;
    // Output-side, note-off and other-port events are all ignored.
    for (const NoteMonitorEvent& e : {output, noteOff, InputNoteOn(50, kPort + 1)})
        CaptureCalibrationNote(f.state, e);
    EXPECT_EQ(f.state.capture.count, 0u);

    Play(f.state, 1, 300);
    Play(f.state, 1, 64.8);
    EXPECT_EQ(f.state.capture.count, 2u);
    EXPECT_EQ(f.state.capture.bins[127], 1.0f) << "above 127 counts in bin 127";
    // 64.8 lands in bin 64: the fraction is dropped, not rounded.
    EXPECT_EQ(f.state.capture.bins[64], 1.0f);

    f.state.active = false; // the modal's close button
    Play(f.state, 1, 64);
    EXPECT_EQ(f.state.capture.count, 2u);
}

TEST(Calibration, ContinueNeedsTenNotesAndARisingLevel)
{
    Fixture f(CurveType::CalibrationStandard);
    BeginCalibration(f.state, f.modifier());
    EXPECT_EQ(f.state.stage, CalibrationStage::Capturing);
    ASSERT_EQ(f.state.levels.size(), 5u);

    // A level needs ten notes before it can be accepted.
    Play(f.state, 9, 20);
    EXPECT_FALSE(CalibrationCanContinue(f.state)) << "nine notes";
    EXPECT_FALSE(CalibrationMustPlayLouder(f.state));
    Play(f.state, 1, 20);
    EXPECT_TRUE(CalibrationCanContinue(f.state)) << "the first level needs no level before it";
    ContinueCalibration(f.state);
    EXPECT_EQ(f.state.levels[0], 20);
    EXPECT_EQ(f.state.levelIndex, 1u);
    EXPECT_EQ(f.state.capture.count, 0u);

    // A level must be louder than the one before; an equal measurement blocks Continue.
    Play(f.state, 10, 20);
    EXPECT_FALSE(CalibrationCanContinue(f.state)) << "as loud as the level before";
    EXPECT_TRUE(CalibrationMustPlayLouder(f.state));
    ContinueCalibration(f.state);
    EXPECT_EQ(f.state.levelIndex, 1u) << "Continue refused";

    ClearCalibrationCapture(f.state); // the reset-step button
    // After clearing, ten notes at 21 measure 21, above the stored 20, so Continue is allowed
    // again.
    Play(f.state, 10, 21);
    EXPECT_EQ(CalibrationMeasuredVelocity(f.state), 21);
    EXPECT_TRUE(CalibrationCanContinue(f.state));
    EXPECT_FALSE(CalibrationMustPlayLouder(f.state));
}

TEST(Calibration, BackKeepsTheOldMeasurementUntilContinueOverwritesIt)
{
    Fixture f(CurveType::CalibrationSimple);
    BeginCalibration(f.state, f.modifier());
    // Back at the first level does nothing.
    CalibrationBack(f.state);
    EXPECT_EQ(f.state.levelIndex, 0u) << "no level before the first";
    Play(f.state, 10, 30);
    ContinueCalibration(f.state);
    Play(f.state, 10, 60);
    ContinueCalibration(f.state);
    ASSERT_EQ(f.state.levelIndex, 2u);
    Play(f.state, 3, 90);

    // Back drops the three captured notes but leaves levels[1] at 60 until Continue replaces it.
    CalibrationBack(f.state);
    EXPECT_EQ(f.state.levelIndex, 1u);
    EXPECT_EQ(f.state.capture.count, 0u);
    EXPECT_EQ(f.state.levels[1], 60);
    Play(f.state, 10, 70);
    ContinueCalibration(f.state);
    EXPECT_EQ(f.state.levels[1], 70);
    // The third level of the simple curve completes the run.
    Play(f.state, 10, 110);
    ContinueCalibration(f.state);
    EXPECT_EQ(f.state.stage, CalibrationStage::Complete);
}

TEST(Calibration, FinishPutsTheMeasuredLevelsOnTheDefaultOutputs)
{
    struct Case {
        CurveType type;
        std::vector<uint8_t> played;
        std::vector<CurvePoint> points;
    } cases[] = {
        {CurveType::CalibrationStandard,
         {12, 40, 70, 95, 120},
         {{12, 5}, {40, 45}, {70, 75}, {95, 90}, {120, 127}}},
        {CurveType::CalibrationSimple, {20, 64, 110}, {{20, 5}, {64, 60}, {110, 127}}},
    };
    // The played levels become the x values of the curve points, each paired with a fixed output:
    // 5, 45, 75, 90, 127 for standard and 5, 60, 127 for simple.
    for (const Case& c : cases) {
        Fixture f(c.type);
        f.modifier().curvePoints = {{1, 1}}; // a damaged list: Begin normalises it
        BeginCalibration(f.state, f.modifier());
        EXPECT_EQ(f.modifier().curvePoints.size(), c.played.size());
        for (uint8_t v : c.played) {
            Play(f.state, 10, v);
            ContinueCalibration(f.state);
        }
        ASSERT_EQ(f.state.stage, CalibrationStage::Complete);
        f.modifier().curvePoints[0] = {99, 99}; // dragged meanwhile: Finish starts from the defaults
        // After finishing, the state is back where it started: inactive, Introduction, no levels
        // and no route.
        FinishCalibration(f.state, f.modifier());
        EXPECT_EQ(f.modifier().curvePoints, c.points);
        EXPECT_FALSE(f.state.active);
        EXPECT_EQ(f.state.stage, CalibrationStage::Introduction);
        EXPECT_TRUE(f.state.levels.empty());
        EXPECT_EQ(f.state.routeId, ~uint64_t{0});
    }
}

TEST(Calibration, TheModifierIsFoundOnlyInTheRoutesOwnList)
{
    Fixture f(CurveType::CalibrationStandard);
    EXPECT_EQ(FindCalibratedModifier(f.state, f.route), &f.modifier());
    EXPECT_TRUE(CanCalibrateModifier(f.route, f.modifier()));

    Modifier portModifier;
    portModifier.curveType = CurveType::CalibrationStandard;
    // A modifier in the route's per-port inputModifiers is neither offered for calibration nor
    // found by id.
    f.route.inputModifiers[kPort].push_back(portModifier);
    EXPECT_FALSE(CanCalibrateModifier(f.route, portModifier)) << "a port's modifier";
    CalibrationAssistantState other = f.state;
    other.modifierId = portModifier.uniqueId;
    EXPECT_EQ(FindCalibratedModifier(other, f.route), nullptr);

    // Same id as the calibrated modifier, but of aftertouch type.
    Modifier aftertouch = f.modifier();
    aftertouch.type = ModifierType::Aftertouch;
    EXPECT_FALSE(CanCalibrateModifier(f.route, aftertouch));

    f.modifier().curveType = CurveType::Custom;
    EXPECT_FALSE(CanCalibrateModifier(f.route, f.modifier()));
    EXPECT_EQ(FindCalibratedModifier(f.state, f.route), nullptr) << "no longer a calibration curve";

    // Switched to another calibration type while levels are measured: the
    // measured levels no longer fit, so the calibration stops.
    f.modifier().curveType = CurveType::CalibrationStandard;
    BeginCalibration(f.state, f.modifier());
    f.modifier().curveType = CurveType::CalibrationAdvanced;
    EXPECT_EQ(FindCalibratedModifier(f.state, f.route), nullptr);
}

TEST(Calibration, StartGivesAFreshStateForTheModifier)
{
    CalibrationAssistantState state;
    // Every field holds a leftover value, so Start must reset each one.
    state.levels = {1, 2, 3};
    state.levelIndex = 2;
    state.stage = CalibrationStage::Complete;
    state.inputPortId = 9;
    AddVelocity(state.capture, 50);
    StartCalibration(state, 7, 8);
    EXPECT_TRUE(state.active);
    EXPECT_EQ(state.routeId, 7u);
    EXPECT_EQ(state.modifierId, 8u);
    EXPECT_EQ(state.inputPortId, ~uint64_t{0});
    EXPECT_EQ(state.capture.count, 0u);
    EXPECT_EQ(state.levelIndex, 0u);
    EXPECT_TRUE(state.levels.empty());
    EXPECT_EQ(state.stage, CalibrationStage::Introduction);
}

} // namespace
