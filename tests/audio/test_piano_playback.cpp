// The piano playback engine: the note hand-over in the audio callback, and
// whole starts on SDL's disk driver, which writes what was played to a file.

#include <gtest/gtest.h>

#include <pthread.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <thread>
#include <vector>

#include "audio/bank_builder.h"
#include "audio/piano_playback.h"
#include "core/log.h"
#include "core/resources.h"
#include "support/temp_home.h"

using namespace BankBuilder;

namespace {

std::unique_ptr<SoundFontSynth> LoopingSynth()
{
    Bank bank = SimpleBank(20000, {}, {G(54, 1)});
    bank.samples[0].loopStart = 100;
    bank.samples[0].loopEnd = 1000;
    auto bytes = Build(bank);
    auto synth = LoadSoundFontMemory(bytes.data(), bytes.size());
    SynthSetMaxVoices(*synth, 64);
    return synth;
}

void RunCallback(PianoPlaybackEngine& engine, int frames = 256)
{
    std::vector<float> out(size_t(frames) * 2);
    PianoPlaybackDataCallback(&engine, reinterpret_cast<uint8_t*>(out.data()), int(out.size() * sizeof(float)));
}

bool AnyThreadNamed(const std::string& name)
{
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string text;
        std::getline(comm, text);
        if (text == name)
            return true;
    }
    return false;
}

int CountLogged(const std::string& message)
{
    int count = 0;
    std::optional<LogRecord> record;
    while (LogQueue().TryPopInto(record)) {
        if (record && record->message == message)
            ++count;
        record.reset();
    }
    return count;
}

// Waits (bounded) until pred holds; the tests assert on what happened, never
// on how long it took.
template <typename Pred>
bool WaitFor(Pred pred)
{
    for (int i = 0; i < 2000; ++i) {
        if (pred())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return pred();
}

} // namespace

TEST(PianoPlayback, PeriodFramesAcceptOnlyTheOfferedSizes)
{
    const std::pair<uint32_t, uint32_t> cases[] = {{64, 64},    {128, 128}, {256, 256}, {512, 512}, {1024, 1024},
                                                   {2048, 2048}, {100, 512}, {0, 512},   {4096, 512}};
    for (auto [in, out] : cases)
        EXPECT_EQ(PianoPeriodFrames(in), out) << in;
}

TEST(PianoPlayback, DriverNamesMapToSdlDrivers)
{
    EXPECT_STREQ(SdlAudioDriverForName("PulseAudio"), "pulseaudio");
    EXPECT_STREQ(SdlAudioDriverForName("ALSA"), "alsa");
    EXPECT_STREQ(SdlAudioDriverForName("JACK"), "jack");
    EXPECT_STREQ(SdlAudioDriverForName("Null"), "dummy");
    EXPECT_EQ(SdlAudioDriverForName("alsa"), nullptr); // exact, case-sensitive
    EXPECT_EQ(SdlAudioDriverForName(""), nullptr);
}

