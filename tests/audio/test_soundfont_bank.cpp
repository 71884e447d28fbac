// The SoundFont bank loader: real banks, generator combination, sample
// binding, SF3 Ogg variants and malformed input.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "audio/bank_builder.h"
#include "audio/ogg_pages.h"
#include "audio/soundfont_bank.h"
#include "audio/soundfont_synth.h"
#include "core/resources.h"

using namespace BankBuilder;

namespace {

// Returns nullptr when the loader refuses the bytes, which is how the tests below tell a refused
// bank from a loaded one.
std::unique_ptr<SoundFontSynth> Load(const std::vector<uint8_t>& bytes)
{
    return LoadSoundFontMemory(bytes.data(), bytes.size());
}

// Reads the SF3 fixture from the directory given by the TARNWICK_FIXTURES macro. Each caller
// asserts the result is non-empty before relying on it.
std::vector<uint8_t> Fixture() { return ReadFile(std::string(TARNWICK_FIXTURES) + "/piano-ogg.sf3"); }

// Returns the single region of the first preset. If there are no presets, or the first has other
// than one region, it records a non-fatal failure and returns a shared static default region, so
// the caller's checks still run without indexing out of range.
const SynthRegion& OnlyRegion(const SoundFontSynth& synth)
{
    static SynthRegion none;
    if (synth.presets.empty() || synth.presets[0].regions.size() != 1) {
        ADD_FAILURE() << "expected exactly one region";
        return none;
    }
    return synth.presets[0].regions[0];
}

} // namespace

// Loads the bundled piano bank and checks that the first preset after sorting is bank 0, preset 0,
// named with "Piano". Its regions must cover every key of the 88-key range, and every region's
// sample addresses must fall inside the decoded float array.
TEST(SoundFontBank, ShippedPianoLoadsWithGrandPianoFirst)
{
    auto bytes = LoadResource(kResourcePianoBank);
    ASSERT_FALSE(bytes.empty());
    auto synth = LoadSoundFontMemory(bytes.data(), bytes.size());
    ASSERT_NE(synth, nullptr);
    ASSERT_GE(synth->presetCount, 1);
    EXPECT_EQ(synth->presets[0].bank, 0);
    EXPECT_EQ(synth->presets[0].presetNumber, 0);
    EXPECT_NE(std::string(synth->presets[0].name).find("Piano"), std::string::npos) << synth->presets[0].name;
    const auto& regions = synth->presets[0].regions;
    ASSERT_FALSE(regions.empty());
    EXPECT_EQ(synth->presets[0].regionCount, int32_t(regions.size()));
    const size_t n = synth->samples->size();
    bool everyKeyCovered = true;
    // Keys 21 to 108 inclusive. A key counts as covered if any region's inclusive loKey..hiKey
    // range holds it, and one uncovered key fails the whole check.
    for (int key = 21; key <= 108; ++key) {
        bool found = false;
        for (const SynthRegion& r : regions)
            found |= r.loKey <= key && key <= r.hiKey;
        everyKeyCovered &= found;
    }
    EXPECT_TRUE(everyKeyCovered);
    // The end and loop end may equal n, because they are one-past-the-last positions in the float
    // array.
    for (const SynthRegion& r : regions) {
        EXPECT_LE(r.offset, r.end);
        EXPECT_LE(r.end, n);
        EXPECT_LE(r.loopEnd, n);
        EXPECT_GT(r.sampleRate, 0u);
    }
}

// Every Ogg stream in the SF3 fixture must decode to finite floats at 32000 Hz. At least one
// region must loop, and the non-trivial peak shows the decoder produced audio rather than zeros.
TEST(SoundFontBank, Sf3FixtureDecodesEveryOggSampleAndRelocatesLoops)
{
    auto bytes = Fixture();
    ASSERT_FALSE(bytes.empty());
    auto synth = Load(bytes);
    ASSERT_NE(synth, nullptr);
    ASSERT_EQ(synth->presetCount, 1);
    const size_t n = synth->samples->size();
    EXPECT_GT(n, 100000u);
    int looped = 0;
    // The fixture holds exactly one preset, so these regions are all the fixture has.
    for (const SynthRegion& r : synth->presets[0].regions) {
        EXPECT_LT(r.offset, r.end);
        EXPECT_LE(r.end, n);
        EXPECT_EQ(r.sampleRate, 32000u);
        if (r.loopMode != 0) {
            ++looped;
            // Loop points were relative to each stream: after relocation they
            // lie inside the region's own decoded sample.
            EXPECT_GE(r.loopStart, r.offset);
            EXPECT_LT(r.loopStart, r.loopEnd);
            EXPECT_LE(r.loopEnd, r.end);
        }
    }
    EXPECT_GT(looped, 0);
    float peak = 0;
    // ASSERT stops at the first non-finite value, so the peak is only computed over valid samples.
    for (float v : *synth->samples) {
        ASSERT_TRUE(std::isfinite(v));
        peak = std::max(peak, std::fabs(v));
    }
    EXPECT_GT(peak, 0.05f);
}

