// The piano playback engine: the note hand-over in the audio callback, and
// whole starts on SDL's disk driver, which writes what was played to a file.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <set>
#include <tuple>
#include <thread>
#include <vector>

#include "audio/alsa_pcm_playback.h"
#include "audio/bank_builder.h"
#include "audio/output_limiter.h"
#include "audio/piano_playback.h"
#include "core/ending_clock.h"
#include "core/log.h"
#include "core/resources.h"
#include "support/realtime.h"
#include "support/temp_home.h"
#include "support/wait_for.h"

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

// One event stamped `ms` after an arbitrary origin.
void Push(PianoEventRing& ring, double ms, PianoEventKind kind, uint8_t key, float value, uint8_t channel = 0)
{
    ASSERT_TRUE(ring.TryPush(PianoEvent{uint64_t(1e9 + ms * 1e6), kind, channel, key, value}));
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

TEST(PianoPlayback, CallbackPlaysEveryEventOfTheFeedInOrder)
{
    PianoEventRing ring;
    PianoPlaybackEngine engine;
    engine.synth = LoopingSynth();
    engine.feed = &ring;
    SoundFontSynth& synth = *engine.synth;
    ASSERT_TRUE(PreparePianoSynth(synth));

    Push(ring, 0, PianoEvent_NoteOn, 60, 90);
    RunCallback(engine);
    ASSERT_EQ(SynthActiveVoiceCount(synth), 1);
    EXPECT_EQ(synth.voices[0].ampEnv.midiVelocity, int(90.0f / 127.0f * 127.0f));

    // The same key again while held strikes again, at its own velocity; the
    // string struck before lets go, so one note-off ends the key.
    Push(ring, 20, PianoEvent_NoteOn, 60, 120);
    RunCallback(engine);
    ASSERT_EQ(SynthActiveVoiceCount(synth), 2);
    EXPECT_EQ(synth.voices[0].ampEnv.segment, SynthSegmentRelease);
    EXPECT_EQ(synth.voices[1].ampEnv.midiVelocity, int(120.0f / 127.0f * 127.0f));

    // The pedal holds a released note; lifting it lets go.
    Push(ring, 40, PianoEvent_Controller, 64, 127);
    Push(ring, 41, PianoEvent_NoteOff, 60, 0);
    RunCallback(engine);
    EXPECT_NE(synth.voices[1].ampEnv.segment, SynthSegmentRelease);
    Push(ring, 60, PianoEvent_Controller, 64, 0);
    RunCallback(engine);
    EXPECT_EQ(synth.voices[1].ampEnv.segment, SynthSegmentRelease);
    RunCallback(engine, 4096);
    EXPECT_EQ(SynthActiveVoiceCount(synth), 0);

    // On and off within one block: struck, then let go as far apart as they came.
    Push(ring, 100, PianoEvent_NoteOn, 62, 100);
    Push(ring, 102, PianoEvent_NoteOff, 62, 0);
    RunCallback(engine, 64);
    ASSERT_EQ(SynthActiveVoiceCount(synth), 1);
    EXPECT_NE(synth.voices[0].ampEnv.segment, SynthSegmentRelease) << "2 ms is 88 frames: not yet";
    RunCallback(engine, 64);
    EXPECT_EQ(synth.voices[0].ampEnv.segment, SynthSegmentRelease);

    // A release-all from the feed ends everything, pedal included.
    Push(ring, 200, PianoEvent_Controller, 64, 127, 3);
    Push(ring, 201, PianoEvent_NoteOn, 64, 80, 3);
    Push(ring, 202, PianoEvent_ReleaseAll, 0, 0);
    RunCallback(engine, 4096);
    RunCallback(engine, 4096);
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
    EXPECT_EQ(StartPianoPlaybackWithBank({}, "", "", 512, false), PianoStart::Failed);
    const uint8_t junk[16] = {'R', 'I', 'F', 'F'};
    EXPECT_EQ(StartPianoPlaybackWithBank(junk, "", "", 512, false), PianoStart::Failed);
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
        SetPianoFeed(GetPianoFeed(), false, kPianoFollowsAllRoutes);
        while (GetPianoFeed().ring.TryPop()) {
        }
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

TEST_F(PianoPlaybackOnDisk, PlaysAFedNoteThenSilence)
{
    const uint32_t namings = GetPianoPlaybackEngine().threadNamings.load(); // earlier starts in this process
    ASSERT_EQ(StartPianoPlayback("", "", 100, false), PianoStart::Running);
    // A second start returns at once, whatever it is given.
    EXPECT_EQ(StartPianoPlayback("ALSA", "some device", 64, true), PianoStart::Running);
    ASSERT_TRUE(WaitFor([&] { return FramesWritten() >= 4096; }));
    EXPECT_EQ(GetPianoPlaybackEngine().lastPeriodFrames.load(), 512u);
    EXPECT_TRUE(AnyThreadNamed("Tarnwick Playba"));

    // All written before the push was rendered before the note came; the
    // note is written after what was there once it was pushed.
    const size_t silentUntil = FramesWritten();
    PushPianoEvent(GetPianoFeed(), PianoEvent{0, PianoEvent_NoteOn, 0, 60, 100});
    const size_t noteOnAt = FramesWritten();
    ASSERT_TRUE(WaitFor([&] { return FramesWritten() >= noteOnAt + 44100; }));
    PushPianoEvent(GetPianoFeed(), PianoEvent{0, PianoEvent_NoteOff, 0, 60, 0});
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
    EXPECT_EQ(peak(0, silentUntil), 0.0f);
    EXPECT_GT(peak(noteOnAt, noteOnAt + 44100), 0.05f);
    const size_t frames = played.size() / 2;
    EXPECT_EQ(peak(frames - 44100, frames), 0.0f);
    EXPECT_EQ(GetPianoPlaybackEngine().threadNamings.load(), namings + 1);
}

TEST_F(PianoPlaybackOnDisk, EveryStartNamesItsThreadOnceAndStopIsIdempotent)
{
    const uint32_t before = GetPianoPlaybackEngine().threadNamings.load();
    for (int round = 1; round <= 2; ++round) {
        ASSERT_EQ(StartPianoPlayback("", "", 256, false), PianoStart::Running);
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
        EXPECT_EQ(StartPianoPlayback(driver, device, 512, true), PianoStart::Running) << driver << " / " << device;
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
    EXPECT_FALSE(UpdatePianoPlayback(target, audio, kPianoFollowsAllRoutes, 0));
    EXPECT_EQ(target, kPianoPlaybackNone);
    EXPECT_FALSE(UpdatePianoPlayback(target, audio, kPianoFollowsAllRoutes, 0));
    EXPECT_FALSE(UpdatePianoPlayback(target, audio, kPianoFollowsAllRoutes, 0));
    EXPECT_EQ(CountLogged("Unable to start piano playback."), 1);
    EXPECT_FALSE(GetPianoFeed().open.load()) << "nothing gathers for a piano that is not there";

    // Chosen again with a working driver: it starts, and another choice stops it.
    setenv("SDL_AUDIODRIVER", "disk", 1);
    target = kPianoPlaybackBuiltIn;
    EXPECT_TRUE(UpdatePianoPlayback(target, audio, kPianoFollowsAllRoutes, 0));
    EXPECT_TRUE(IsPianoPlaybackRunning());
    EXPECT_TRUE(GetPianoFeed().open.load());
    target = 12345;
    EXPECT_FALSE(UpdatePianoPlayback(target, audio, kPianoFollowsAllRoutes, 0));
    EXPECT_FALSE(IsPianoPlaybackRunning());
    EXPECT_FALSE(GetPianoFeed().open.load());
    EXPECT_EQ(CountLogged("Unable to start piano playback."), 0);
}

namespace {

// Stands in for the ALSA device: fails as a lost device does, or appends what
// the writer plays to a file, as SDL's disk driver does.
int RecordFd = -1;
long DeviceGone(_snd_pcm*, const void*, unsigned long) { return -ENODEV; }
long RecordToFile(_snd_pcm*, const void* frames, unsigned long count)
{
    const ssize_t bytes = ::write(RecordFd, frames, count * 2 * sizeof(float));
    return bytes < 0 ? -EIO : long(size_t(bytes) / (2 * sizeof(float)));
}

} // namespace

TEST_F(PianoPlaybackOnDisk, OnSdlAlsaDriverThePianoKeepsTheSameBufferInSmallPeriods)
{
    setenv("SDL_AUDIODRIVER", "alsa", 1);
    setenv("AUDIODEV", "null", 1); // the default device, as SDL takes it
    struct Case {
        const char* driver;
        const char* device;
        uint32_t setting, period, buffer;
    };
    const Case cases[] = {{"ALSA", "", 512, 64, 1024},          {"", "", 64, 64, 128},
                          {"", "no such device", 2048, 64, 4096}, {"ALSA", "No Such Card, PCM", 100, 64, 1024},
                          {"ALSA", "", 256, 64, 512}};
    const PianoPlaybackEngine& engine = GetPianoPlaybackEngine();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.driver) + " / " + c.device + " / " + std::to_string(c.setting));
        ASSERT_EQ(StartPianoPlayback(c.driver, c.device, c.setting, false), PianoStart::Running);
        EXPECT_TRUE(IsAlsaPcmPlaybackOpen(engine.alsa));
        EXPECT_EQ(engine.device, 0u) << "not SDL's device";
        EXPECT_EQ(engine.alsa.periodFrames, c.period);
        EXPECT_EQ(engine.alsa.bufferFrames, c.buffer);
        const uint64_t seen = engine.callbacks.load();
        ASSERT_TRUE(WaitFor([&] { return engine.callbacks.load() > seen + 10; }));
        EXPECT_EQ(engine.lastPeriodFrames.load(), c.period);
        StopPianoPlayback();
        EXPECT_FALSE(IsAlsaPcmPlaybackOpen(engine.alsa));
    }
    unsetenv("AUDIODEV");
}

