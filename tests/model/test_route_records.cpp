/*
 * Checks the default values of the route records (routes, modifiers, triggers, key masks,
 * processors and their arpeggiator settings) and the helpers that keep those records consistent:
 * padding the step arrays, renumbering modifiers, renewing port modifier ids and drawing ids.
 * Every default-constructed record here takes a fresh uniqueId, so two records built in a row must
 * differ. The tests share no state except the id source, which the last test draws from on six
 * threads at once.
 */
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "model/ids.h"
#include "model/route.h"

TEST(RouteRecords, DefaultRoute)
{
    Route a, b;
    EXPECT_NE(a.uniqueId, b.uniqueId);
    EXPECT_TRUE(a.enabled);
    EXPECT_EQ(a.voiceSplitting, VoiceSplittingMode::Off);
    EXPECT_TRUE(a.modifiersActive);
    EXPECT_EQ(a.name, "My Route");
    // The no-port value is all ones, the same value the other tests compare against as kNoPort.
    EXPECT_EQ(a.clockInputPortId, ~uint64_t{0});
    EXPECT_TRUE(a.inputs.empty() && a.outputs.empty() && a.mutedInputs.empty() && a.mutedOutputs.empty());
    EXPECT_TRUE(a.triggers.empty() && a.outputVoiceIndices.empty() && a.processors.empty());
    EXPECT_TRUE(a.modifiers.empty() && a.inputModifiers.empty() && a.outputModifiers.empty());
}

TEST(RouteRecords, DefaultModifier)
{
    Modifier m, other;
    EXPECT_NE(m.uniqueId, other.uniqueId);
    EXPECT_EQ(m.number, 1u);
    EXPECT_TRUE(m.active);
    EXPECT_EQ(m.type, ModifierType::VelocityCurve);
    EXPECT_EQ(m.keyMask, KeyMask{});
    EXPECT_EQ(m.keyMask.min, 21);
    EXPECT_EQ(m.keyMask.max, 108);
    EXPECT_EQ(m.channelMask, 0xFFFF);
    EXPECT_EQ(m.strength, 1.0);
    EXPECT_EQ(m.curveType, CurveType::CompressExpand);
    EXPECT_EQ(m.profileId, 0u);
    EXPECT_EQ(m.curveStrength, 0.0);
    EXPECT_EQ(m.curveWidth, 0.3);
    EXPECT_EQ(m.curveShape, 2.0);
    EXPECT_FALSE(m.curveInvert);
    EXPECT_FALSE(m.curveFlip);
    EXPECT_EQ(m.minInputVelocity, 1);
    EXPECT_EQ(m.maxInputVelocity, 127);
    EXPECT_EQ(m.minOutputVelocity, 1);
    EXPECT_EQ(m.maxOutputVelocity, 127);
    EXPECT_TRUE(m.curvePoints.empty());
    EXPECT_EQ(m.calibrationInterpolation, CurveInterpolation::ModifiedAkima);
    EXPECT_EQ(m.transpose, 0);
    EXPECT_EQ(m.scaleRoot, 0);
    EXPECT_EQ(m.scaleType, 0);
    EXPECT_FALSE(m.scaleUsesGlobal);
    EXPECT_EQ(m.scaleSnappingMode, ScaleSnappingMode::NearestUp);
    EXPECT_EQ(m.channelOut, 0);
    // The default script is pinned only by its length and by where its last end sits, so editing
    // the script means updating both numbers.
    EXPECT_EQ(m.luaScript.size(), 290u);
    EXPECT_EQ(m.luaScript.rfind("end"), 287u);
}

TEST(RouteRecords, DefaultTriggerAndKeyMask)
{
    RouteTrigger t;
    EXPECT_EQ(t.when, TriggerWhen::PresetLoad);
    EXPECT_EQ(t.message, TriggerMessage::Note);
    EXPECT_EQ(t.outputPortId, ~uint64_t{0});
    EXPECT_EQ(t.note, 60);
    EXPECT_EQ(t.velocity, 100);
    EXPECT_EQ(t.controller, 1);
    EXPECT_EQ(t.value, 127);
    EXPECT_EQ(t.program, 0);

    KeyMask mask;
    // The range is inclusive at both ends: 21 and 108 are in, 20 and 109 are out. A range with min
    // above max contains no note at all.
    EXPECT_FALSE(KeyMaskContains(mask, 20));
    EXPECT_TRUE(KeyMaskContains(mask, 21));
    EXPECT_TRUE(KeyMaskContains(mask, 108));
    EXPECT_FALSE(KeyMaskContains(mask, 109));
    KeyMask inverted{.min = 80, .max = 40};
    for (int note = 0; note < 128; ++note)
        EXPECT_FALSE(KeyMaskContains(inverted, note)) << note;
    KeyMask holes;
    // m0 holds notes 0 to 63 and m1 holds notes 64 to 127. Clearing bit 60 of m0 drops note 60 and
    // clearing bit 0 of m1 drops note 64, while note 61 stays in.
    holes.m0 &= ~(uint64_t{1} << 60);
    holes.m1 &= ~(uint64_t{1} << 0);
    EXPECT_FALSE(KeyMaskContains(holes, 60));
    EXPECT_FALSE(KeyMaskContains(holes, 64));
    EXPECT_TRUE(KeyMaskContains(holes, 61));
}