// Presets are added in the order (0,5), (0,1), (1,0), (0,1) and must come out ordered by bank,
// then by preset number. The sort must be stable, so the two (0,1) presets keep their insertion
// order. The bank-1 preset goes last even though its number is 0, and the lookup for bank 1,
// preset 0 returns index 3.
TEST(SoundFontBank, PresetsSortedByBankThenNumberStably)
{
    Bank bank = SimpleBank();
    // Copies the first preset so each added preset keeps its zones. Only the name, bank and number
    // differ.
    Preset base = bank.presets[0];
    bank.presets.clear();
    auto add = [&](const char* name, int b, int p) {
        Preset x = base;
        x.name = name;
        x.bank = uint16_t(b);
        x.preset = uint16_t(p);
        bank.presets.push_back(x);
    };
    add("five", 0, 5);
    add("one", 0, 1);
    add("bank1", 1, 0);
    add("one again", 0, 1);
    auto synth = Load(Build(bank));
    ASSERT_NE(synth, nullptr);
    ASSERT_EQ(synth->presetCount, 4);
    EXPECT_STREQ(synth->presets[0].name, "one");
    EXPECT_STREQ(synth->presets[1].name, "one again");
    EXPECT_STREQ(synth->presets[2].name, "five");
    EXPECT_STREQ(synth->presets[3].name, "bank1");
    EXPECT_EQ(SynthGetPresetIndex(*synth, 1, 0), 3);
}

// With every preset removed, the only header left is the list terminator the SoundFont format
// requires. The loader still accepts the bank and reports zero presets.
TEST(SoundFontBank, SinglePresetHeaderGivesNoPresets)
{
    Bank bank = SimpleBank();
    bank.presets.clear();
    auto synth = Load(Build(bank));
    ASSERT_NE(synth, nullptr);
    EXPECT_EQ(synth->presetCount, 0);
}

// A 26-letter name keeps only its first 19 letters, A through S, which fit a 20-byte name field
// with its terminator.
TEST(SoundFontBank, NamesKeepNineteenCharacters)
{
    Bank bank = SimpleBank();
    bank.presets[0].name = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    auto synth = Load(Build(bank));
    ASSERT_NE(synth, nullptr);
    EXPECT_STREQ(synth->presets[0].name, "ABCDEFGHIJKLMNOPQRS");
}

// Generator combination, clamps and unit conversion, one row per case:
// generators on the preset zone and on the instrument zone, and what the
// region holds afterwards.
struct CombinationCase {
    // Label printed with any failure.
    const char* what;
    // Generators placed on the preset zone. These are added to the instrument's value where the
    // format allows it.
    std::vector<Gen> preset;
    // Generators placed on the instrument zone, the one that names the sample.
    std::vector<Gen> instrument;
    // Pulls the checked field out of the region as a float, so one table can test fields of
    // different types.
    float (*read)(const SynthRegion&);
    // Compared with a tolerance relative to its own size, see the loop below.
    float expected;
};

