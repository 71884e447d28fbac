// The piano's ALSA writer on real PCM devices (the snd-aloop card that
// scripts/test-alsa loads in the VM): a device stored under SDL's name plays
// on the device SDL opens for that name, in small periods at the same total
// buffer, and closing it ends the thread while it waits on the device.
#include <SDL2/SDL.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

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

} // namespace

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
    ASSERT_TRUE(StartPianoPlayback("ALSA", names[1], 512, false));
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
