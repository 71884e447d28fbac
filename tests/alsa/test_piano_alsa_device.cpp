// The piano's ALSA writer on real PCM devices (the snd-aloop card that
// scripts/test-alsa loads in the VM): a device stored under SDL's name plays
// on the device SDL opens for that name, in small periods at the same total
// buffer, and closing it ends the thread while it waits on the device; a
// writer held off counts the silence the device made meanwhile, where it
// broke off sound.
#include <SDL2/SDL.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "alsa/seq_peer.h"
#include "audio/alsa_pcm_playback.h"
#include "audio/piano_playback.h"

namespace {

namespace fs = std::filesystem;

// The playback substreams that are running now, e.g. "card0/pcm1p/sub0".
std::string RunningPlayback()
{
    std::string running;
    for (const auto& card : fs::directory_iterator("/proc/asound"))
        if (const std::string name = card.path().filename().string();
            name.size() > 4 && name.rfind("card", 0) == 0 && std::isdigit(static_cast<unsigned char>(name[4])))
            for (const auto& pcm : fs::directory_iterator(card.path()))
                if (pcm.is_directory() && pcm.path().filename().string().back() == 'p')
                    for (const auto& sub : fs::directory_iterator(pcm.path())) {
                        if (!sub.is_directory())
                            continue;
                        std::ifstream status(sub.path() / "status");
                        std::string first;
                        std::getline(status, first);
                        if (first.find("RUNNING") != std::string::npos)
                            running += fs::relative(sub.path(), "/proc/asound").string() + " ";
                    }
    return running;
}

std::string HwParams(const std::string& running)
{
    std::ifstream in("/proc/asound/" + running.substr(0, running.find(' ')) + "/hw_params");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void Silence(void*, uint8_t* stream, int byteCount) { std::fill(stream, stream + byteCount, 0); }

void SdlSilence(void*, Uint8* stream, int len) { std::fill(stream, stream + len, 0); }

// Which substream SDL's ALSA driver plays for the device named `name`.
std::string WhereSdlPlays(const char* name)
{
    SDL_AudioSpec want{};
    want.freq = 44100;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 512;
    want.callback = SdlSilence;
    SDL_AudioSpec have{};
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(name, 0, &want, &have, 0);
    if (device == 0)
        return {};
    SDL_PauseAudioDevice(device, 0);
    std::string running;
    WaitUntil([&] { return !(running = RunningPlayback()).empty(); });
    SDL_CloseAudioDevice(device);
    return running;
}

constexpr uint32_t kStarvedPeriod = 64, kStarvedBuffer = 2048;
constexpr int kCallsBetweenHolds = 300; // 0.44 s of sound between two holds
// The device holds at most a buffer less the period that has room.
constexpr auto kStarvedQueued =
    std::chrono::microseconds((kStarvedBuffer - kStarvedPeriod) * 1'000'000LL / kAlsaPcmRate);

// What the writer counted for one hold, and how long the device really went
// without: from when what it had played out to the first write after the hold.
struct Hold {
    int ms = 0;
    bool sounding = true; // what plays up to the hold: a tone, else silence
    std::chrono::steady_clock::time_point start;
    uint32_t underrunsBefore = 0, breaksBefore = 0;
    uint64_t silentNsBefore = 0;
    uint32_t underruns = 0, breaks = 0;
    double countedMs = -1, dryMs = -1;
};

// Renders each hold's sound up to it and, every kCallsBetweenHolds periods,
// keeps the writer's thread away for long enough that the device plays out
// what it has and then stays dry for the next hold. The render after a hold
// comes after the write that ended it, so it reads what the writer counted
// for that hold.
struct Starved {
    AlsaPcmPlayback* out = nullptr;
    std::vector<Hold> holds;
    std::atomic<int> calls{0};
    std::atomic<bool> allHeld{false};
};

void StarvingRender(void* userdata, uint8_t* stream, int byteCount)
{
    auto& s = *static_cast<Starved*>(userdata);
    const auto now = std::chrono::steady_clock::now();
    const int call = s.calls.fetch_add(1) + 1;
    const size_t index = size_t(call / kCallsBetweenHolds);
    const size_t coming = size_t((call + kCallsBetweenHolds - 1) / kCallsBetweenHolds); // 1-based
    const bool sounding = coming <= s.holds.size() && s.holds[coming - 1].sounding;
    auto* samples = reinterpret_cast<float*>(stream);
    std::fill(samples, samples + byteCount / int(sizeof(float)), sounding ? 0.25f : 0.0f);
    if (call % kCallsBetweenHolds == 1 && index >= 1 && index <= s.holds.size()) {
        Hold& h = s.holds[index - 1];
        h.underruns = s.out->underruns.load() - h.underrunsBefore;
        h.breaks = s.out->breaks.load() - h.breaksBefore;
        h.countedMs = double(s.out->silentNs.load() - h.silentNsBefore) / 1e6;
        h.dryMs = std::chrono::duration<double, std::milli>(now - h.start - kStarvedQueued).count();
        s.allHeld.store(index == s.holds.size());
    }
    if (call % kCallsBetweenHolds != 0 || index < 1 || index > s.holds.size())
        return;
    Hold& h = s.holds[index - 1];
    h.start = now;
    h.underrunsBefore = s.out->underruns.load();
    h.breaksBefore = s.out->breaks.load();
    h.silentNsBefore = s.out->silentNs.load();
    std::this_thread::sleep_for(kStarvedQueued + std::chrono::milliseconds(h.ms));
}

} // namespace

TEST(PianoAlsaDevice, AWriterHeldOffCountsTheSilenceFromWhenTheDeviceRanDryWhereSoundBrokeOff)
{
    if (!fs::exists("/proc/asound/Loopback"))
        GTEST_SKIP() << "SKIPPED: needs the snd-aloop card (scripts/test-alsa loads it in the VM)";
    AlsaPcmPlayback out;
    Starved starved;
    starved.out = &out;
    for (auto [ms, sounding] : {std::pair{100, true}, {40, true}, {150, true}, {100, false}}) {
        Hold& h = starved.holds.emplace_back();
        h.ms = ms;
        h.sounding = sounding;
    }
    ASSERT_TRUE(
        OpenAlsaPcmPlayback(out, "plughw:Loopback,0,0", kStarvedPeriod, kStarvedBuffer, StarvingRender, &starved));
    ASSERT_TRUE(RunAlsaPcmPlayback(out));
    ASSERT_TRUE(WaitUntil([&] { return starved.allHeld.load(); }));
    CloseAlsaPcmPlayback(out);
    EXPECT_FALSE(out.failed.load());
    for (const Hold& h : starved.holds) {
        SCOPED_TRACE(std::to_string(h.ms) + " ms held off, " + std::to_string(h.dryMs) + " ms without sound" +
                     (h.sounding ? "" : ", while silent"));
        EXPECT_EQ(h.underruns, 1u);
        if (!h.sounding) { // nothing broke off: nothing heard, nothing counted
            EXPECT_EQ(h.breaks, 0u);
            EXPECT_EQ(h.countedMs, 0);
            continue;
        }
        EXPECT_EQ(h.breaks, 1u);
        // The hold, and what came on top of it as the thread woke and wrote.
        // The writer's own clock and the render's differ by its wake-up,
        // which a loaded two-core emulated machine stretches to 8 ms and
        // more; silence counted from when the writer noticed it instead
        // would come to nearly nothing.
        EXPECT_GE(h.dryMs, h.ms * 0.95);
        EXPECT_NEAR(h.countedMs, h.dryMs, std::max(0.2 * h.dryMs, 15.0));
    }
}

TEST(PianoAlsaDevice, EachSdlDeviceNamePlaysOnTheSameDeviceInSmallPeriods)
{
    if (!fs::exists("/proc/asound/Loopback"))
        GTEST_SKIP() << "SKIPPED: needs the snd-aloop card (scripts/test-alsa loads it in the VM)";
    setenv("SDL_AUDIODRIVER", "alsa", 1);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0);
    std::vector<std::string> names;
    for (int i = 0; i < SDL_GetNumAudioDevices(0); ++i)
        names.push_back(SDL_GetAudioDeviceName(i, 0));
    ASSERT_GE(names.size(), 2u) << "the loopback card has two playback devices";