// Each row builds a one-preset, one-instrument bank with 5000 samples and checks one region field
// after generators are combined, clamped and converted.
TEST(SoundFontBank, GeneratorCombinationTable)
{
    // Worked rows: pan is 200+400=600 tenths of a percent, clamped to 500, giving 0.5. Attenuation
    // is 1000+600=1600, clamped to 1440 cB, times 0.4 giving 57.6. An attack of -1200 timecents is
    // 2^(-1200/1200)=0.5 s. A release of 1200+0 timecents is 2 s. Amp sustain of 60 cB is 6 dB,
    // gain 10^(-0.3). Mod sustain of 250 tenths is 1-0.25=0.75. The start offset is 5+10 plus a
    // zero coarse part, giving 15. Root key and exclusive class take the instrument value only, so
    // the preset's 40 and 9 are ignored.
    const CombinationCase cases[] = {
        {"pan summed then clamped", {G(17, 200)}, {G(17, 400)}, [](const SynthRegion& r) { return r.pan; }, 0.5f},
        {"pan scaled", {G(17, -100)}, {G(17, -150)}, [](const SynthRegion& r) { return r.pan; }, -0.25f},
        {"attenuation clamp", {G(48, 1000)}, {G(48, 600)}, [](const SynthRegion& r) { return r.attenuation; }, 57.6f},
        {"attenuation 0.4 of the centibels", {}, {G(48, 60)}, [](const SynthRegion& r) { return r.attenuation; }, 2.4f},
        {"attack -12000 is 0 s", {}, {G(34, -12000)}, [](const SynthRegion& r) { return r.ampEnv.attack; }, 0.0f},
        {"attack -1200 is 0.5 s", {}, {G(34, -1200)}, [](const SynthRegion& r) { return r.ampEnv.attack; }, 0.5f},
        {"preset adds to instrument time", {G(38, 1200)}, {G(38, 0)},
         [](const SynthRegion& r) { return r.ampEnv.release; }, 2.0f},
        {"default release -12000 is 0", {}, {}, [](const SynthRegion& r) { return r.ampEnv.release; }, 0.0f},
        {"time clamped at 8000", {G(36, 8000)}, {G(36, 8000)},
         [](const SynthRegion& r) { return r.ampEnv.decay; }, std::pow(2.0f, 8000.0f / 1200.0f)},
        {"amp sustain 60 cB", {}, {G(37, 60)}, [](const SynthRegion& r) { return r.ampEnv.sustain; },
         std::pow(10.0f, -6.0f * 0.05f)},
        {"amp sustain 1000 cB is silent", {}, {G(37, 1000)}, [](const SynthRegion& r) { return r.ampEnv.sustain; }, 0.0f},
        {"mod sustain tenths of a percent", {}, {G(29, 250)}, [](const SynthRegion& r) { return r.modEnv.sustain; }, 0.75f},
        {"hold stays timecents with key scaling", {}, {G(35, -2400), G(39, 100)},
         [](const SynthRegion& r) { return r.ampEnv.hold; }, -2400.0f},
        {"filter fc clamped low", {}, {G(8, 100)}, [](const SynthRegion& r) { return float(r.initialFilterFc); }, 1500.0f},
        {"filter fc default", {}, {}, [](const SynthRegion& r) { return float(r.initialFilterFc); }, 13500.0f},
        {"filter fc summed and clamped", {G(8, 5000)}, {G(8, 10000)},
         [](const SynthRegion& r) { return float(r.initialFilterFc); }, 13500.0f},
        {"filter Q clamp", {}, {G(9, 2000)}, [](const SynthRegion& r) { return float(r.initialFilterQ); }, 960.0f},
        {"mod lfo to volume clamp", {G(13, -900)}, {G(13, -900)},
         [](const SynthRegion& r) { return float(r.modLfoToVolume); }, -960.0f},
        {"vib lfo freq clamp", {}, {G(24, 8000)}, [](const SynthRegion& r) { return float(r.freqVibLfo); }, 4500.0f},
        {"delay vib lfo seconds", {}, {G(23, 0)}, [](const SynthRegion& r) { return r.delayVibLfo; }, 1.0f},
        {"coarse tune summed", {G(51, 2)}, {G(51, 3)}, [](const SynthRegion& r) { return float(r.transpose); }, 5.0f},
        {"fine tune plus sample correction", {G(52, 10)}, {G(52, 5)},
         [](const SynthRegion& r) { return float(r.tune); }, 15.0f},
        {"scale tuning summed", {G(56, 50)}, {G(56, 0)}, [](const SynthRegion& r) { return float(r.pitchKeytrack); }, 50.0f},
        {"root key from instrument only", {G(58, 40)}, {G(58, 72)},
         [](const SynthRegion& r) { return float(r.pitchKeycenter); }, 72.0f},
        {"root key defaults to sample pitch", {}, {}, [](const SynthRegion& r) { return float(r.pitchKeycenter); }, 60.0f},
        {"loop mode 3 is until release", {G(54, 0)}, {G(54, 3)}, [](const SynthRegion& r) { return float(r.loopMode); }, 2.0f},
        {"loop mode 2 is none", {}, {G(54, 2)}, [](const SynthRegion& r) { return float(r.loopMode); }, 0.0f},
        {"exclusive class from instrument", {G(57, 9)}, {G(57, 3)},
         [](const SynthRegion& r) { return float(r.exclusiveClass); }, 3.0f},
        {"start offset fine and coarse", {G(0, 5)}, {G(0, 10), G(4, 0)},
         [](const SynthRegion& r) { return float(r.offset); }, 15.0f},
        {"negative offset clamped to 0", {}, {G(0, -500)}, [](const SynthRegion& r) { return float(r.offset); }, 0.0f},
        {"coarse offset past the samples clamped", {G(4, 3)}, {},
         [](const SynthRegion& r) { return float(r.offset); }, 5000.0f},
        {"unknown generator ignored", {G(60, 7)}, {G(99, 7)}, [](const SynthRegion& r) { return r.pan; }, 0.0f},
    };
    for (const CombinationCase& c : cases) {
        // The 5000-sample bank is why the "coarse offset past the samples" row clamps to 5000. A
        // coarse offset of 3 lands far beyond the data.
        auto synth = Load(Build(SimpleBank(5000, c.preset, c.instrument)));
        ASSERT_NE(synth, nullptr) << c.what;
        // If the bank does not yield exactly one region, OnlyRegion returns a default region, and
        // the value check below then fails with the row's label.
        const SynthRegion& r = OnlyRegion(*synth);
        // The 1e-5 absolute term keeps a nonzero margin for rows that expect 0.
        EXPECT_NEAR(c.read(r), c.expected, std::fabs(c.expected) * 1e-4 + 1e-5) << c.what;
    }
}

// A leading zone without a sample, or without an instrument reference, acts as a global zone. Its
// generators apply to every later zone unless a zone sets its own value.
TEST(SoundFontBank, GlobalZonesApplyToLaterZones)
{
    Bank bank = SimpleBank(1000);
    // Instrument: a global zone (no sample) with pan, then two sample zones,
    // one of which overrides the pan.
    bank.instruments[0].zones = {Zone{{G(17, 300), G(48, 100)}}, Zone{{KeyRange(0, 59), SampleId(0)}},
                                 Zone{{KeyRange(60, 127), G(17, -300), SampleId(0)}}};
    // Preset: a global zone with a transpose, then the instrument zone.
    bank.presets[0].zones = {Zone{{G(51, 12)}}, Zone{{InstrumentRef(0)}}};
    // Expected: region 0 inherits pan 300, giving 0.3, and attenuation 100 cB times 0.4, giving
    // 4.0. Region 1 overrides pan with -0.3. The preset's global transpose of 12 reaches both
    // regions.
    auto synth = Load(Build(bank));
    ASSERT_NE(synth, nullptr);
    const auto& regions = synth->presets[0].regions;
    ASSERT_EQ(regions.size(), 2u);
    EXPECT_FLOAT_EQ(regions[0].pan, 0.3f);
    EXPECT_FLOAT_EQ(regions[1].pan, -0.3f);
    EXPECT_FLOAT_EQ(regions[0].attenuation, 4.0f);
    EXPECT_EQ(regions[0].transpose, 12);
    EXPECT_EQ(regions[1].transpose, 12);
}

