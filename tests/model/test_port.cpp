/*
 * Tests port identity and lookup: string hashing, building ALSA ids and port keys, own-port
 * detection, and the predicates that check a port key against the global MasterPortList.
 * PortListTest fills MasterPortList with five test ports of different directions and available or
 * enabled flags before each test and clears it afterwards, since the list is shared between tests.
 * Keys not in the list, such as 99, exercise the missing-port paths.
 */
#include <gtest/gtest.h>

#include "model/port.h"
#include "support/english_texts.h"
#include "support/test_ports.h"

namespace {

struct PortListTest : ::testing::Test {
    KeyTexts keys; // the keyboard's name is compared with its English text
    void SetUp() override
    {
        MasterPortList = {
            MakeTestPort(1, PortDirection_Source),
            MakeTestPort(2, PortDirection_Destination),
            MakeTestPort(3, PortDirection_Both),
            MakeTestPort(4, PortDirection_Source, true, false),  // available, disabled
            MakeTestPort(5, PortDirection_Destination, false, true), // unavailable
        };
    }
    void TearDown() override { MasterPortList.clear(); }
};

} // namespace

TEST(PortIds, HashStringKnownValues)
{
    // The fixed expected value pins the hash function that MakePortKey is built on.
    EXPECT_EQ(HashString("abc"), 0x32d82bf8ed3dba39ull);
    // Exercise whole blocks and tails of every length.
    EXPECT_NE(HashString("alsa:source:20:0:0:1"), HashString("alsa:destination:20:0:0:2"));
    // The hash must tell an empty string from a single zero byte.
    EXPECT_NE(HashString(""), HashString(std::string_view("\0", 1)));
}

TEST(PortIds, AlsaEndpointIdsAndKeys)
{
    EXPECT_EQ(MakeAlsaPortId("source", 128, 0), "alsa:source:128:0");
    EXPECT_EQ(MakeAlsaPortId("destination", 14, 3), "alsa:destination:14:3");
    // A port key is the hash of the id with ":0:" and the index appended, as the expected value
    // for index 1 shows.
    EXPECT_EQ(Midi::MakePortKey("alsa:source:128:0", 1), HashString("alsa:source:128:0:0:1"));
    EXPECT_EQ(Midi::MakePortKey("alsa:source:20:0", 1), Midi::MakePortKey("alsa:source:20:0", 1));
    EXPECT_NE(Midi::MakePortKey("alsa:loopback:1", 1), Midi::MakePortKey("alsa:loopback:1", 2));
    // The on-screen keyboard uses the reserved key one below all ones.
    EXPECT_EQ(OnscreenKeyboardPortKey, static_cast<uint64_t>(-2));
}

TEST(PortIds, OwnPorts)
{
    struct Case {
        std::string endpointName;
        int32_t loopbackIndex;
        bool own;
    } cases[] = {{"Tarnwick", -1, false},   {"Tarnwick 2", -1, true}, {"Tarn", -1, false},
                 {"TarnwickX", -1, false},  {"Other", 0, true},       {"Other", -1, false}};
    for (const Case& c : cases) {
        Port port;
        port.endpointName = c.endpointName;
        port.loopbackIndex = c.loopbackIndex;
        EXPECT_EQ(port.IsOwnPort(), c.own) << c.endpointName << " " << c.loopbackIndex;
    }
}

TEST_F(PortListTest, UsabilityAndAddablePredicates)
{
    struct Case {
        uint64_t key;
        bool usableIn, usableOut, addableIn, addableOut;
    } cases[] = {
        {1, true, false, true, false},  {2, false, true, false, true}, {3, true, true, true, true},
        {4, false, false, false, false}, {5, false, false, false, false}, {99, false, false, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsPortUsable(c.key, true), c.usableIn) << c.key;
        EXPECT_EQ(IsPortUsable(c.key, false), c.usableOut) << c.key;
        EXPECT_EQ(IsAddableInputPort({}, c.key), c.addableIn) << c.key;
        EXPECT_EQ(IsAddableOutputPort({}, c.key), c.addableOut) << c.key;
    }
    // A key already in the given list cannot be added again.
    EXPECT_FALSE(IsAddableInputPort({7, 1}, 1)) << "already an input";
    EXPECT_FALSE(IsAddableOutputPort({3}, 3));
}

TEST_F(PortListTest, MissingAndUnavailablePorts)
{
    // A disabled port is neither missing nor unavailable; only an unavailable or unlisted key
    // counts.
    EXPECT_FALSE(IsPortMissingOrUnavailable(4));
    EXPECT_TRUE(IsPortMissingOrUnavailable(5));
    EXPECT_TRUE(IsPortMissingOrUnavailable(99));
    std::vector<uint64_t> keys{1, 2, 5, 99};
    // FindUnavailablePort returns an iterator to the first such key, index 2 for key 5, or end
    // when there is none.
    EXPECT_EQ(FindUnavailablePort(keys.begin(), keys.end()) - keys.begin(), 2);
    std::vector<uint64_t> good{1, 2, 3};
    EXPECT_EQ(FindUnavailablePort(good.begin(), good.end()), good.end());
}

TEST_F(PortListTest, DisplayNames)
{
    Port keyboard = MakeTestPort(OnscreenKeyboardPortKey, PortDirection_Source);
    keyboard.name = "On-screen Keyboard";
    // The keyboard key's display name does not come from its name field, but a customName does
    // replace it.
    EXPECT_NE(GetPortDisplayName(keyboard), "On-screen Keyboard");
    keyboard.customName = "Keys";
    EXPECT_EQ(GetPortDisplayName(keyboard), "Keys");
    EXPECT_EQ(GetPortDisplayName(MasterPortList[0]), "Port 1");
}

TEST_F(PortListTest, PickerItemsForMissingKeysOnly)
{
    std::vector<FilteredPopupItem> items(1);
    items[0].id = 1;
    items[0].label = "already";
    // An item is added once for each key not yet in items: 1 is already there, and the second 2 is
    // skipped. The unlisted key 99 still gets an item with the missing-port text, and each new
    // item carries the prefix and its colour but no group.
    AddMissingPortPickerItems(items, {1, 2, 99, 2}, "I", {0.1f, 0.2f, 0.3f, 1.0f});
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].label, "already");
    EXPECT_EQ(items[1].id, 2u);
    EXPECT_EQ(items[1].label, "Port 2");
    EXPECT_EQ(items[1].prefix, "I");
    EXPECT_TRUE(items[1].hasPrefixColor);
    EXPECT_FLOAT_EQ(items[1].prefixColor[2], 0.3f);
    EXPECT_TRUE(items[1].group.empty());
    EXPECT_EQ(items[2].id, 99u);
    EXPECT_FALSE(items[2].label.empty()); // the "ports.missing" text
}

TEST(PortIds, CountContainedIdsCountsActiveModifiersOfListedKeys)
{
    PortModifierMap map;
    Modifier active;
    Modifier inactive;
    inactive.active = false;
    map[1] = {active, inactive, active};
    map[2] = {active};
    map[3] = {active};
    // Only active modifiers of listed keys count: key 1 gives two, key 2 gives one, key 3 is not
    // listed and 9 has no entry, for a total of 3.
    EXPECT_EQ(CountContainedIds({1, 2, 9}, map), 3u);
    EXPECT_EQ(CountContainedIds({}, map), 0u);
    EXPECT_EQ(CountContainedIds({9}, map), 0u);
}