    std::vector<std::string> sdlPlaysOn;
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::string sdlPlays = sdlPlaysOn.emplace_back(WhereSdlPlays(name.c_str()));
        ASSERT_FALSE(sdlPlays.empty());
        const std::optional<std::string> device = AlsaDeviceForSdlName(name);
        ASSERT_TRUE(device);
        AlsaPcmPlayback out;
        ASSERT_TRUE(OpenAlsaPcmPlayback(out, device->c_str(), 64, 1024, Silence, nullptr));
        ASSERT_TRUE(RunAlsaPcmPlayback(out));
        std::string ours;
        ASSERT_TRUE(WaitUntil([&] { return !(ours = RunningPlayback()).empty(); }));
        EXPECT_EQ(ours, sdlPlays);
        const std::string params = HwParams(ours);
        EXPECT_NE(params.find("period_size: 64\n"), std::string::npos) << params;
        EXPECT_NE(params.find("buffer_size: 1024\n"), std::string::npos) << params;
        // Running, the thread sleeps on the device between periods; closing wakes it.
        CloseAlsaPcmPlayback(out);
        EXPECT_EQ(RunningPlayback(), "");
        EXPECT_FALSE(out.failed.load());
    }
    SDL_QuitSubSystem(SDL_INIT_AUDIO);

    // The piano itself, on the second device as the settings store it.
    ASSERT_EQ(StartPianoPlayback("ALSA", names[1], 512, false), PianoStart::Running);
    const PianoPlaybackEngine& engine = GetPianoPlaybackEngine();
    EXPECT_TRUE(IsAlsaPcmPlaybackOpen(engine.alsa));
    std::string ours;
    ASSERT_TRUE(WaitUntil([&] { return !(ours = RunningPlayback()).empty(); }));
    EXPECT_EQ(ours, sdlPlaysOn[1]);
    EXPECT_NE(HwParams(ours).find("period_size: 64\n"), std::string::npos);
    StopPianoPlayback();
    EXPECT_EQ(RunningPlayback(), "");
    unsetenv("SDL_AUDIODRIVER");
}