// The preset range 0–59 intersected with instrument range 60–72 is empty, so that zone makes no
// region. With 40–80 the intersection is 40–59, giving the one region left.
TEST(SoundFontBank, KeyRangesIntersectAndNonOverlappingZonesMakeNoRegion)
{
    Bank bank = SimpleBank(1000);
    bank.presets[0].zones = {Zone{{KeyRange(0, 59), InstrumentRef(0)}}};
    bank.instruments[0].zones = {Zone{{KeyRange(60, 72), SampleId(0)}}, Zone{{KeyRange(40, 80), SampleId(0)}}};
    auto synth = Load(Build(bank));
    ASSERT_NE(synth, nullptr);
    const auto& regions = synth->presets[0].regions;
    ASSERT_EQ(regions.size(), 1u);
    EXPECT_EQ(regions[0].loKey, 40);
    EXPECT_EQ(regions[0].hiKey, 59);
}

// Each row patches the first sample header and checks how its end and loop points map to region
// addresses. A header end inside the data gains one (1000 becomes 1001), while 0 or an oversized
// end becomes the sample count. A loop end inside the data loses one (900 becomes 899), while an
// oversized loop end is clamped to 5000. The loop start passes through unchanged.
TEST(SoundFontBank, SampleBindingAndAddressClamps)
{
    struct Case {
        const char* what;
        uint32_t end, loopStart, loopEnd;
        uint32_t expectEnd, expectLoopEnd;
    };
    const Case cases[] = {
        {"end inside the samples gains one", 1000, 0, 0, 1001, 0},
        {"end 0 runs to the sample count", 0, 0, 0, 5000, 0},
        {"end past the samples clamped", 90000, 0, 0, 5000, 0},
        {"loop end minus one", 4000, 100, 900, 4001, 899},
        {"loop end past the samples clamped", 4000, 100, 70000, 4001, 5000},
    };
    for (const Case& c : cases) {
        // The instrument-level loop mode generator makes the region looped, so the loop fields are
        // bound from the header.
        Bank bank = SimpleBank(5000, {}, {G(54, 1)});
        bank.samples[0].end = c.end;
        bank.samples[0].loopStart = c.loopStart;
        bank.samples[0].loopEnd = c.loopEnd;
        // Another sample after it, so the PCM relocation keeps all 5000.
        Sample tail;
        tail.start = 4990;
        tail.end = 5000;
        bank.samples.push_back(tail);
        auto synth = Load(Build(bank));
        ASSERT_NE(synth, nullptr) << c.what;
        // Confirms the float array kept all 5000 samples, so the clamps above are measured against
        // 5000.
        ASSERT_EQ(synth->samples->size(), 5000u) << c.what;
        const SynthRegion& r = OnlyRegion(*synth);
        EXPECT_EQ(r.end, c.expectEnd) << c.what;
        EXPECT_EQ(r.loopEnd, c.expectLoopEnd) << c.what;
        EXPECT_EQ(r.loopStart, c.loopStart) << c.what;
    }
}

// The test stores 1.0, -1.0 and 0.5 as PCM and reads them back as floats. The first two must match
// exactly, and 0.5 is checked only to 1e-4.
TEST(SoundFontBank, PcmConvertedToFloat)
{
    Bank bank = SimpleBank(4);
    // The generator callback receives the sample index and returns the value to store there.
    bank.sampleData = PcmData(4, [](uint32_t i) { return i == 0 ? 1.0 : i == 1 ? -1.0 : i == 2 ? 0.5 : 0.0; });
    auto synth = Load(Build(bank));
    ASSERT_NE(synth, nullptr);
    ASSERT_EQ(synth->samples->size(), 4u);
    EXPECT_FLOAT_EQ((*synth->samples)[0], 1.0f);
    EXPECT_FLOAT_EQ((*synth->samples)[1], -1.0f);
    EXPECT_NEAR((*synth->samples)[2], 0.5f, 1e-4);
}

