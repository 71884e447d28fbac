/*
 * Tests the arpeggiator's step logic: the rate table and swing, RandomBetween against a reference
 * xorshift* draw, note order under each mode with per-step offsets, octave passes, notes out of
 * range, ties, mutes, an empty hold, velocity and gate lists shorter than the pattern, scale steps
 * and FindUntiedStep. The helpers build a sorted candidate list, settings with step offsets, and
 * the first note of each of several NextStep calls. Each NextStep call moves the ProcessorInstance
 * passed in, so consecutive calls in one test run through the pattern.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/arpeggiator_steps.h"

namespace {

// Each candidate's held index is its position and its velocity is 40000, which the chord and
// velocity tests rely on.
std::vector<StepNote> Candidates(std::initializer_list<int> sortedNotes)
{
    std::vector<StepNote> list;
    for (int note : sortedNotes)
        list.push_back({list.size(), static_cast<uint8_t>(note), 0, 40000});
    return list;
}

// ResizeSteps is given the same step count after the offsets are set.
ArpeggiatorSettings Settings(uint32_t steps, std::vector<int8_t> offsets)
{
    ArpeggiatorSettings s;
    s.stepCount = steps;
    s.stepOffsets = std::move(offsets);
    s.ResizeSteps(steps);
    return s;
}

// The first note of every step, or -1 for a step without notes.
std::vector<int> PlayNotes(const ArpeggiatorSettings& s, ProcessorInstance& instance,
                           const std::vector<StepNote>& candidates, int steps)
{
    std::vector<int> notes;
    for (int i = 0; i < steps; ++i) {
        // 0x0FFF is the global scale mask with all twelve pitch classes; the global-scale case
        // passes 0 for an empty mask.
        StepResult r = Arpeggiator::NextStep(s, instance, candidates, 0x0FFF, 0);
        notes.push_back(r.kind == StepKind::Play && !r.notes.empty() ? r.notes[0].note : -1);
    }
    return notes;
}

} // namespace

// Rate index 4 is 1/16 at 24 ticks per step. An index of 200, past the table, gives the same 9
// ticks as index 19.
TEST(ArpeggiatorSteps, RateTableAndSwing)
{
    EXPECT_STREQ(ArpeggiatorStepRates[4].name, "1/16");
    EXPECT_EQ(ArpeggiatorStepRates[7].ticks, 3u);
    EXPECT_EQ(ArpeggiatorStepRates[19].ticks, 9u);

    struct Case {
        uint8_t swing;
        uint32_t even, odd;
    } cases[] = {{0, 24, 24}, {50, 30, 18}, {100, 36, 12}, {250, 36, 12}};
    // Swing moves ticks*swing/200 from odd steps to even ones. At 50, that is 6, giving 30 and 18;
    // 100 gives 36 and 12; 250 behaves like 100.
    for (const Case& c : cases) {
        ArpeggiatorSettings s;
        s.stepRateIndex = 4;
        s.swingPercent = c.swing;
        EXPECT_EQ(ArpeggiatorStepTicks(s, 0), c.even) << int(c.swing);
        EXPECT_EQ(ArpeggiatorStepTicks(s, 1), c.odd) << int(c.swing);
        ProcessorInstance instance;
        // Successive NextStep calls alternate between even and odd, so the first call gets the
        // even length and the second the odd one.
        EXPECT_EQ(Arpeggiator::NextStep(s, instance, Candidates({60}), 0x0FFF, 0).stepTicks, c.even);
        EXPECT_EQ(Arpeggiator::NextStep(s, instance, Candidates({60}), 0x0FFF, 0).stepTicks, c.odd);
    }
    ArpeggiatorSettings beyond;
    beyond.stepRateIndex = 200;
    EXPECT_EQ(ArpeggiatorRateTicks(beyond), 9u);
}

// Equal bounds return at once and leave the state untouched.
TEST(ArpeggiatorSteps, RandomBetweenIsXorshiftStarInRange)
{
    ProcessorInstance instance;
    instance.randomState = 0;
    // Equal bounds draw nothing.
    EXPECT_EQ(Arpeggiator::RandomBetween(instance, 5, 5), 5);
    EXPECT_EQ(instance.randomState, 0u);

    // Reference draw from the golden-ratio seed.
    uint64_t x = 0x9e3779b97f4a7c15ull;
    x ^= x >> 12;
    x ^= x << 25;
    x ^= x >> 27;
    const uint32_t r = static_cast<uint32_t>((x * 0x2545f4914f6cdd1dull) >> 32);
    // The bounds are given high first and still span -10 to 10, which is 21 values, so the result
    // is -10 + r % 21.
    EXPECT_EQ(Arpeggiator::RandomBetween(instance, 10, -10), -10 + static_cast<int>(r % 21));
    EXPECT_EQ(instance.randomState, x);

    // 2000 draws must stay in -3 to 3 and hit all seven values.
    int seen[7] = {};
    for (int i = 0; i < 2000; ++i) {
        int v = Arpeggiator::RandomBetween(instance, -3, 3);
        ASSERT_GE(v, -3);
        ASSERT_LE(v, 3);
        ++seen[v + 3];
    }
    for (int count : seen)
        EXPECT_GT(count, 0);
}

// The candidates are held in order 60, 64, 67, and the offsets 0, 4, 7, 12 repeat every four
// steps. Up gives 60+0, 64+4, 67+7, 60+12, 64+0 and so on; Down starts at 67+0 = 67, then 64+4 =
// 68.
TEST(ArpeggiatorSteps, OrdersWithStepOffsets)
{
    // Held 64, 60, 67 arrive in that order but are held sorted.
    const auto candidates = Candidates({60, 64, 67});
    struct Case {
        ArpeggiatorMode mode;
        std::vector<int> expected;
    } cases[] = {
        {ArpeggiatorMode::Up, {60, 68, 74, 72, 64, 71, 67}},
        {ArpeggiatorMode::Down, {67, 68, 67, 79, 64, 64, 74}},
    };
    for (const Case& c : cases) {
        ArpeggiatorSettings s = Settings(4, {0, 4, 7, 12});
        s.mode = c.mode;
        ProcessorInstance instance;
        EXPECT_EQ(PlayNotes(s, instance, candidates, 7), c.expected) << int(c.mode);
    }

    ArpeggiatorSettings chord = Settings(4, {0, 4, 7, 12});
    chord.mode = ArpeggiatorMode::Chord;
    ProcessorInstance instance;
    // On the second chord step, every held note gets offset 4 (60, 64, 67 become 64, 68, 71), and
    // each note keeps its held index.
    Arpeggiator::NextStep(chord, instance, candidates, 0x0FFF, 0);
    StepResult second = Arpeggiator::NextStep(chord, instance, candidates, 0x0FFF, 0);
    ASSERT_EQ(second.notes.size(), 3u);
    EXPECT_EQ(second.notes[0].note, 64);
    EXPECT_EQ(second.notes[1].note, 68);
    EXPECT_EQ(second.notes[2].note, 71);
    EXPECT_EQ(second.notes[2].heldIndex, 2u);
}

// Each pass lasts a whole cycle of steps. With octaveRepeats 1, the notes play at their own pitch
// and then an octave up; -1 goes down an octave instead. With two steps and one note, each octave
// sounds twice: 10, 22, 34, 46, 58 (four octaves at most), then back to 10.
TEST(ArpeggiatorSteps, OctaveRepeatsRestartEachPassAtCycleStart)
{
    const auto candidates = Candidates({60, 64});
    ArpeggiatorSettings up = Settings(2, {0, 0});
    up.octaveRepeats = 1;
    ProcessorInstance a;
    EXPECT_EQ(PlayNotes(up, a, candidates, 6), (std::vector<int>{60, 64, 72, 76, 60, 64}));

    ArpeggiatorSettings down = up;
    down.octaveRepeats = -1;
    ProcessorInstance b;
    EXPECT_EQ(PlayNotes(down, b, candidates, 4), (std::vector<int>{60, 64, 48, 52}));

    // Beyond the range the engine reads 4 octaves.
    ArpeggiatorSettings many = up;
    many.octaveRepeats = 100;
    ProcessorInstance c;
    std::vector<int> notes = PlayNotes(many, c, Candidates({10}), 12);
    EXPECT_EQ(notes, (std::vector<int>{10, 10, 22, 22, 34, 34, 46, 46, 58, 58, 10, 10}));
}

// A chord shifted up an octave turns 100 and 120 into 112 and 132. The second is dropped for being
// above 127, while step offsets clamp instead: 120+24 gives 127 and 5-24 gives 0.
TEST(ArpeggiatorSteps, OutOfRangeNotesDropOrClamp)
{
    ArpeggiatorSettings chord = Settings(1, {0});
    chord.mode = ArpeggiatorMode::Chord;
    chord.octaveRepeats = 1;
    ProcessorInstance instance;
    const auto candidates = Candidates({100, 120});
    Arpeggiator::NextStep(chord, instance, candidates, 0x0FFF, 0);
    StepResult shifted = Arpeggiator::NextStep(chord, instance, candidates, 0x0FFF, 0);
    ASSERT_EQ(shifted.notes.size(), 1u); // 132 is dropped
    EXPECT_EQ(shifted.notes[0].note, 112);

    ArpeggiatorSettings offsets = Settings(2, {24, -24});
    ProcessorInstance clamp;
    EXPECT_EQ(PlayNotes(offsets, clamp, Candidates({120}), 1), std::vector<int>{127});
    EXPECT_EQ(PlayNotes(offsets, clamp, Candidates({5}), 1), std::vector<int>{0});
}

// A tie on step 1 joins it to step 2. Step 1 plays with a span of 48 ticks (two 24-tick steps),
// step 2 comes back as Tie, and the index moves on to 3.
TEST(ArpeggiatorSteps, TiesSpanStepsAndTiedStepsHold)
{
    ArpeggiatorSettings s = Settings(4, {0, 0, 0, 0});
    s.stepTies = {0, 1, 0, 0};
    ProcessorInstance instance;
    const auto candidates = Candidates({60});

    StepResult r0 = Arpeggiator::NextStep(s, instance, candidates, 0x0FFF, 0);
    EXPECT_EQ(r0.kind, StepKind::Play);
    EXPECT_EQ(r0.spanTicks, 24u);
    EXPECT_TRUE(r0.releaseAfterGate);
    StepResult r1 = Arpeggiator::NextStep(s, instance, candidates, 0x0FFF, 0);
    EXPECT_EQ(r1.kind, StepKind::Play);
    EXPECT_EQ(r1.spanTicks, 48u);
    EXPECT_TRUE(r1.releaseAfterGate);
    StepResult r2 = Arpeggiator::NextStep(s, instance, candidates, 0x0FFF, 0);
    EXPECT_EQ(r2.kind, StepKind::Tie);
    EXPECT_EQ(instance.stepIndex, 3u);
    StepResult r3 = Arpeggiator::NextStep(s, instance, candidates, 0x0FFF, 0);
    EXPECT_EQ(r3.kind, StepKind::Play);
}

// With every step tied, the first step plays across all four steps (96 ticks) without a release.
// After that, each step is Tie.
TEST(ArpeggiatorSteps, AllStepsTiedPlayOnceThenTieForever)
{
    ArpeggiatorSettings s = Settings(4, {0, 0, 0, 0});
    s.stepTies = {1, 1, 1, 1};
    ProcessorInstance instance;
    const auto candidates = Candidates({60});
    StepResult first = Arpeggiator::NextStep(s, instance, candidates, 0x0FFF, 0);
    EXPECT_EQ(first.kind, StepKind::Play);
    EXPECT_FALSE(first.releaseAfterGate);
    EXPECT_EQ(first.spanTicks, 96u);
    instance.playing = true; // the caller marks what it sent
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(Arpeggiator::NextStep(s, instance, candidates, 0x0FFF, 0).kind, StepKind::Tie) << i;
}

// The muted step rests but still uses up the next note, so step 2 plays 64, not 62.
TEST(ArpeggiatorSteps, MutedStepRestsAndAdvancesTheNote)
{
    ArpeggiatorSettings s = Settings(3, {0, 0, 0});
    s.stepMuted = {0, 1, 0};
    ProcessorInstance instance;
    const auto candidates = Candidates({60, 62, 64});
    EXPECT_EQ(Arpeggiator::NextStep(s, instance, candidates, 0x0FFF, 0).kind, StepKind::Play);
    EXPECT_EQ(Arpeggiator::NextStep(s, instance, candidates, 0x0FFF, 0).kind, StepKind::Rest);
    StepResult after = Arpeggiator::NextStep(s, instance, candidates, 0x0FFF, 0);
    ASSERT_EQ(after.notes.size(), 1u);
    EXPECT_EQ(after.notes[0].note, 64); // 62 was skipped with the rest
}

// With no held notes, the result is Play with no notes and the step index stays at 0.
TEST(ArpeggiatorSteps, NoHeldNotesPlaysNothingAndStaysPut)
{
    ArpeggiatorSettings s = Settings(4, {0, 0, 0, 0});
    ProcessorInstance instance;
    StepResult r = Arpeggiator::NextStep(s, instance, {}, 0x0FFF, 0);
    EXPECT_EQ(r.kind, StepKind::Play);
    EXPECT_TRUE(r.notes.empty());
    EXPECT_EQ(instance.stepIndex, 0u);
}

// Offset +127 on velocity 40000 clamps to 65535, and -127 gives 1, not 0. Steps 2 and 3 have no
// list entries, so their velocity stays at 40000 and their gate at 100.
TEST(ArpeggiatorSteps, VelocityGateAndShortListsDefaults)
{
    ArpeggiatorSettings s = Settings(2, {0, 0});
    s.stepVelocityOffsets = {127, -127};
    s.stepGateLength = {50, 100};
    s.stepCount = 4; // lists shorter than the pattern: missing entries are 0 / gate 100
    ProcessorInstance instance;
    const auto candidates = Candidates({60});
    StepResult r0 = Arpeggiator::NextStep(s, instance, candidates, 0x0FFF, 0);
    EXPECT_EQ(r0.notes[0].velocity, 65535);
    EXPECT_EQ(r0.gate, 50);
    StepResult r1 = Arpeggiator::NextStep(s, instance, candidates, 0x0FFF, 0);
    EXPECT_EQ(r1.notes[0].velocity, 1);
    StepResult r2 = Arpeggiator::NextStep(s, instance, candidates, 0x0FFF, 0);
    EXPECT_EQ(r2.notes[0].velocity, 40000);
    EXPECT_EQ(r2.gate, 100);
}

// Each offset counts scale degrees, not semitones, starting from the held note snapped up onto the
// scale. So 61 snaps to 62, and two degrees up gives 64 then 65. With offset 0 the note is left as
// held. The top case starts at 124, which is already on the scale, reaches 127 two degrees up and
// stops there.
TEST(ArpeggiatorSteps, ScaleModeWalksScaleDegrees)
{
    ArpeggiatorSettings s = Settings(3, {2, -1, 0});
    s.scaleMode = true; // C major, own scale
    s.scaleType = 1;
    ProcessorInstance instance;
    const auto candidates = Candidates({61});
    // 61 snaps up to 62, two degrees up is 65.
    EXPECT_EQ(PlayNotes(s, instance, candidates, 1), std::vector<int>{65});
    // One degree down from 62 is 60.
    EXPECT_EQ(PlayNotes(s, instance, candidates, 1), std::vector<int>{60});
    // Offset 0 leaves the note off the scale.
    EXPECT_EQ(PlayNotes(s, instance, candidates, 1), std::vector<int>{61});

    // Global scale with an empty mask: unchanged.
    ArpeggiatorSettings global = Settings(1, {3});
    global.scaleMode = true;
    global.scaleUsesGlobal = true;
    ProcessorInstance g;
    EXPECT_EQ(Arpeggiator::NextStep(global, g, candidates, 0, 0).notes[0].note, 61);
    // The walk stops at the top of the range on the last degree reached.
    ArpeggiatorSettings top = Settings(1, {5});
    top.scaleMode = true;
    top.scaleType = 1;
    ProcessorInstance t;
    EXPECT_EQ(PlayNotes(top, t, Candidates({124}), 1), std::vector<int>{127});
}

// FindUntiedStep walks back from a step to the untied step that starts its chain. With ties
// {1,1,0,0}, step 2 leads back to 0, and step 3 is its own start. When every step is tied, it
// returns 0. The walk wraps, so with {0,0,0,1}, step 0 leads back to 3.
TEST(ArpeggiatorSteps, FindUntiedStep)
{
    ArpeggiatorSettings s = Settings(4, {0, 0, 0, 0});
    s.stepTies = {1, 1, 0, 0};
    EXPECT_EQ(ArpeggiatorSettings::FindUntiedStep(s, 2), 0u);
    EXPECT_EQ(ArpeggiatorSettings::FindUntiedStep(s, 1), 0u);
    EXPECT_EQ(ArpeggiatorSettings::FindUntiedStep(s, 3), 3u);
    s.stepTies = {1, 1, 1, 1};
    EXPECT_EQ(ArpeggiatorSettings::FindUntiedStep(s, 2), 0u);
    s.stepTies = {0, 0, 0, 1}; // wraps: step 0 is tied from step 3
    EXPECT_EQ(ArpeggiatorSettings::FindUntiedStep(s, 0), 3u);
}