TEST_F(PianoPlaybackOnDisk, ALostDeviceIsOpenedAgainAndThePianoPlaysOn)
{
    PianoPlaybackEngine& engine = GetPianoPlaybackEngine();
    struct Output {
        const char* what;
        bool alsaWriter;
        void (*lose)(PianoPlaybackEngine&, const std::filesystem::path&);
        void (*mend)(PianoPlaybackEngine&, const std::filesystem::path&);
    };
    const Output outputs[] = {
        // A device whose every write fails: SDL gives it up at once.
        {"SDL's disk driver", false, [](PianoPlaybackEngine&, const std::filesystem::path&) {
             setenv("SDL_DISKAUDIOFILE", "/dev/full", 1);
         },
         [](PianoPlaybackEngine&, const std::filesystem::path& file) {
             setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
         }},
        // The ALSA writer on a device that goes away: it stops at once.
        {"the ALSA writer", true, [](PianoPlaybackEngine& e, const std::filesystem::path&) {
             setenv("SDL_AUDIODRIVER", "alsa", 1);
             setenv("AUDIODEV", "null", 1);
             e.alsa.write.store(DeviceGone);
         },
         [](PianoPlaybackEngine& e, const std::filesystem::path& file) {
             RecordFd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
             e.alsa.write.store(RecordToFile);
         }},
    };
    for (const Output& output : outputs) {
        SCOPED_TRACE(output.what);
        std::filesystem::remove(file);
        output.lose(engine, file);
        CountLogged("");
        uint64_t target = kPianoPlaybackBuiltIn;
        const PianoAudioChoice audio{"", "", 512, false};
        uint64_t nowMs = 1000;
        ASSERT_TRUE(UpdatePianoPlayback(target, audio, kPianoFollowsAllRoutes, nowMs));
        ASSERT_TRUE(WaitFor([&] {
            UpdatePianoPlayback(target, audio, kPianoFollowsAllRoutes, nowMs += 5);
            return engine.watch.lost;
        }));
        EXPECT_EQ(engine.device, 0u);
        EXPECT_FALSE(IsAlsaPcmPlaybackOpen(engine.alsa));
        EXPECT_EQ(CountLogged("The piano's audio device stopped; opening it again."), 1);

        // Played while it was gone: let go, not replayed when it is back.
        PushPianoEvent(GetPianoFeed(), PianoEvent{0, PianoEvent_NoteOn, 0, 60, 100});
        output.mend(engine, file);
        UpdatePianoPlayback(target, audio, kPianoFollowsAllRoutes, nowMs + 100);
        EXPECT_TRUE(engine.watch.lost) << "not before a short pause";
        UpdatePianoPlayback(target, audio, kPianoFollowsAllRoutes, nowMs + 250);
        ASSERT_FALSE(engine.watch.lost);
        EXPECT_TRUE(IsPianoPlaybackRunning());
        EXPECT_EQ(IsAlsaPcmPlaybackOpen(engine.alsa), output.alsaWriter);
        EXPECT_EQ(CountLogged("The piano's audio device is back."), 1);

        ASSERT_TRUE(WaitFor([&] { return FramesWritten() >= 8192; }));
        const size_t silentUntil = FramesWritten();
        PushPianoEvent(GetPianoFeed(), PianoEvent{0, PianoEvent_NoteOn, 0, 62, 100});
        const size_t noteOnAt = FramesWritten();
        ASSERT_TRUE(WaitFor([&] { return FramesWritten() >= noteOnAt + 22050; }));
        StopPianoPlayback();
        const std::vector<float> played = ReadPlayed();
        const auto split = played.begin() + ptrdiff_t(2 * silentUntil);
        auto peak = [](auto from, auto to) {
            float p = 0;
            for (auto it = from; it != to; ++it)
                p = std::max(p, std::fabs(*it));
            return p;
        };
        EXPECT_EQ(peak(played.begin(), split), 0.0f) << "the note held through the outage stays silent";
        EXPECT_GT(peak(split, played.end()), 0.05f) << "the piano plays again";
    }
    engine.alsa.write.store(nullptr);
    ::close(RecordFd);
    unsetenv("AUDIODEV");
}