// The sample type carries the compressed bit, but the data is plain PCM with no Ogg stream. The
// region must collapse to zero length, and a note on it must produce only silence.
TEST(SoundFontBank, CompressedSampleWithoutOggMarkPlaysNothing)
{
    Bank bank = SimpleBank(1000);
    bank.samples[0].sampleType = 0x10 | 1;
    bank.samples[0].start = 0;
    bank.samples[0].end = 400;
    auto synth = Load(Build(bank));
    ASSERT_NE(synth, nullptr);
    const SynthRegion& r = OnlyRegion(*synth);
    EXPECT_EQ(r.offset, r.end);
    // Voices must be allowed before the note-on, so the test checks that the empty region fails to
    // sound, not that no voice slot was free.
    SynthSetMaxVoices(*synth, 4);
    SynthNoteOn(*synth, 0, 60, 1.0f);
    // Filled with 1.0 so any output value the renderer leaves unwritten or sets nonzero fails the
    // check below. The buffer holds 128 floats for 64 rendered frames.
    std::vector<float> out(128, 1.0f);
    SynthRenderFloat(*synth, out.data(), 64, false);
    for (float f : out)
        EXPECT_EQ(f, 0.0f);
    // No voice remains active after rendering the empty region.
    EXPECT_EQ(SynthActiveVoiceCount(*synth), 0);
}

namespace {

// A bank whose sample 0 is the fixture's first Ogg stream, with loop points
// relative to the stream, followed by a PCM sample.
Bank OggPerSampleBank(const std::vector<uint8_t>& ogg)
{
    // Starts from a bank with no PCM data. The instrument zone's loop mode generator makes the Ogg
    // region looped.
    Bank bank = SimpleBank(0, {}, {G(54, 1)});
    bank.sampleData = ogg;
    Sample& s = bank.samples[0];
    s.sampleType = 0x10 | 1;
    s.start = 0;
    // For a compressed sample the header's end is the stream's byte length. Its loop points (100,
    // 600) count decoded frames within the stream.
    s.end = uint32_t(ogg.size());
    s.loopStart = 100;
    s.loopEnd = 600;
    s.sampleRate = 32000;
    // PCM data after the compressed stream.
    uint32_t pcmStart = uint32_t(ogg.size() + 1) / 2;
    bank.sampleData.resize(size_t(pcmStart) * 2, 0);
    auto pcm = PcmData(50, [](uint32_t) { return 0.25; });
    bank.sampleData.insert(bank.sampleData.end(), pcm.begin(), pcm.end());
    Sample p;
    p.start = pcmStart;
    p.end = pcmStart + 50;
    bank.samples.push_back(p);
    // A second zone plays the PCM sample on keys 100–127.
    bank.instruments[0].zones.push_back(Zone{{KeyRange(100, 127), SampleId(1)}});
    // The Ogg zone is limited to keys 0–99. The key range goes at the front of the generator list,
    // where a SoundFont zone requires it.
    bank.instruments[0].zones[0].gens.insert(bank.instruments[0].zones[0].gens.begin(), KeyRange(0, 99));
    return bank;
}

} // namespace

// Decoding the per-sample Ogg stream grows that sample into many frames, so the loader must move
// the later PCM sample behind the decoded data and keep both regions' addresses consistent.
TEST(SoundFontBank, PerSampleOggDecodedAndLaterPcmMovedBehindIt)
{
    auto ogg = FirstOggSample(Fixture());
    ASSERT_GT(ogg.size(), 100u);
    auto synth = Load(Build(OggPerSampleBank(ogg)));
    ASSERT_NE(synth, nullptr);
    const auto& regions = synth->presets[0].regions;
    ASSERT_EQ(regions.size(), 2u);
    const SynthRegion& oggRegion = regions[0];
    const SynthRegion& pcmRegion = regions[1];
    EXPECT_EQ(oggRegion.offset, 0u);
    EXPECT_GT(oggRegion.end, 1000u);
    EXPECT_EQ(oggRegion.loopStart, 100u);
    // A loop end of 600 binds to 599, the same minus-one as for PCM samples.
    EXPECT_EQ(oggRegion.loopEnd, 599u);
    // The PCM sample follows the decoded one in the float array (a region's
    // end is one past its header's end).
    EXPECT_EQ(pcmRegion.offset + 1, oggRegion.end);
    // The 50-sample PCM header gives a region end of offset plus 51. Its first and last values
    // must still read 0.25 after the move.
    EXPECT_EQ(pcmRegion.end, pcmRegion.offset + 51);
    EXPECT_NEAR((*synth->samples)[pcmRegion.offset], 0.25f, 1e-4);
    EXPECT_NEAR((*synth->samples)[pcmRegion.offset + 49], 0.25f, 1e-4);
}

// In the single-stream variant the whole sample chunk is one Ogg stream, and header addresses are
// decoded frame positions. Start 10 and end 2000 therefore map directly to offset 10 and end 2001.
TEST(SoundFontBank, SingleStreamSmpoVariantDecodes)
{
    auto ogg = FirstOggSample(Fixture());
    ASSERT_GT(ogg.size(), 100u);
    Bank bank = SimpleBank(0);
    bank.singleStream = true;
    bank.sampleData = ogg;
    bank.samples[0].start = 10;
    bank.samples[0].end = 2000;
    auto synth = Load(Build(bank));
    ASSERT_NE(synth, nullptr);
    EXPECT_GT(synth->samples->size(), 2000u);
    const SynthRegion& r = OnlyRegion(*synth);
    EXPECT_EQ(r.offset, 10u);
    EXPECT_EQ(r.end, 2001u);
}