TEST(PianoPlayback, WantedVelocitiesAreTruncatedClampedAndMaximised)
{
    PianoNoteStates wanted{};
    AddWantedPianoNote(wanted, 60, 0.4);
    EXPECT_EQ(wanted[60], 1);
    AddWantedPianoNote(wanted, 61, 90.9);
    AddWantedPianoNote(wanted, 61, 30.0);
    EXPECT_EQ(wanted[61], 90);
    AddWantedPianoNote(wanted, 62, 1000.0);
    EXPECT_EQ(wanted[62], 127);
    AddWantedPianoNote(wanted, 63, std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(wanted[63], 1);
    AddWantedPianoNote(wanted, 64, std::numeric_limits<double>::infinity());
    EXPECT_EQ(wanted[64], 127);
    AddWantedPianoNote(wanted, 65, -std::numeric_limits<double>::infinity());
    EXPECT_EQ(wanted[65], 1);
    PianoNoteStates before = wanted;
    AddWantedPianoNote(wanted, 128, 100.0);
    AddWantedPianoNote(wanted, -1, 100.0);
    EXPECT_EQ(wanted, before);
}

TEST(PianoPlayback, CallbackTurnsWantedChangesIntoNotes)
{
    PianoPlaybackEngine engine;
    engine.synth = LoopingSynth();
    SoundFontSynth& synth = *engine.synth;

    engine.wanted[60] = 90;
    RunCallback(engine);
    ASSERT_EQ(SynthActiveVoiceCount(synth), 1);
    EXPECT_EQ(synth.voices[0].ampEnv.midiVelocity, int(90.0f / 127.0f * 127.0f));
    EXPECT_EQ(engine.previous[60], 90);

    engine.wanted[60] = 120; // a change while held does not strike again
    RunCallback(engine);
    EXPECT_EQ(SynthActiveVoiceCount(synth), 1);
    EXPECT_NE(synth.voices[0].ampEnv.segment, SynthSegmentRelease);

    engine.wanted[60] = 0;
    RunCallback(engine);
    EXPECT_EQ(synth.voices[0].ampEnv.segment, SynthSegmentRelease);
    RunCallback(engine, 2048);
    EXPECT_EQ(SynthActiveVoiceCount(synth), 0);

    // On and off again between two callbacks: nothing.
    engine.wanted[61] = 100;
    engine.wanted[61] = 0;
    RunCallback(engine);
    EXPECT_EQ(SynthActiveVoiceCount(synth), 0);

    // The first callback named its thread, once.
    EXPECT_EQ(engine.threadNamings.load(), 1u);
    pthread_setname_np(pthread_self(), "test_audio");
}

TEST(PianoPlayback, CallbackWithoutSynthWritesSilence)
{
    PianoPlaybackEngine engine;
    std::vector<float> out(512, 1.0f);
    PianoPlaybackDataCallback(&engine, reinterpret_cast<uint8_t*>(out.data()), int(out.size() * sizeof(float)));
    for (float f : out)
        EXPECT_EQ(f, 0.0f);
    pthread_setname_np(pthread_self(), "test_audio");
}

TEST(PianoPlayback, MissingBankFailsAndLeavesNothingHeld)
{
    EXPECT_FALSE(StartPianoPlaybackWithBank({}, "", "", 512, false));
    const uint8_t junk[16] = {'R', 'I', 'F', 'F'};
    EXPECT_FALSE(StartPianoPlaybackWithBank(junk, "", "", 512, false));
    EXPECT_FALSE(IsPianoPlaybackRunning());
    const PianoPlaybackEngine& e = GetPianoPlaybackEngine();
    EXPECT_FALSE(e.contextInitialized);
    EXPECT_EQ(e.synth, nullptr);
    StopPianoPlayback(); // finds nothing to release
    StopPianoPlayback();
}

class PianoPlaybackOnDisk : public TempHome {
protected:
    void SetUp() override
    {
        TempHome::SetUp();
        file = root / "played.raw";
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
        setenv("SDL_DISKAUDIODELAY", "1", 1); // about ten times real time
    }
    void TearDown() override
    {
        StopPianoPlayback();
        unsetenv("SDL_AUDIODRIVER");
        unsetenv("SDL_DISKAUDIOFILE");
        unsetenv("SDL_DISKAUDIODELAY");
        TempHome::TearDown();
    }
    size_t FramesWritten() const
    {
        std::error_code ec;
        auto size = std::filesystem::file_size(file, ec);
        return ec ? 0 : size_t(size / 8);
    }
    std::vector<float> ReadPlayed() const
    {
        std::ifstream in(file, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<float> out(bytes.size() / sizeof(float));
        std::memcpy(out.data(), bytes.data(), out.size() * sizeof(float));
        return out;
    }
    std::filesystem::path file;
};

TEST_F(PianoPlaybackOnDisk, PlaysWantedNoteThenSilence)
{
    ASSERT_TRUE(StartPianoPlayback("", "", 100, false));
    // A second start returns at once, whatever it is given.
    EXPECT_TRUE(StartPianoPlayback("ALSA", "some device", 64, true));
    ASSERT_TRUE(WaitFor([&] { return FramesWritten() >= 4096; }));
    EXPECT_EQ(GetPianoPlaybackEngine().lastPeriodFrames.load(), 512u);
    EXPECT_TRUE(AnyThreadNamed("Tarnwick Playba"));

    PianoNoteStates wanted{};
    wanted[60] = 100;
    SetPianoNoteStates(wanted);
    const size_t noteOnAt = FramesWritten();
    ASSERT_TRUE(WaitFor([&] { return FramesWritten() >= noteOnAt + 44100; }));
    ClearPianoNoteStates();
    const size_t noteOffAt = FramesWritten();
    // The piano's release fades out well within four seconds.
    ASSERT_TRUE(WaitFor([&] { return FramesWritten() >= noteOffAt + 4 * 44100; }));
    StopPianoPlayback();
    EXPECT_FALSE(IsPianoPlaybackRunning());

    std::vector<float> played = ReadPlayed();
    ASSERT_GE(played.size() / 2, noteOffAt + 4 * 44100);
    auto peak = [&](size_t fromFrame, size_t toFrame) {
        float p = 0;
        for (size_t i = fromFrame * 2; i < toFrame * 2 && i < played.size(); ++i) {
            EXPECT_TRUE(std::isfinite(played[i]));
            p = std::max(p, std::fabs(played[i]));
        }
        return p;
    };
    EXPECT_EQ(peak(0, noteOnAt > 2048 ? noteOnAt - 2048 : 0), 0.0f);
    EXPECT_GT(peak(noteOnAt, noteOnAt + 44100), 0.05f);
    const size_t frames = played.size() / 2;
    EXPECT_EQ(peak(frames - 44100, frames), 0.0f);
    EXPECT_EQ(GetPianoPlaybackEngine().threadNamings.load(), 1u);
}

TEST_F(PianoPlaybackOnDisk, EveryStartNamesItsThreadOnceAndStopIsIdempotent)
{
    const uint32_t before = GetPianoPlaybackEngine().threadNamings.load();
    for (int round = 1; round <= 2; ++round) {
        ASSERT_TRUE(StartPianoPlayback("", "", 256, false));
        const uint64_t seen = GetPianoPlaybackEngine().callbacks.load();
        ASSERT_TRUE(WaitFor([&] { return GetPianoPlaybackEngine().callbacks.load() >= seen + 5; }));
        EXPECT_EQ(GetPianoPlaybackEngine().threadNamings.load(), before + uint32_t(round));
        StopPianoPlayback();
        StopPianoPlayback();
        EXPECT_FALSE(IsPianoPlaybackRunning());
    }
}

TEST_F(PianoPlaybackOnDisk, UnknownOrMissingDriverAndDeviceFallBackToTheDefault)
{
    const std::pair<const char*, const char*> choices[] = {
        {"Bogus", ""}, {"JACK", ""}, {"", "no such device"}, {"PulseAudio", "gone"}};
    for (auto [driver, device] : choices) {
        EXPECT_TRUE(StartPianoPlayback(driver, device, 512, true)) << driver << " / " << device;
        const uint64_t seen = GetPianoPlaybackEngine().callbacks.load();
        EXPECT_TRUE(WaitFor([&] { return GetPianoPlaybackEngine().callbacks.load() > seen; }));
        StopPianoPlayback();
    }
}

TEST_F(PianoPlaybackOnDisk, PumpReportsAFailedStartOnceAndGivesUp)
{
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    CountLogged(""); // empty the queue
    uint64_t target = kPianoPlaybackBuiltIn;
    PianoAudioChoice audio{"", "", 512, false};
    PianoNoteStates wanted{};
    EXPECT_FALSE(UpdatePianoPlayback(target, audio, wanted));
    EXPECT_EQ(target, kPianoPlaybackNone);
    EXPECT_FALSE(UpdatePianoPlayback(target, audio, wanted));
    EXPECT_FALSE(UpdatePianoPlayback(target, audio, wanted));
    EXPECT_EQ(CountLogged("Unable to start piano playback."), 1);

    // Chosen again with a working driver: it starts, and another choice stops it.
    setenv("SDL_AUDIODRIVER", "disk", 1);
    target = kPianoPlaybackBuiltIn;
    EXPECT_TRUE(UpdatePianoPlayback(target, audio, wanted));
    EXPECT_TRUE(IsPianoPlaybackRunning());
    target = 12345;
    EXPECT_FALSE(UpdatePianoPlayback(target, audio, wanted));
    EXPECT_FALSE(IsPianoPlaybackRunning());
    EXPECT_EQ(CountLogged("Unable to start piano playback."), 0);
}

namespace {

// The shipped piano set up as a start sets it up, driven through the callback.
struct ShippedPiano {
    PianoPlaybackEngine engine;
    bool Load()
    {
        auto bank = LoadResource(kResourcePianoBank);
        engine.synth = LoadSoundFontMemory(bank.data(), bank.size());
        if (!engine.synth)
            return false;
        SynthSetOutput(*engine.synth, SynthOutputStereoInterleaved, 44100, kPianoGainDb);
        return SynthSetMaxVoices(*engine.synth, 64);
    }
    // Holds the keys at the velocity for the given frames; returns the output.
    std::vector<float> Play(const std::vector<int>& keys, uint8_t velocity, int frames)
    {
        for (int key : keys)
            engine.wanted[size_t(key)] = velocity;
        std::vector<float> out(size_t(frames) * 2);
        for (int done = 0; done < frames; done += 512) {
            const int n = std::min(512, frames - done);
            PianoPlaybackDataCallback(&engine, reinterpret_cast<uint8_t*>(out.data() + 2 * done),
                                      int(n * 2 * sizeof(float)));
        }
        return out;
    }
};

} // namespace

TEST(PianoPlayback, FullVelocityChordsNeverPassFullScale)
{
    const std::vector<int> chords[] = {
        {48, 52, 55, 60, 64, 67, 72, 76},
        {36, 40, 43, 48, 52, 55, 60, 64, 67, 72, 76, 79, 84, 88, 91, 96},
    };
    for (const auto& chord : chords) {
        ShippedPiano piano;
        ASSERT_TRUE(piano.Load());
        float peak = 0;
        for (float v : piano.Play(chord, 127, 44100)) {
            ASSERT_TRUE(std::isfinite(v));
            peak = std::max(peak, std::fabs(v));
        }
        EXPECT_LE(peak, 1.0f) << chord.size() << " notes";
        EXPECT_GT(peak, 0.05f) << chord.size() << " notes";
    }
}

TEST(PianoPlayback, SoftNotesAreThirtyToFortyDecibelsBelowFullVelocity)
{
    auto rmsDb = [](const std::vector<float>& x) {
        double sum = 0;
        for (float v : x)
            sum += double(v) * v;
        return 10.0 * std::log10(sum / double(x.size()));
    };
    double level[2] = {};
    for (int k = 0; k < 2; ++k) {
        ShippedPiano piano;
        ASSERT_TRUE(piano.Load());
        level[k] = rmsDb(piano.Play({60}, k == 0 ? 127 : 16, 22050));
    }
    EXPECT_GE(level[0] - level[1], 30.0);
    EXPECT_LE(level[0] - level[1], 40.0);
}

TEST(PianoPlayback, LimiterKeepsQuietBlocksAsTheyAreAndSquashesLoudOnes)
{
    OutputLimiter limiter;
    std::vector<float> quiet(512 * 2, 0.5f);
    LimitStereoBlock(limiter, quiet.data(), 512, 44100);
    EXPECT_EQ(quiet, std::vector<float>(512 * 2, 0.5f));

    std::vector<float> loud(512 * 2);
    for (size_t i = 0; i < loud.size(); ++i)
        loud[i] = i % 4 < 2 ? 3.0f : -3.0f;
    LimitStereoBlock(limiter, loud.data(), 512, 44100);
    for (float v : loud)
        EXPECT_LE(std::fabs(v), 1.0f);
    EXPECT_NEAR(std::fabs(loud.back()), kLimiterThreshold, 1e-3); // the gain has come down by the block's end
    // Once the loud part has passed, the gain recovers rather than jumping back.
    std::vector<float> after(512 * 2, 0.5f);
    LimitStereoBlock(limiter, after.data(), 512, 44100);
    EXPECT_LT(after.back(), 0.5f);
    for (int i = 0; i < 200; ++i) { // 2.3 s
        std::fill(after.begin(), after.end(), 0.5f);
        LimitStereoBlock(limiter, after.data(), 512, 44100);
    }
    EXPECT_EQ(after.back(), 0.5f);
    EXPECT_EQ(limiter.gain, 1.0f);
}