namespace {

// How the system schedules the piano's audio thread, as `ps -eLo cls,rtprio,ni` shows it.
struct ThreadSchedule {
    pid_t tid = 0;
    int policy = -1;
    int rtprio = -1;
    int nice = 0;
};

// The piano's audio thread that is not one of `earlier`.
std::optional<ThreadSchedule> PlaybackThreadSchedule(const std::set<pid_t>& earlier = {})
{
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string text;
        std::getline(comm, text);
        if (text != "Tarnwick Playba")
            continue;
        const pid_t tid = pid_t(std::stol(task.path().filename().string()));
        if (earlier.count(tid))
            continue;
        sched_param param{};
        ThreadSchedule schedule;
        schedule.tid = tid;
        schedule.policy = sched_getscheduler(tid);
        if (sched_getparam(tid, &param) == 0)
            schedule.rtprio = param.sched_priority;
        errno = 0;
        schedule.nice = getpriority(PRIO_PROCESS, id_t(tid));
        return schedule;
    }
    return std::nullopt;
}

} // namespace

// The device goes while the piano plays and comes back: the new audio thread
// is named and scheduled as the first one was.
namespace {

// An interface unplugged mid-write that never answers: the write never returns.
long NeverReturns(_snd_pcm*, const void*, unsigned long)
{
    for (;;)
        pause();
}

// The piano on the ALSA writer, its device stuck in a write: the watch gives
// it up within its limit instead of freezing the window, and a quit's stop
// then touches nothing of it. The frames after it keep the musician's choice
// of the piano (the next run plays again), say nothing more and leave the
// feed closed; the start tells the given-up device apart from a failure.
void PlayOnADeviceThatStopsAnswering()
{
    alarm(60); // a window that waits for good fails the test, not the run
    setenv("SDL_AUDIODRIVER", "alsa", 1);
    setenv("AUDIODEV", "null", 1);
    PianoPlaybackEngine& engine = GetPianoPlaybackEngine();
    engine.alsa.write.store(NeverReturns);
    uint64_t target = kPianoPlaybackBuiltIn;
    const PianoAudioChoice audio{"", "", 512, false};
    uint64_t nowMs = 1000;
    UpdatePianoPlayback(target, audio, kPianoFollowsAllRoutes, nowMs);
    const auto started = std::chrono::steady_clock::now();
    for (int i = 0; i < 100 && !engine.givenUp; ++i)
        UpdatePianoPlayback(target, audio, kPianoFollowsAllRoutes, nowMs += 1000);
    const auto waited = std::chrono::steady_clock::now() - started;
    StopPianoPlayback();
    int again = 0;
    for (int frame = 0; frame < 3; ++frame)
        again += UpdatePianoPlayback(target, audio, kPianoFollowsAllRoutes, nowMs += 1000) ? 1 : 0;
    const bool toldGivenUp = StartPianoPlayback("", "", 512, false) == PianoStart::DeviceGivenUp;
    std::vector<std::string> said;
    for (std::optional<LogRecord> record; LogQueue().TryPopInto(record); record.reset())
        said.push_back(record->message);
    auto count = [&](const char* message) { return int(std::count(said.begin(), said.end(), message)); };
    std::fprintf(stderr,
                 "given up %d after %lld ms; not answering: %s; starts again %d; said %d; choice kept %d; "
                 "unable to start %d; feed open %d; start tells given up %d\n",
                 engine.givenUp ? 1 : 0,
                 static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(waited).count()),
                 WhatDidNotAnswer().c_str(), again,
                 count("The piano's audio device stopped and does not let go: the piano stays silent until the "
                       "program starts again."),
                 target == kPianoPlaybackBuiltIn ? 1 : 0, count("Unable to start piano playback."),
                 GetPianoFeed().open.load() ? 1 : 0, toldGivenUp ? 1 : 0);
    std::_Exit(0);
}

} // namespace