// Checks the page-level validation on one fixture stream and on copies each damaged in one way.
// Byte 4 is the page version, which must be 0. Byte 5 holds the header-type flags, with 0x02
// marking the first page. Byte 26 is the first page's segment count. A 10-byte input is shorter
// than any page header.
TEST(SoundFontBank, OggPageCheckRefusesDamagedStreams)
{
    auto ogg = FirstOggSample(Fixture());
    ASSERT_GT(ogg.size(), 100u);
    EXPECT_TRUE(IsWellFormedOggStream(ogg.data(), ogg.size()));

    auto flipped = ogg;
    flipped[flipped.size() / 2] ^= 0x40; // body byte: CRC mismatch
    EXPECT_FALSE(IsWellFormedOggStream(flipped.data(), flipped.size()));

    EXPECT_FALSE(IsWellFormedOggStream(ogg.data(), ogg.size() - 7)); // truncated page
    auto version = ogg;
    version[4] = 1;
    EXPECT_FALSE(IsWellFormedOggStream(version.data(), version.size()));
    auto noBos = ogg;
    noBos[5] &= ~0x02;
    EXPECT_FALSE(IsWellFormedOggStream(noBos.data(), noBos.size()));
    auto segments = ogg;
    segments[26] = 255; // segment table running past the page
    EXPECT_FALSE(IsWellFormedOggStream(segments.data(), segments.size()));
    EXPECT_FALSE(IsWellFormedOggStream(ogg.data(), 10));

    // A refused decode must leave the output empty. A good one must fill it with more than 1000
    // floats.
    std::vector<float> out;
    EXPECT_FALSE(DecodeOggSampleData(flipped.data(), flipped.data() + flipped.size(), out, 65536));
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(DecodeOggSampleData(ogg.data(), ogg.data() + ogg.size(), out, 65536));
    EXPECT_GT(out.size(), 1000u);
}

// Malformed banks: each must load or be refused without touching memory it
// does not own (the sanitizer build checks that), and the outcome is fixed.
TEST(SoundFontBank, MalformedBanksTable)
{
    auto ogg = FirstOggSample(Fixture());
    ASSERT_GT(ogg.size(), 100u);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool loads;
    };
    std::vector<Case> cases;
    // Every patched case starts from this valid bank. FindChunk gives the offset of a chunk's
    // data, so the size field sits 4 bytes before it.
    const auto good = Build(SimpleBank(1000));
    cases.push_back({"valid", good, true});
    cases.push_back({"empty", {}, false});
    // Dropping the first four bytes removes the RIFF id.
    cases.push_back({"not RIFF", std::vector<uint8_t>(good.begin() + 4, good.end()), false});
    {
        auto b = good;
        std::memcpy(b.data() + 8, "sfbx", 4);
        cases.push_back({"wrong form type", b, false});
    }
    {
        auto b = good;
        // Six bytes is not a whole number of the format's 4-byte generator records.
        PatchU32(b, *FindChunk(b, "pgen") - 4, 6); // not a whole number of records
        cases.push_back({"generator chunk of a wrong size", b, false});
    }
    {
        auto b = good;
        PatchU32(b, *FindChunk(b, "shdr") - 4, 0x7FFFFFF0); // past its list
        cases.push_back({"sample headers larger than their list", b, false});
    }
    {
        auto b = good;
        // A RIFF size larger than the file is still accepted, and the bank loads.
        PatchU32(b, 4, 0xFFFFFFF0); // RIFF claims 4 GiB
        cases.push_back({"RIFF size past the file", b, true});
    }
    {
        auto b = good;
        PatchU32(b, *FindChunk(b, "smpl") - 4, 0x7FFFFFF0);
        cases.push_back({"sample chunk past its list", b, false});
    }
    {
        Bank bank = SimpleBank(1000);
        bank.extraPdta = List("sfbk", Chunk("phdr", {}), "RIFF");
        std::swap(bank.omit, bank.omit); // hydra chunks all present before it
        cases.push_back({"nested RIFF after the hydra", Build(bank), true});
        Bank early = SimpleBank(1000);
        early.omit = {"shdr"};
        early.extraPdta = List("sfbk", {}, "RIFF");
        auto shdrBank = Build(SimpleBank(1000));
        // The nested list appears while the sample headers are still missing, so the bank is
        // refused.
        cases.push_back({"nested RIFF before the sample headers", Build(early), false});
    }
    {
        Bank bank = SimpleBank(1000);
        bank.omit = {"imod"};
        cases.push_back({"missing hydra chunk", Build(bank), false});
        Bank noSamples = SimpleBank(1000);
        noSamples.omit = {"sdta"};
        cases.push_back({"no sample data", Build(noSamples), false});
    }
    {
        Bank bank = SimpleBank(1000);
        // Bad instrument or sample indices do not refuse the bank. The check at the end only
        // requires that any regions made stay inside the sample array.
        bank.presets[0].zones[0].gens.back() = InstrumentRef(7);
        cases.push_back({"instrument index past the list", Build(bank), true});
        Bank badSample = SimpleBank(1000);
        badSample.instruments[0].zones[0].gens.back() = SampleId(500);
        cases.push_back({"sample id past the list", Build(badSample), true});
    }
    {
        auto b = good;
        size_t phdr = *FindChunk(b, "phdr");
        // Offset 24 in a preset header follows the 20-byte name and the two 2-byte number fields,
        // so the patch lands on the bag index.
        PatchU16(b, phdr + 24, 900); // bag index past the bags
        cases.push_back({"preset bag index past the list", b, true});
        auto c = good;
        size_t pbag = *FindChunk(c, "pbag");
        PatchU16(c, pbag, 900); // generator index past the generators
        cases.push_back({"bag generator index past the list", c, true});
        auto d = good;
        size_t inst = *FindChunk(d, "inst");
        // Instrument records are 22 bytes. These two patches set the terminal record's bag index
        // to 0 and the first record's to 5, so the bag range runs backwards.
        PatchU16(d, inst + 20 + 22, 0); // terminal bag index before the first
        PatchU16(d, inst + 20, 5);
        cases.push_back({"instrument bags backwards", d, true});
    }
    {
        Bank bank = OggPerSampleBank(ogg);
        auto b = Build(bank);
        cases.push_back({"per-sample Ogg", b, true});
        Bank truncated = OggPerSampleBank(ogg);
        // Ending the compressed sample at half the stream's bytes cuts it mid-page, and the whole
        // bank is refused.
        truncated.samples[0].end = uint32_t(ogg.size() / 2);
        cases.push_back({"truncated Ogg", Build(truncated), false});
        Bank corrupt = OggPerSampleBank(ogg);
        // Flips a byte 3 bytes before the end of the stream's bytes inside the sample data.
        corrupt.sampleData[ogg.size() - 3] ^= 0x5A;
        cases.push_back({"corrupt Ogg page", Build(corrupt), false});
        Bank smpo = SimpleBank(0);
        smpo.singleStream = true;
        smpo.sampleData.assign(ogg.begin(), ogg.begin() + long(ogg.size() / 3));
        cases.push_back({"truncated single stream", Build(smpo), false});
    }
    // Cuts at 3, 12 and 40 bytes, at half the file and at one byte short. Every one must be
    // refused.
    for (size_t cut : {size_t(3), size_t(12), size_t(40), good.size() / 2, good.size() - 1}) {
        cases.push_back({"truncated file", std::vector<uint8_t>(good.begin(), good.begin() + long(cut)), false});
    }
    for (const Case& c : cases) {
        // The empty case is counted as refused without calling the loader.
        auto synth = c.bytes.empty() ? nullptr : Load(c.bytes);
        EXPECT_EQ(synth != nullptr, c.loads) << c.what;
        // Any loaded bank, however malformed its input, must keep every region address within the
        // float array.
        if (synth) {
            const size_t n = synth->samples->size();
            for (const SynthPreset& p : synth->presets)
                for (const SynthRegion& r : p.regions) {
                    EXPECT_LE(r.end, n) << c.what;
                    EXPECT_LE(r.offset, n) << c.what;
                    EXPECT_LE(r.loopEnd, n) << c.what;
                }
        }
    }
}

