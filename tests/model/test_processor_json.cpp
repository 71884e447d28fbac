/*
 * Tests JSON reading and writing of arpeggiator settings and processors. Default settings write 31
 * keys, and a processor that goes through dump and parse hashes equal inside a route. Reading
 * clamps each numeric field to its range, caps step counts and list lengths at
 * kMaxArpeggiatorSteps, pads short per-step lists and maps unknown mode strings to Up. It also
 * covers KeyMask reading, the ArpeggiatorSettingsValue helper and LoadArpeggiatorPreset under
 * TempHome.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "model/processor_json.h"
#include "model/routes_document.h"
#include "support/temp_home.h"

namespace {

// Reads into a default-constructed object, so any key the JSON lacks shows its default.
ArpeggiatorSettings ReadSettings(const json& j)
{
    ArpeggiatorSettings s;
    from_json(j, s);
    return s;
}

Processor ReadProcessor(const json& j)
{
    Processor p;
    from_json(j, p);
    return p;
}

} // namespace

TEST(ProcessorJson, DefaultSettingsWriteThirtyOneKeysAndReadBackEqual)
{
    ArpeggiatorSettings s;
    json j = s;
    EXPECT_EQ(j.size(), 31u);
    EXPECT_EQ(j["mode"], "up");
    EXPECT_EQ(j["stepOffsets"].dump(), "[0,4,7,12]");
    EXPECT_EQ(j["stepGateLength"].dump(), "[100,100,100,100]");
    // Step flags are written as unsigned numbers and the delay as an integer, not as floats.
    EXPECT_TRUE(j["stepMuted"][0].is_number_unsigned());
    EXPECT_TRUE(j["globalDelayMs"].is_number_integer());

    Processor p;
    p.settings.mode = ArpeggiatorMode::Chord;
    p.settings.stepOffsets = {1, -2, 3, -4};
    // Dumping and parsing makes the number types come from text, as they do when a file is read.
    Processor back = ReadProcessor(json::parse(json(p).dump()));
    RoutesDocument a, b;
    Route ra, rb;
    ra.processors = {p};
    rb.processors = {back};
    // Giving rb the same uniqueId leaves the processors as the only difference between the two
    // routes.
    rb.uniqueId = ra.uniqueId;
    EXPECT_EQ(HashRoute(ra), HashRoute(rb));
}

TEST(ProcessorJson, StepCount)
{
    // A count of 0 is raised to 1, but the lists keep their default length of 4: a smaller count
    // does not shrink them.
    ArpeggiatorSettings zero = ReadSettings({{"stepCount", 0}});
    EXPECT_EQ(zero.stepCount, 1u);
    EXPECT_EQ(zero.stepOffsets.size(), 4u);

    // A larger count grows every list. Offsets keep their defaults and are padded with 0, gate
    // lengths with 100.
    ArpeggiatorSettings eight = ReadSettings({{"stepCount", 8}});
    EXPECT_EQ(eight.stepOffsets, (std::vector<int8_t>{0, 4, 7, 12, 0, 0, 0, 0}));
    EXPECT_EQ(eight.stepGateLength, std::vector<uint8_t>(8, 100));
    EXPECT_EQ(eight.stepTimingRandomnessMaxMs.size(), 8u);

    // A file cannot make the lists huge: the count stops at the editor's largest.
    for (const json& count : {json(1000000), json(2147483647), json(4294967295u), json(1e18), json(-5)}) {
        // Integer, unsigned maximum, 1e18 float and negative counts all end at or below the cap,
        // and so does the length of each list.
        ArpeggiatorSettings big = ReadSettings({{"stepCount", count}});
        EXPECT_LE(big.stepCount, kMaxArpeggiatorSteps) << count.dump();
        EXPECT_LE(big.stepGateLength.size(), kMaxArpeggiatorSteps) << count.dump();
    }
    EXPECT_EQ(ReadSettings({{"stepCount", 1000000}}).stepCount, 128u);

    // Nor can an oversized list: every list is cut to 128 entries when read.
    json huge = json::array();
    for (int i = 0; i < 100000; ++i)
        huge.push_back(i % 2);
    // The 100000-entry stepMuted is cut to 128, and the 3-entry offsets are padded to that same
    // length. stepCount stays 8, so list length follows the longest list, not the count.
    ArpeggiatorSettings cut = ReadSettings({{"stepCount", 8}, {"stepMuted", huge}, {"stepOffsets", {1, 2, 3}}});
    EXPECT_EQ(cut.stepMuted.size(), 128u);
    // 127 % 2 is 1, so the cut keeps the first 128 entries in their order.
    EXPECT_EQ(cut.stepMuted[127], 1);
    EXPECT_EQ(cut.stepOffsets.size(), 128u);
    EXPECT_EQ(cut.stepGateLength.size(), 128u);
    EXPECT_EQ(cut.stepCount, 8u);
}

// Each field has its own range: swing 200 becomes 100, and the delay -900.5 is read as a float and
// becomes -500. stepRateIndex 40 lies within its range and is kept.
TEST(ProcessorJson, Clamps)
{
    EXPECT_EQ(ReadSettings({{"swingPercent", 200}}).swingPercent, 100);
    EXPECT_EQ(ReadSettings({{"octaveRepeats", -9}}).octaveRepeats, -4);
    EXPECT_EQ(ReadSettings({{"globalDelayMs", 900}}).globalDelayMs, 500);
    EXPECT_EQ(ReadSettings({{"globalDelayMs", -900.5}}).globalDelayMs, -500);
    EXPECT_EQ(ReadSettings({{"scaleType", 130}}).scaleType, 119);
    EXPECT_EQ(ReadSettings({{"scaleRoot", 12}}).scaleRoot, 11);
    EXPECT_EQ(ReadSettings({{"scaleSnappingMode", 7}}).scaleSnappingMode, ScaleSnappingMode::WhiteKeys);
    EXPECT_EQ(ReadSettings({{"stepRateIndex", 40}}).stepRateIndex, 40);
    EXPECT_EQ(ReadSettings({{"timingHumanizeMinMs", -100}}).timingHumanizeMinMs, -30);

    // A minimum above its maximum is swapped rather than clamped.
    ArpeggiatorSettings swapped = ReadSettings({{"velocityHumanizeMinOffset", 20}, {"velocityHumanizeMaxOffset", -10}});
    EXPECT_EQ(swapped.velocityHumanizeMinOffset, -10);
    EXPECT_EQ(swapped.velocityHumanizeMaxOffset, 20);

    // Traced: max -20 is clamped to -12 and then swapped with min 5, giving min -12 and max 5. The
    // one-entry lists are padded to the default 4.
    ArpeggiatorSettings pitch = ReadSettings({{"stepPitchRandomnessMin", {5}}, {"stepPitchRandomnessMax", {-20}}});
    EXPECT_EQ(pitch.stepPitchRandomnessMin[0], -12);
    EXPECT_EQ(pitch.stepPitchRandomnessMax[0], 5);
    EXPECT_EQ(pitch.stepPitchRandomnessMin.size(), 4u);

    EXPECT_EQ(ReadSettings({{"stepGateLength", {150}}}).stepGateLength[0], 100);
    EXPECT_EQ(ReadSettings({{"stepTimingOffsetsMs", {-300}}}).stepTimingOffsetsMs[0], -100);
    EXPECT_EQ(ReadSettings({{"stepVelocityRandomnessMin", {-128}}}).stepVelocityRandomnessMin[0], -127);
}

TEST(ProcessorJson, ListsOfDifferentLengthsArePadded)
{
    // The six-entry list sets the length of all lists, while stepCount stays at its default 4.
    ArpeggiatorSettings s = ReadSettings({{"stepMuted", {1, 0, 1, 0, 1, 1}}});
    EXPECT_EQ(s.stepOffsets, (std::vector<int8_t>{0, 4, 7, 12, 0, 0}));
    EXPECT_EQ(s.stepGateLength, std::vector<uint8_t>(6, 100));
    EXPECT_EQ(s.stepCount, 4u);
}

TEST(ProcessorJson, Mode)
{
    // The mode string must match exactly in lower case: "Down" falls back to Up, and a number
    // throws.
    EXPECT_EQ(ReadSettings({{"mode", "down"}}).mode, ArpeggiatorMode::Down);
    EXPECT_EQ(ReadSettings({{"mode", "chord"}}).mode, ArpeggiatorMode::Chord);
    EXPECT_EQ(ReadSettings({{"mode", "Down"}}).mode, ArpeggiatorMode::Up);
    EXPECT_THROW(ReadSettings({{"mode", 1}}), json::type_error);
}

TEST(ProcessorJson, Processor)
{
    // An empty object gives an active processor with sourcePortId all ones and the default step
    // offsets.
    Processor p = ReadProcessor(json::object());
    EXPECT_TRUE(p.active);
    EXPECT_EQ(p.sourcePortId, ~uint64_t{0});
    EXPECT_EQ(p.settings.stepOffsets, (std::vector<int8_t>{0, 4, 7, 12}));
    EXPECT_EQ(ReadProcessor({{"uniqueId", 5}}).uniqueId, 5u);

    // Any kind other than "arpeggiator" throws invalid_argument with this message.
    try {
        ReadProcessor({{"kind", "chord"}});
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Unsupported processor kind");
    }
    EXPECT_THROW(ReadProcessor(json::array()), json::type_error);

    // Writing states the kind explicitly and stores "no source" as the unsigned maximum.
    json written = Processor{};
    EXPECT_EQ(written["kind"], "arpeggiator");
    EXPECT_EQ(written["sourcePortId"].get<uint64_t>(), ~uint64_t{0});
}

// A null value resets the whole mask to its default, dropping the earlier m0. A min above max is
// kept as read, unlike the humanize offsets. A number throws.
TEST(ProcessorJson, KeyMask)
{
    KeyMask mask;
    mask.m0 = 5;
    from_json(json(nullptr), mask);
    EXPECT_EQ(mask, KeyMask{});
    from_json(json({{"min", 100}, {"max", 10}}), mask);
    EXPECT_EQ(mask.min, 100);
    EXPECT_EQ(mask.max, 10);
    EXPECT_THROW(from_json(json(3), mask), json::type_error);
}

TEST(ProcessorJson, SettingsValue)
{
    ArpeggiatorSettings fallback;
    fallback.stepCount = 9;
    EXPECT_EQ(ArpeggiatorSettingsValue(json::object(), "settings", fallback).stepCount, 9u);
    // A present key is read over fresh defaults, not over the fallback.
    EXPECT_EQ(ArpeggiatorSettingsValue({{"settings", json::object()}}, "settings", fallback).stepCount, 4u);
    // A container that is not an object throws instead of falling back.
    EXPECT_THROW(ArpeggiatorSettingsValue(json::array(), "settings", fallback), json::type_error);
}

class ArpeggiatorPresetTest : public TempHome {};

// A good load replaces the settings. A parse error, a missing file or a name with ".." returns
// false and leaves stepCount at 7. A file with no settings key loads the defaults (stepCount 4)
// and returns true.
TEST_F(ArpeggiatorPresetTest, LoadArpeggiatorPreset)
{
    ArpeggiatorSettings s;
    s.stepCount = 7;
    s.ResizeSteps(0);

    WriteFile(DataDir() / "presets" / "fast.arpeggiator.json",
              R"({"metadata":{},"settings":{"stepCount":3,"mode":"down"}})");
    EXPECT_TRUE(LoadArpeggiatorPreset("fast", s));
    EXPECT_EQ(s.stepCount, 3u);
    EXPECT_EQ(s.mode, ArpeggiatorMode::Down);

    s.stepCount = 7;
    WriteFile(DataDir() / "presets" / "broken.arpeggiator.json", "{not json");
    EXPECT_FALSE(LoadArpeggiatorPreset("broken", s));
    EXPECT_FALSE(LoadArpeggiatorPreset("missing", s));
    EXPECT_FALSE(LoadArpeggiatorPreset("../presets/fast", s));
    EXPECT_EQ(s.stepCount, 7u);

    WriteFile(DataDir() / "presets" / "plain.arpeggiator.json", R"({"metadata":{}})");
    EXPECT_TRUE(LoadArpeggiatorPreset("plain", s));
    EXPECT_EQ(s.stepCount, 4u);
}
