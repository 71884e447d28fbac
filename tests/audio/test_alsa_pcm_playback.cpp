// The piano's ALSA writer on ALSA's "null" device, which every alsa-lib has
// without a sound card: it takes whatever is written at once, so the writer
// runs flat out here. A write seam stands in for a device that fails.

#include <gtest/gtest.h>

#include <alsa/asoundlib.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <string>

#include "audio/alsa_pcm_playback.h"
#include "support/wait_for.h"

namespace {

// Shared between the test thread and the render callback running on the playback thread, hence the
// atomic counters.
struct Counted {
    std::atomic<int> calls{0};
    std::atomic<int> otherSizes{0}; // calls not asking for exactly one period
    int expectBytes = 0;
    float level = 0; // of every sample rendered
};

void CountingRender(void* userdata, uint8_t* stream, int byteCount)
{
    auto& c = *static_cast<Counted*>(userdata);
    auto* samples = reinterpret_cast<float*>(stream);
    // Fills the whole buffer with the chosen level, one float per sample.
    std::fill(samples, samples + byteCount / int(sizeof(float)), c.level);
    if (byteCount != c.expectBytes)
        c.otherSizes.fetch_add(1);
    c.calls.fetch_add(1);
}

std::atomic<long> FailWith{0};
std::atomic<int> Failures{0};

// Fails the first write with FailWith, then writes as the device would.
long FailOnce(_snd_pcm* pcm, const void* frames, unsigned long count)
{
    // exchange(0) reads and clears the injected error in one step, so only the first write fails.
    if (const long error = FailWith.exchange(0)) {
        Failures.fetch_add(1);
        return error;
    }
    // Every later write goes to the real null device.
    return snd_pcm_writei(pcm, frames, count);
}

} // namespace

TEST(AlsaPcmPlayback, RendersWholePeriodsAtTheGrantedSizesAndStopsWhenClosed)
{
    const std::pair<uint32_t, uint32_t> sizes[] = {{64, 1024}, {64, 128}, {128, 4096}, {256, 512}};
    for (auto [period, buffer] : sizes) {
        SCOPED_TRACE(std::to_string(period) + "/" + std::to_string(buffer));
        Counted counted;
        // One period of stereo floats, e.g. 64 frames × 2 × 4 bytes = 512.
        counted.expectBytes = int(period * 2 * sizeof(float));
        AlsaPcmPlayback out;
        ASSERT_TRUE(OpenAlsaPcmPlayback(out, "null", period, buffer, CountingRender, &counted));
        EXPECT_EQ(out.periodFrames, period);
        EXPECT_EQ(out.bufferFrames, buffer);
        EXPECT_TRUE(out.floatSamples);
        EXPECT_EQ(counted.calls.load(), 0) << "nothing plays before it is run";
        ASSERT_TRUE(RunAlsaPcmPlayback(out));
        // Running twice is refused: one playback thread per open.
        EXPECT_FALSE(RunAlsaPcmPlayback(out)) << "one thread per open";
        ASSERT_TRUE(WaitFor([&] { return counted.calls.load() >= 200; }));
        CloseAlsaPcmPlayback(out);
        const int calls = counted.calls.load();
        EXPECT_FALSE(IsAlsaPcmPlaybackOpen(out));
        EXPECT_EQ(counted.otherSizes.load(), 0);
        EXPECT_FALSE(out.failed.load());
        EXPECT_EQ(out.underruns.load(), 0u);
        // If the render count stays the same for 20 ms after closing, the thread has ended.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(counted.calls.load(), calls) << "closed means the thread has ended";
        CloseAlsaPcmPlayback(out); // harmless twice
    }
}