TEST_F(PianoPlaybackOnDisk, ADeviceThatStopsAnsweringIsGivenUpWithinItsLimit)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(PlayOnADeviceThatStopsAnswering(), ::testing::ExitedWithCode(0),
                "given up 1 after [0-9]+ ms; not answering: the piano's audio device; starts again 0; said 1; "
                "choice kept 1; unable to start 0; feed open 0; start tells given up 1");
}

TEST_F(PianoPlaybackOnDisk, AfterAReopenTheAudioThreadIsNamedAndScheduledAsAtTheStart)
{
    setenv("SDL_AUDIODRIVER", "alsa", 1);
    setenv("AUDIODEV", "null", 1);
    PianoPlaybackEngine& engine = GetPianoPlaybackEngine();
    RecordFd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    engine.alsa.write.store(RecordToFile);
    uint64_t target = kPianoPlaybackBuiltIn;
    const PianoAudioChoice audio{"", "", 512, false};
    uint64_t nowMs = 1000;
    std::set<pid_t> seen;
    if (std::optional<ThreadSchedule> before = PlaybackThreadSchedule())
        seen.insert(before->tid); // a thread of an earlier test may linger
    const uint32_t namings = engine.threadNamings.load();
    ASSERT_TRUE(UpdatePianoPlayback(target, audio, kPianoFollowsAllRoutes, nowMs));
    std::optional<ThreadSchedule> atStart;
    ASSERT_TRUE(WaitFor([&] {
        return engine.threadNamings.load() == namings + 1 && (atStart = PlaybackThreadSchedule(seen));
    }));
    seen.insert(atStart->tid);

    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        engine.alsa.write.store(DeviceGone);
        ASSERT_TRUE(WaitFor([&] {
            UpdatePianoPlayback(target, audio, kPianoFollowsAllRoutes, nowMs += 5);
            return engine.watch.lost;
        }));
        engine.alsa.write.store(RecordToFile);
        ASSERT_TRUE(WaitFor([&] {
            UpdatePianoPlayback(target, audio, kPianoFollowsAllRoutes, nowMs += 50);
            return !engine.watch.lost;
        }));
        std::optional<ThreadSchedule> again;
        ASSERT_TRUE(WaitFor([&] {
            return engine.threadNamings.load() == namings + 1 + uint32_t(round) &&
                   (again = PlaybackThreadSchedule(seen));
        }));
        seen.insert(again->tid);
        EXPECT_EQ(again->policy, atStart->policy);
        EXPECT_EQ(again->rtprio, atStart->rtprio);
        EXPECT_EQ(again->nice, atStart->nice);
    }
    StopPianoPlayback();
    engine.alsa.write.store(nullptr);
    ::close(RecordFd);
    unsetenv("AUDIODEV");
}

