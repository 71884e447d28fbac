// The audio driver and device lists offered in the settings.

#include <gtest/gtest.h>

#include "audio/audio_devices.h"
#include "audio/piano_playback.h"
#include "support/temp_home.h"

TEST(AudioDevices, DefaultFlaggedDevicesComeFirstAfterTheSystemDefault)
{
    // Five entries, b and d flagged: the empty-id system default stays first, then b and d in
    // their given order, then a and c.
    std::vector<AudioDeviceInfo> devices = {
        {"", "", true, false}, {"a", "a", false, false}, {"b", "b", true, false},
        {"c", "c", false, false}, {"d", "d", true, false}};
    SortAudioDevices(devices);
    std::vector<std::string> order;
    for (const auto& d : devices)
        order.push_back(d.id);
    EXPECT_EQ(order, (std::vector<std::string>{"", "b", "d", "a", "c"}));
}

TEST(AudioDevices, EveryDriverListStartsWithTheSystemDefaultAndNoJack)
{
    // The dummy driver keeps the lists independent of the machine's sound hardware; unsetting it
    // right after keeps later tests unaffected.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    auto backends = EnumerateAudioBackends();
    unsetenv("SDL_AUDIODRIVER");
    ASSERT_FALSE(backends.empty());
    EXPECT_EQ(backends[0].id, "");
    EXPECT_EQ(backends[0].displayName, "System Default");
    for (const AudioBackendInfo& b : backends) {
        EXPECT_NE(b.id, "JACK") << "Debian's SDL2 has no JACK driver";
        ASSERT_FALSE(b.devices.empty()) << b.id;
        EXPECT_EQ(b.devices[0].id, "");
        EXPECT_EQ(b.devices[0].name, "");
        EXPECT_TRUE(b.devices[0].isDefault);
        EXPECT_FALSE(b.devices[0].supportsExclusive);
        // Only the first entry, the system default, may have an empty id.
        for (size_t i = 1; i < b.devices.size(); ++i)
            EXPECT_FALSE(b.devices[i].id.empty());
    }
    AudioBackendInfo unknown;
    // An unknown driver name fails rather than yielding an empty list.
    EXPECT_FALSE(EnumerateAudioDevices("Bogus", unknown));
}

class AudioDevicesWithPiano : public TempHome {};

TEST_F(AudioDevicesWithPiano, EnumeratingStopsTheRunningPiano)
{
    // SDL's disk driver writes the played audio into a file under the temporary root, so the piano
    // can run with no hardware.
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", (root / "out.raw").c_str(), 1);
    ASSERT_EQ(StartPianoPlayback("", "", 512, false), PianoStart::Running);
    AudioBackendInfo info;
    EXPECT_TRUE(EnumerateAudioDevices("", info));
    EXPECT_FALSE(IsPianoPlaybackRunning());
    // The next start brings it back.
    EXPECT_EQ(StartPianoPlayback("", "", 512, false), PianoStart::Running);
    // Stopping and clearing both variables keeps this test's driver out of later tests.
    StopPianoPlayback();
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
}