// The nested zone expansion is 9000 × 9000 = 81 million zone pairs. The key ranges 0–1 and 100–127
// never intersect, so no region would result. Refusal therefore depends on the work the zones
// demand, not on the regions produced.
TEST(SoundFontBank, BankDemandingUnboundedWorkIsRefused)
{
    // 9000 preset zones, each naming an instrument of 9000 zones: a small
    // file that would take billions of steps to expand.
    Bank bank = SimpleBank(100);
    bank.presets[0].zones.assign(9000, Zone{{KeyRange(0, 1), InstrumentRef(0)}});
    bank.instruments[0].zones.assign(9000, Zone{{KeyRange(100, 127), SampleId(0)}});
    auto bytes = Build(bank);
    EXPECT_LT(bytes.size(), 300000u);
    EXPECT_EQ(Load(bytes), nullptr);
}

// Reads return a short count at the end rather than failing. A skip past the end fails and leaves
// the position unchanged: at position 4, skipping 3 would reach 7 of 6 bytes.
TEST(SoundFontBank, MemoryStreamReadAndSkip)
{
    const uint8_t bytes[6] = {1, 2, 3, 4, 5, 6};
    MemoryStream m{bytes, 6, 0};
    uint8_t out[8] = {};
    EXPECT_EQ(MemoryStreamRead(&m, out, 4), 4u);
    EXPECT_FALSE(MemoryStreamSkip(&m, 3));
    EXPECT_EQ(m.position, 4u);
    EXPECT_TRUE(MemoryStreamSkip(&m, 1));
    EXPECT_EQ(MemoryStreamRead(&m, out, 8), 1u);
    EXPECT_EQ(out[0], 6);
    EXPECT_EQ(MemoryStreamRead(&m, out, 8), 0u);
}