namespace {

// While DryWrites are left, every other write runs dry (only of periods the
// writer counts as heard, when DryOnlyWhenHeard); else it plays into the file.
// The writer renders far faster than real time here, so a note sounds for
// only a moment of the test's time: the writer itself waits for the sound.
std::atomic<int> DryWrites{0};
std::atomic<bool> DryOnlyWhenHeard{false};
std::atomic<bool> WroteSinceDry{false};
long DryThenRecord(_snd_pcm* pcm, const void* frames, unsigned long count)
{
    const bool heard = PeakOf(static_cast<const float*>(frames), count * 2) > kAlsaPcmHeardPeak;
    if (WroteSinceDry.exchange(false) && DryWrites.load() > 0 && (heard || !DryOnlyWhenHeard.load())) {
        DryWrites.fetch_sub(1);
        return -EPIPE;
    }
    WroteSinceDry.store(true);
    return RecordToFile(pcm, frames, count);
}

// The dry writes asked for are made and the writer has written again since
// the last, so it has counted what that one broke off.
bool DryWritesDone() { return DryWrites.load() == 0 && WroteSinceDry.load(); }

} // namespace

// The writer's reasons reach the log: an open that fails, with ALSA's text
// and the fallback to SDL's driver, and underruns, once per episode.
TEST_F(PianoPlaybackOnDisk, TheAlsaWriterTellsWhyItIsNotUsedAndWhenItRanDry)
{
    std::vector<std::string> told;
    auto take = [&] {
        told.clear();
        std::optional<LogRecord> record;
        while (LogQueue().TryPopInto(record))
            if (!TestSupport::IsRealtimeReport(record->message))
                told.push_back(record->message);
        return told;
    };
    setenv("SDL_AUDIODRIVER", "alsa", 1);
    setenv("AUDIODEV", "hw:97", 1); // no such card
    take();
    EXPECT_EQ(StartPianoPlayback("", "", 512, false), PianoStart::Failed);
    EXPECT_EQ(take(), std::vector<std::string>{"The piano could not open the ALSA device hw:97: Invalid argument. "
                                               "SDL's ALSA driver could not open it either."});

    setenv("AUDIODEV", "null", 1);
    PianoPlaybackEngine& engine = GetPianoPlaybackEngine();
    RecordFd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    DryWrites = 0;
    DryOnlyWhenHeard = false;
    engine.alsa.write.store(DryThenRecord);
    uint64_t target = kPianoPlaybackBuiltIn;
    const PianoAudioChoice audio{"", "", 512, false};
    ASSERT_TRUE(UpdatePianoPlayback(target, audio, kPianoFollowsAllRoutes, 1000));
    EXPECT_TRUE(take().empty()) << "our own writer opened";
    ASSERT_TRUE(WaitFor([&] { return FramesWritten() >= 4096; }));

    // Running dry while the piano is silent breaks off nothing a listener hears.
    DryWrites = 3;
    ASSERT_TRUE(WaitFor(DryWritesDone));
    EXPECT_EQ(engine.alsa.underruns.load(), 3u);
    EXPECT_EQ(engine.alsa.breaks.load(), 0u);
    for (uint64_t nowMs : {1010, 2000, 3010})
        UpdatePianoPlayback(target, audio, kPianoFollowsAllRoutes, nowMs);
    EXPECT_TRUE(take().empty()) << told[0];

    // While a note sounds, each underrun breaks it off; one episode tells them.
    DryOnlyWhenHeard = true;
    DryWrites = 3;
    PushPianoEvent(GetPianoFeed(), PianoEvent{0, PianoEvent_NoteOn, 0, 60, 100});
    ASSERT_TRUE(WaitFor(DryWritesDone));
    EXPECT_EQ(engine.alsa.underruns.load(), 6u);
    EXPECT_EQ(engine.alsa.breaks.load(), 3u);
    UpdatePianoPlayback(target, audio, kPianoFollowsAllRoutes, 3020);
    UpdatePianoPlayback(target, audio, kPianoFollowsAllRoutes, 4000);
    EXPECT_TRUE(take().empty()) << "the episode may go on: " << told[0];
    UpdatePianoPlayback(target, audio, kPianoFollowsAllRoutes, 5030);
    ASSERT_EQ(take().size(), 1u);
    EXPECT_TRUE(told[0].starts_with("The piano's sound broke off 3 times, ")) << told[0];
    EXPECT_TRUE(told[0].ends_with(" ms of silence in all: its audio device was not fed in time.")) << told[0];
    UpdatePianoPlayback(target, audio, kPianoFollowsAllRoutes, 6500);
    EXPECT_TRUE(take().empty());
    PushPianoEvent(GetPianoFeed(), PianoEvent{0, PianoEvent_NoteOff, 0, 60, 0});
    StopPianoPlayback();
    engine.alsa.write.store(nullptr);
    ::close(RecordFd);
    unsetenv("AUDIODEV");
}