TEST(AlsaPcmPlayback, MendsUnderrunsAndSuspendsAndGivesUpOnALostDevice)
{
    // An underrun breaks off sound only where the piano was playing some:
    // a peak of -60 dBFS or more.
    struct Case {
        long error;
        float level;
        bool lost;
        uint32_t underruns, breaks;
    };
    // A -60 dBFS peak is an amplitude of 0.001, so 0.2 and -0.002 count a break while 0.0005 and 0
    // do not; a suspend or an interrupted write is mended without counting an underrun; no device,
    // a bad state or an I/O error marks the device lost.
    const Case cases[] = {{-EPIPE, 0.2f, false, 1, 1}, {-EPIPE, -0.002f, false, 1, 1}, {-EPIPE, 0.0005f, false, 1, 0},
                          {-EPIPE, 0, false, 1, 0},    {-ESTRPIPE, 0.2f, false, 0, 0}, {-EINTR, 0.2f, false, 0, 0},
                          {-ENODEV, 0.2f, true, 0, 0}, {-EBADFD, 0, true, 0, 0},       {-EIO, 0, true, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.error) + " at " + std::to_string(c.level));
        Counted counted;
        counted.expectBytes = 64 * 2 * sizeof(float);
        counted.level = c.level;
        AlsaPcmPlayback out;
        // The write seam is set before opening, so the very first write of the thread goes through
        // it.
        out.write.store(FailOnce);
        FailWith.store(c.error);
        Failures.store(0);
        ASSERT_TRUE(OpenAlsaPcmPlayback(out, "null", 64, 1024, CountingRender, &counted));
        ASSERT_TRUE(RunAlsaPcmPlayback(out));
        // Waits until the injected failure has happened and either the device was given up or 100
        // more periods were rendered.
        ASSERT_TRUE(WaitFor([&] { return Failures.load() == 1 && (out.failed.load() || counted.calls.load() >= 100); }));
        EXPECT_EQ(out.failed.load(), c.lost);
        EXPECT_EQ(out.underruns.load(), c.underruns);
        EXPECT_EQ(out.breaks.load(), c.breaks);
        // Silent time is counted exactly when a break was counted.
        EXPECT_EQ(out.silentNs.load() > 0, c.breaks > 0);
        if (c.lost) {
            const int calls = counted.calls.load();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            EXPECT_EQ(counted.calls.load(), calls) << "a lost device's thread ends by itself";
        }
        CloseAlsaPcmPlayback(out);
        EXPECT_FALSE(IsAlsaPcmPlaybackOpen(out));
    }
}

TEST(AlsaPcmPlayback, ADeviceThatCannotBeOpenedLeavesNothingHeld)
{
    Counted counted;
    AlsaPcmPlayback out;
    // An unknown device, a zero period and a missing render callback each make opening fail.
    EXPECT_FALSE(OpenAlsaPcmPlayback(out, "no_such_device_here", 64, 1024, CountingRender, &counted));
    EXPECT_FALSE(OpenAlsaPcmPlayback(out, "null", 0, 1024, CountingRender, &counted));
    EXPECT_FALSE(OpenAlsaPcmPlayback(out, "null", 64, 1024, nullptr, nullptr));
    EXPECT_FALSE(IsAlsaPcmPlaybackOpen(out));
    // After the failed opens nothing is left open, the wake descriptor stays -1 and running is
    // refused.
    EXPECT_EQ(out.wakeFd, -1);
    EXPECT_FALSE(RunAlsaPcmPlayback(out));
    CloseAlsaPcmPlayback(out);
}

TEST(AlsaPcmPlayback, TheDefaultDeviceIsAudiodevElseDefaultAndUnknownNamesFindNothing)
{
    // Saves AUDIODEV so it can be put back at the end for later tests.
    const char* saved = std::getenv("AUDIODEV");
    const std::string keep = saved ? saved : "";
    unsetenv("AUDIODEV");
    // With AUDIODEV unset or empty, an empty name maps to "default"; a set AUDIODEV is used as it
    // stands, and an unknown name finds nothing.
    EXPECT_EQ(AlsaDeviceForSdlName(""), "default");
    setenv("AUDIODEV", "", 1);
    EXPECT_EQ(AlsaDeviceForSdlName(""), "default");
    setenv("AUDIODEV", "plughw:Loopback,0,0", 1);
    EXPECT_EQ(AlsaDeviceForSdlName(""), "plughw:Loopback,0,0");
    EXPECT_EQ(AlsaDeviceForSdlName("No Such Card, No Such PCM"), std::nullopt);
    if (saved)
        setenv("AUDIODEV", keep.c_str(), 1);
    else
        unsetenv("AUDIODEV");
}