TEST(RouteRecords, DefaultArpeggiatorSettings)
{
    Processor p;
    EXPECT_EQ(p.sourcePortId, ~uint64_t{0});
    EXPECT_TRUE(p.active);
    const ArpeggiatorSettings& s = p.settings;
    EXPECT_EQ(s.stepCount, 4u);
    EXPECT_EQ(s.stepRateIndex, 4);
    EXPECT_EQ(s.mode, ArpeggiatorMode::Up);
    EXPECT_EQ(s.stepOffsets, (std::vector<int8_t>{0, 4, 7, 12}));
    EXPECT_EQ(s.stepGateLength, (std::vector<uint8_t>{100, 100, 100, 100}));
    EXPECT_EQ(s.stepTimingOffsetsMs, (std::vector<int16_t>{0, 0, 0, 0}));
    EXPECT_EQ(s.stepMuted, (std::vector<uint8_t>{0, 0, 0, 0}));
}

TEST(RouteRecords, ResizeStepsPadsAndNeverShortens)
{
    ArpeggiatorSettings s;
    s.stepCount = 8;
    // Every step array is padded to the larger of stepCount and the longest array, and none is
    // ever cut. The default offsets 0, 4, 7, 12 grow to eight entries with zeros, and the gate
    // lengths grow with 100. With six muted flags and stepCount 2, every array grows to six
    // instead.
    s.ResizeSteps(0);
    EXPECT_EQ(s.stepOffsets, (std::vector<int8_t>{0, 4, 7, 12, 0, 0, 0, 0}));
    EXPECT_EQ(s.stepGateLength, std::vector<uint8_t>(8, 100));
    EXPECT_EQ(s.stepTimingRandomnessMaxMs.size(), 8u);

    ArpeggiatorSettings uneven;
    uneven.stepMuted = {1, 0, 1, 0, 1, 1};
    uneven.stepCount = 2;
    uneven.ResizeSteps(0);
    EXPECT_EQ(uneven.stepMuted, (std::vector<uint8_t>{1, 0, 1, 0, 1, 1}));
    EXPECT_EQ(uneven.stepOffsets, (std::vector<int8_t>{0, 4, 7, 12, 0, 0}));
    EXPECT_EQ(uneven.stepGateLength.size(), 6u);
    EXPECT_EQ(uneven.stepTies.size(), 6u);
}

TEST(RouteRecords, AssignUniqueModifierNumbers)
{
    struct Case {
        std::vector<uint32_t> before, after;
    };
    // In list order, a non-zero number is kept unless an earlier entry already holds it; otherwise
    // the entry takes the smallest positive number that no earlier entry holds. For 0, 1: the 0
    // takes 1, which makes the later 1 a repeat, so it becomes 2.
    const Case cases[] = {
        {{0, 1}, {1, 2}},
        {{2, 2, 0}, {2, 1, 3}},
        {{5, 3}, {5, 3}},
        {{}, {}},
        // Numbers beyond the list's length are kept once; their copies take the smallest free ones.
        {{7, 0, 7, 1, 0}, {7, 1, 2, 3, 4}},
        {{4294967295u, 4294967295u, 0}, {4294967295u, 1, 2}},
        {{3, 0, 0, 0}, {3, 1, 2, 4}},
        {{1, 1, 1, 1}, {1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        std::vector<Modifier> list(c.before.size());
        for (size_t i = 0; i < list.size(); ++i)
            list[i].number = c.before[i];
        AssignUniqueModifierNumbers(list);
        std::vector<uint32_t> numbers;
        for (const Modifier& m : list)
            numbers.push_back(m.number);
        EXPECT_EQ(numbers, c.after);
    }
}

TEST(RouteRecords, RegeneratePortModifierIds)
{
    PortModifierMap empty;
    RegeneratePortModifierIds(empty);
    EXPECT_TRUE(empty.empty());

    PortModifierMap map;
    map[7].resize(2);
    map[7][1].number = 4;
    map[7][1].transpose = 5;
    // Both ids are read before the call so the test can see them replaced, while number and
    // transpose must come through unchanged.
    uint64_t first = map[7][0].uniqueId, second = map[7][1].uniqueId;
    RegeneratePortModifierIds(map);
    EXPECT_NE(map[7][0].uniqueId, first);
    EXPECT_NE(map[7][1].uniqueId, second);
    EXPECT_EQ(map[7][1].number, 4u);
    EXPECT_EQ(map[7][1].transpose, 5);
}

// Ids are drawn on the UI, ALSA input and worker threads at once; the
// sanitizer build checks that this is free of races, and no id repeats.
TEST(RouteRecords, IdsFromManyThreadsAreDistinct)
{
    // Six threads drawing 5000 ids each give 30000 in all. The set reaches that size only if no id
    // repeats across NewId and GenerateUniqueId, which each thread calls in turn.
    constexpr int kThreads = 6, kPerThread = 5000;
    std::vector<std::vector<uint64_t>> drawn(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i)
                drawn[t].push_back(i % 2 ? NewId() : GenerateUniqueId());
        });
    for (auto& thread : threads)
        thread.join();
    std::set<uint64_t> all;
    for (const auto& list : drawn)
        all.insert(list.begin(), list.end());
    EXPECT_EQ(all.size(), size_t{kThreads * kPerThread});
}