TEST(SoundFontBank, ChunkHeaderChecks)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool withParent;
        bool ok;
    };
    // Builds an 8-byte chunk header: a 4-character id followed by a 32-bit size.
    auto header = [](const char* id, uint32_t size) {
        std::vector<uint8_t> b;
        PutId(b, id);
        PutU32(b, size);
        return b;
    };
    // A LIST of size 8 with form type "pdta" fits its 4-byte form type. A LIST of size 2 cannot
    // hold one.
    std::vector<uint8_t> list = header("LIST", 8);
    PutId(list, "pdta");
    const Case cases[] = {
        {"plain chunk", header("abcd", 4), true, true},
        {"id byte below 33", header(" bcd", 4), true, false},
        {"id byte above 121", header("zbcd", 4), true, false},
        {"larger than the parent", header("abcd", 200), true, false},
        {"RIFF inside a parent", header("RIFF", 4), true, false},
        {"LIST with a form type", list, true, true},
        {"LIST too small for a form type", header("LIST", 2), true, false},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = c.bytes;
        // Pads every case with 16 bytes so reads past the header succeed, and only the header
        // checks decide each outcome.
        bytes.resize(bytes.size() + 16, 'a');
        MemoryStream m{bytes.data(), uint32_t(bytes.size()), 0};
        SynthStream stream = MakeMemoryStream(m);
        RiffChunk parent;
        // Parent size 40. A child claiming 200 bytes exceeds it and is refused.
        parent.size = 40;
        RiffChunk chunk;
        EXPECT_EQ(ReadRiffChunkHeader(c.withParent ? &parent : nullptr, chunk, stream), c.ok) << c.what;
    }
}

// Without a bank modulator the region's velocity-to-cutoff amount is -2400. A velocity-to-cutoff
// modulator on either zone replaces that default, and the field becomes 0 even with the preset's
// -1000 amount. Modulators with a controller source, or with the attenuation destination, leave
// the default alone.
TEST(SoundFontBank, AVelocityToCutoffModulatorOfTheBankReplacesTheDefault)
{
    const struct {
        const char* what;
        std::vector<Mod> preset, instrument;
        int32_t expected;
    } cases[] = {
        {"no modulators: the default", {}, {}, -2400},
        {"instrument zone states one", {}, {Mod{0x0102, 8, 0, 0x0D02, 0}}, 0},
        {"preset zone states one", {Mod{0x0502, 8, -1000, 0, 0}}, {}, 0},
        {"a controller to cutoff is another modulator", {}, {Mod{0x0182, 8, 0, 0, 0}}, -2400},
        {"velocity to attenuation is another modulator", {}, {Mod{0x0502, 48, 960, 0, 0}}, -2400},
    };
    for (const auto& c : cases) {
        Bank bank = SimpleBank(1000);
        bank.presets[0].zones[0].mods = c.preset;
        bank.instruments[0].zones[0].mods = c.instrument;
        auto synth = Load(Build(bank));
        ASSERT_NE(synth, nullptr) << c.what;
        EXPECT_EQ(OnlyRegion(*synth).velocityToFilterFc, c.expected) << c.what;
    }
}

// Each bank is loaded once through the memory loader and once through a generic stream. The float
// arrays and every region's offset, end and loop end must match.
TEST(SoundFontBank, AnyStreamLoadsTheSameBankAsMemory)
{
    // Memory banks convert their samples in place; other streams read them
    // first. Both must give the same bank: the shipped piano and a PCM bank
    // whose last sample runs to the end of the chunk.
    Bank pcm = SimpleBank(3000);
    pcm.sampleData = PcmData(3000, [](uint32_t i) { return std::sin(i * 0.01); });
    pcm.samples[0].end = 1000;
    // Copies the first header so the second differs only in its start and end, 1200–2000.
    pcm.samples.push_back(pcm.samples[0]);
    pcm.samples[1].start = 1200;
    pcm.samples[1].end = 2000;
    auto piano = LoadResource(kResourcePianoBank);
    const std::vector<uint8_t> banks[] = {std::vector<uint8_t>(piano.begin(), piano.end()), Build(pcm)};
    for (const auto& bytes : banks) {
        ASSERT_FALSE(bytes.empty());
        MemoryStream memory{bytes.data(), uint32_t(bytes.size()), 0};
        // Wrapping the memory stream in forwarding lambdas sends the loader down its general
        // stream path instead of the memory path.
        SynthStream other{&memory,
                          [](void* data, void* destination, uint32_t count) {
                              return MemoryStreamRead(data, destination, count);
                          },
                          [](void* data, uint32_t count) { return MemoryStreamSkip(data, count); }};
        auto fromStream = LoadSoundFont(other);
        auto fromMemory = LoadSoundFontMemory(bytes.data(), bytes.size());
        ASSERT_NE(fromStream, nullptr);
        ASSERT_NE(fromMemory, nullptr);
        EXPECT_EQ(*fromStream->samples, *fromMemory->samples);
        // The stream-loaded sample array must hold no spare reserved capacity.
        EXPECT_EQ(fromStream->samples->size(), fromStream->samples->capacity());
        ASSERT_EQ(fromStream->presets.size(), fromMemory->presets.size());
        for (size_t p = 0; p < fromMemory->presets.size(); ++p) {
            const auto& a = fromStream->presets[p].regions;
            const auto& b = fromMemory->presets[p].regions;
            ASSERT_EQ(a.size(), b.size());
            for (size_t r = 0; r < a.size(); ++r)
                EXPECT_TRUE(a[r].offset == b[r].offset && a[r].end == b[r].end && a[r].loopEnd == b[r].loopEnd);
        }
    }
}
