// The on-screen keyboard's port record and the words it plays.
#include <gtest/gtest.h>

#include "midi/onscreen_keyboard.h"

using namespace Midi;

TEST(OnscreenKeyboardPort, IsAFixedAlwaysAvailableSource)
{
    Port p = MakeOnscreenKeyboardPort();
    EXPECT_EQ(p.uniqueId, static_cast<uint64_t>(-2));
    EXPECT_EQ(p.endpointName, "Tarnwick");
    EXPECT_EQ(p.endpointId, "tarnwick:onscreen-keyboard-input");
    EXPECT_EQ(p.endpointIdHash, HashString("tarnwick:onscreen-keyboard-input"));
    EXPECT_EQ(p.name, "On-screen Keyboard");
    EXPECT_TRUE(p.customName.empty());
    EXPECT_EQ(p.loopbackIndex, -1);
    EXPECT_EQ(p.direction, 1);
    EXPECT_EQ(p.group, 255);
    EXPECT_TRUE(p.available);
    EXPECT_TRUE(p.enabled);
    EXPECT_FALSE(p.IsOwnPort()); // "Tarnwick" without a blank
}

TEST(OnscreenKeyboardPort, NotesBecomeMidi1Words)
{
    struct Case {
        uint8_t note, velocity, channel;
        bool on;
        uint32_t word;
    };
    const Case cases[] = {
        {60, 100, 0, true, 0x20903C64u},
        {60, 100, 0, false, 0x20803C00u},
        {60, 200, 0, true, 0x20903C7Fu},  // above 127 is sent as 127
        {60, 128, 0, true, 0x20903C7Fu},
        {60, 0, 0, true, 0x20903C00u},    // a note-on with velocity 0
        {60, 100, 17, true, 0x20913C64u}, // channel's low four bits
        {200, 1, 15, true, 0x209F4801u},  // note's low seven bits
    };
    for (const Case& c : cases)
        EXPECT_EQ(MakeOnscreenKeyboardWord(c.note, c.velocity, c.channel, c.on), c.word)
            << int(c.note) << " " << int(c.velocity) << " " << int(c.channel);
}