namespace {

// The shipped piano set up as a start sets it up, driven through the callback.
struct ShippedPiano {
    PianoEventRing ring;
    PianoPlaybackEngine engine;
    bool Load()
    {
        auto bank = LoadResource(kResourcePianoBank);
        engine.synth = LoadSoundFontMemory(bank.data(), bank.size());
        engine.feed = &ring;
        return engine.synth && PreparePianoSynth(*engine.synth);
    }
    // Holds the keys at the velocity for the given frames; returns the output.
    std::vector<float> Play(const std::vector<int>& keys, uint8_t velocity, int frames)
    {
        std::vector<TimedEvent> events;
        for (int key : keys)
            events.push_back({0, PianoEvent_NoteOn, uint8_t(key), float(velocity)});
        return Perform(events, frames);
    }
    struct TimedEvent {
        double ms;
        PianoEventKind kind;
        uint8_t key;
        float value;
    };
    // Plays the events as a player would, the device asking for `period`
    // frames at a time: an event reaches the feed while the block before the
    // one that follows it plays. A device thread that wakes only every
    // `wakeFrames` renders the blocks it owes at once, so what came meanwhile
    // reaches the first of them. Returns what was rendered.
    std::vector<float> Perform(const std::vector<TimedEvent>& events, int frames, int period = 512,
                               int wakeFrames = 0)
    {
        std::vector<float> out(size_t(frames) * 2);
        size_t next = 0;
        const int wake = std::max(wakeFrames, period);
        for (int done = 0; done < frames; done += period) {
            const double nowMs = done / wake * wake * 1000.0 / 44100.0;
            for (; next < events.size() && events[next].ms <= nowMs; ++next) {
                const TimedEvent& e = events[next];
                EXPECT_TRUE(ring.TryPush(PianoEvent{uint64_t(1e9 + e.ms * 1e6), e.kind, 0, e.key, e.value}));
            }
            const int n = std::min(period, frames - done);
            PianoPlaybackDataCallback(&engine, reinterpret_cast<uint8_t*>(out.data() + 2 * done),
                                      int(n * 2 * sizeof(float)));
        }
        return out;
    }
};

// Where a sound starts: the level over 10 ms (taken every millisecond) at
// least 1.6 times what it was 10 ms before, and clearly audible; 30 ms apart.
std::vector<double> AttacksMs(const std::vector<float>& stereo)
{
    constexpr size_t hop = 44, span = 10;
    std::vector<double> energy; // per 1 ms
    for (size_t i = 0; i + 2 * hop <= stereo.size(); i += 2 * hop) {
        double sum = 0;
        for (size_t j = i; j < i + 2 * hop; ++j)
            sum += double(stereo[j]) * stereo[j];
        energy.push_back(sum);
    }
    auto level = [&](size_t end) { // the 10 ms up to `end`
        double sum = 0;
        for (size_t k = end - span; k < end; ++k)
            sum += energy[k];
        return std::sqrt(sum / double(span * 2 * hop));
    };
    std::vector<double> attacks;
    for (size_t end = 2 * span; end <= energy.size(); ++end) {
        const double now = level(end), before = level(end - span);
        const double ms = double(end - span);
        if (now > 0.003 && now > 1.6 * before && (attacks.empty() || ms - attacks.back() >= 30))
            attacks.push_back(ms);
    }
    return attacks;
}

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

TEST(PianoPlayback, EveryShortNoteSoundsWhateverTheBlockSize)
{
    for (int period : {64, 512, 1024}) {
        SCOPED_TRACE(period);
        ShippedPiano piano;
        ASSERT_TRUE(piano.Load());
        std::vector<ShippedPiano::TimedEvent> events;
        for (int k = 0; k < 8; ++k) {
            events.push_back({k * 150.0 + 3, PianoEvent_NoteOn, 60, 100});
            events.push_back({k * 150.0 + 11, PianoEvent_NoteOff, 60, 0}); // 8 ms later
        }
        std::vector<double> attacks = AttacksMs(piano.Perform(events, 44100 * 13 / 10, period));
        ASSERT_EQ(attacks.size(), 8u);
        for (int k = 0; k < 8; ++k) // heard within a block of the key, give or take the detector's 10 ms
            EXPECT_NEAR(attacks[size_t(k)], k * 150.0 + 3, period * 1000.0 / 44100.0 + 10) << k;
    }
}

TEST(PianoPlayback, ShortNotesKeepTheirLengthWhenSmallPeriodsAreRenderedInBursts)
{
    // The ALSA writer's 64-frame periods in a 1024-frame buffer, its thread
    // waking late: a whole wake-up's notes reach one block and keep their spacing.
    for (int wake : {256, 512, 960}) {
        SCOPED_TRACE(wake);
        ShippedPiano piano;
        ASSERT_TRUE(piano.Load());
        piano.engine.alsa.bufferFrames = 1024;
        std::vector<ShippedPiano::TimedEvent> events;
        for (int k = 0; k < 8; ++k) {
            events.push_back({k * 150.0 + 3, PianoEvent_NoteOn, 60, 100});
            events.push_back({k * 150.0 + 11, PianoEvent_NoteOff, 60, 0});
        }
        events.push_back({1300, PianoEvent_NoteOn, 64, 80});
        events.push_back({1350, PianoEvent_NoteOff, 64, 0});
        events.push_back({1355, PianoEvent_NoteOn, 64, 120}); // struck again 5 ms on
        std::vector<double> attacks = AttacksMs(piano.Perform(events, 44100 * 16 / 10, 64, wake));
        ASSERT_EQ(attacks.size(), 10u);
        for (int k = 0; k < 8; ++k)
            EXPECT_NEAR(attacks[size_t(k)], k * 150.0 + 3, wake * 1000.0 / 44100.0 + 10) << k;
    }
}

TEST(PianoPlayback, AKeyStruckAgainJustAfterItsNoteOffAttacksAgainAtItsNewVelocity)
{
    for (float again : {120.0f, 40.0f}) {
        SCOPED_TRACE(again);
        ShippedPiano piano;
        ASSERT_TRUE(piano.Load());
        const std::vector<ShippedPiano::TimedEvent> events = {{10, PianoEvent_NoteOn, 60, 80},
                                                              {60, PianoEvent_NoteOff, 60, 0},
                                                              {65, PianoEvent_NoteOn, 60, again}};
        std::vector<float> out = piano.Perform(events, 8192);
        const SoundFontSynth& synth = *piano.engine.synth;
        int struck = 0;
        for (const SynthVoice& v : synth.voices)
            if (v.playingPreset != -1 && v.ampEnv.segment != SynthSegmentRelease) {
                EXPECT_EQ(v.ampEnv.midiVelocity, int(again / 127.0f * 127.0f));
                ++struck;
            }
        EXPECT_GE(struck, 1) << "the second note sounds";
        if (again > 80) {
            EXPECT_EQ(AttacksMs(out).size(), 2u);
        }
    }
}

TEST(PianoPlayback, NotesFedBeforeTheFirstBlockSound)
{
    ShippedPiano piano;
    ASSERT_TRUE(piano.Load());
    // A start-up that took half a second: two 8 ms notes have waited in the feed.
    for (auto [ms, kind, key] : {std::tuple{0.0, PianoEvent_NoteOn, 64}, {8.0, PianoEvent_NoteOff, 64},
                                 {200.0, PianoEvent_NoteOn, 67}, {208.0, PianoEvent_NoteOff, 67}})
        Push(piano.ring, ms - 500, kind, uint8_t(key), 100);
    std::vector<float> out = piano.Perform({}, 4096);
    EXPECT_EQ(AttacksMs(out).size(), 1u) << "they come at once";
    std::set<int> struck;
    for (const SynthVoice& v : piano.engine.synth->voices)
        if (v.playingPreset != -1) {
            struck.insert(v.playingKey);
            EXPECT_EQ(v.ampEnv.segment, SynthSegmentRelease);
        }
    EXPECT_EQ(struck, (std::set<int>{64, 67}));
    // Each kept its 8 ms: both are still well above silence when they let go.
    EXPECT_GT(*std::max_element(out.begin(), out.end()), 0.02f);
}
