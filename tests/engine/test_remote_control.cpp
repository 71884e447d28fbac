/*
 * Tests for the remote-control configuration: its JSON round trip and file text, how missing keys,
 * nulls and wrong types are read, and clamping of program numbers into 0..127. They also cover the
 * starting values of the global atomics and the helpers that pick a free program number or add a
 * mapping. Every reading test calls from_json on an existing record, so it shows what reading does
 * to values already there.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/remote_control.h"

using nlohmann::json;

TEST(RemoteControl, RoundTripKeepsPortAndMappingsInOrder)
{
    RemoteControlConfig config;
    // A port id wider than 32 bits checks that the full 64-bit value comes back unchanged.
    config.inputPortId = 0x1234567890ABCDEFull;
    // Unordered numbers, an empty name and both range ends 0 and 127 check that order and edge
    // values survive.
    config.mappings = {{5, "Live set"}, {0, ""}, {127, "Ballad"}};
    json j = config;
    EXPECT_EQ(j["inputPortId"].get<uint64_t>(), 0x1234567890ABCDEFull);
    ASSERT_EQ(j["mappings"].size(), 3u);
    EXPECT_EQ(j["mappings"][2]["presetName"], "Ballad");
    EXPECT_EQ(j.get<RemoteControlConfig>(), config);

    // The file text: sorted keys, two-space indentation.
    std::string text = json(RemoteControlConfig{}).dump(2);
    // The default record writes the all-ones port id and an empty list, with keys in sorted order.
    EXPECT_EQ(text, "{\n  \"inputPortId\": 18446744073709551615,\n  \"mappings\": []\n}");
}

TEST(RemoteControl, MissingKeysAndNullsGiveDefaults)
{
    RemoteControlConfig config;
    config.inputPortId = 7;
    config.mappings = {{1, "x"}};
    from_json(json(nullptr), config);
    EXPECT_EQ(config.inputPortId, 7u) << "null leaves the record as it is";

    // Unlike null, an empty object resets every field, replacing the 7 and the one mapping with
    // the defaults.
    from_json(json::object(), config);
    EXPECT_EQ(config.inputPortId, ~uint64_t{0});
    EXPECT_TRUE(config.mappings.empty());

    // Each mapping entry is read on its own: null gives {0, ""}, and a missing key leaves that
    // field at its default.
    from_json(json::parse(R"({"mappings": [null, {"programIndex": 9}, {"presetName": "p"}]})"), config);
    ASSERT_EQ(config.mappings.size(), 3u);
    EXPECT_EQ(config.mappings[0], (RemoteControlMapping{0, ""}));
    EXPECT_EQ(config.mappings[1], (RemoteControlMapping{9, ""}));
    EXPECT_EQ(config.mappings[2], (RemoteControlMapping{0, "p"}));
}

TEST(RemoteControl, TypeErrorsCarryTheLibraryMessages)
{
    // Messages are matched by substring, so the library's prefix and exception id do not matter.
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {R"("text")", "cannot use value() with string"},
        {R"({"mappings": {}})", "type must be array, but is object"},
        {R"({"mappings": [3]})", "cannot use value() with number"},
        {R"({"mappings": [{"presetName": 4}]})", "type must be string, but is number"},
    };
    for (const Case& c : cases) {
        RemoteControlConfig config;
        try {
            from_json(json::parse(c.text), config);
            // Reached only when nothing is thrown.
            ADD_FAILURE() << c.text << " was accepted";
        } catch (const json::type_error& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        }
    }
}

TEST(RemoteControl, NumbersOfAnyKindAndClamping)
{
    RemoteControlConfig config;
    // Floating-point numbers are accepted: 42.0 reads as port 42, and 64.7 ends as 64 after
    // clamping, so the fraction is dropped rather than rounded.
    from_json(json::parse(R"({"inputPortId": 42.0, "mappings": [{"programIndex": 200}, {"programIndex": -5},
                               {"programIndex": 64.7}]})"),
              config);
    EXPECT_EQ(config.inputPortId, 42u);
    ASSERT_EQ(config.mappings.size(), 3u);
    EXPECT_EQ(config.mappings[0].programIndex, 200) << "nothing is clamped while reading";
    ClampRemoteControlPrograms(config);
    EXPECT_EQ(config.mappings[0].programIndex, 127);
    EXPECT_EQ(config.mappings[1].programIndex, 0);
    EXPECT_EQ(config.mappings[2].programIndex, 64);
}

TEST(RemoteControl, AtomicsStartEmpty)
{
    EXPECT_EQ(RemoteControlInputPortId.load(), ~uint64_t{0});
    // Both names refer to one object.
    EXPECT_EQ(&RemoteControlInputPort, &RemoteControlInputPortId);
    EXPECT_EQ(PendingRemoteProgram.load(), -1);
}

TEST(RemoteControlMappings, KnobUniquenessAndSmallestFreeNumber)
{
    std::vector<RemoteControlMapping> mappings = {{0, "a"}, {1, "b"}, {5, "c"}};
    // Asking for 1 collides with mapping 1, so the helper takes the smallest number the other
    // mappings leave free: 0 and 1 are used, so it takes 2.
    SetRemoteMappingProgram(mappings, 2, 1);
    EXPECT_EQ(mappings[2].programIndex, 2) << "1 is taken: the smallest number no other mapping uses";
    SetRemoteMappingProgram(mappings, 2, 200);
    EXPECT_EQ(mappings[2].programIndex, 127);
    SetRemoteMappingProgram(mappings, 0, -4);
    EXPECT_EQ(mappings[0].programIndex, 0) << "its own number is not taken";
    SetRemoteMappingProgram(mappings, 9, 3); // past the list: nothing
    // Used numbers are now 0, 1 and 127, so 2 is free. Passing index 1 leaves out that mapping's
    // own number, which makes 1 free.
    EXPECT_EQ(SmallestFreeRemoteProgram(mappings), 2);
    EXPECT_EQ(SmallestFreeRemoteProgram(mappings, 1), 1);

    std::vector<RemoteControlMapping> full;
    for (int32_t p = 0; p < 128; ++p)
        full.push_back({p, "x"});
    EXPECT_EQ(SmallestFreeRemoteProgram(full), -1);
    // Mapping 50 already holds 50, and once mapping 0's own number is set aside, 0 is the only
    // free number.
    SetRemoteMappingProgram(full, 0, 50);
    EXPECT_EQ(full[0].programIndex, 0) << "its own number is the one free";
    full.push_back({7, "y"}); // only a list past 128 can have every number taken by the others
    // Setting aside mapping 128 frees nothing, since 7 is also held by mapping 7. So 300 clamps to
    // 127 and stays there even though 127 is taken.
    SetRemoteMappingProgram(full, 128, 300);
    EXPECT_EQ(full[128].programIndex, 127) << "every number taken: the clamped value stays";
}

TEST(RemoteControlMappings, AFileGivesAtMost128)
{
    json list = json::array();
    for (int i = 0; i < 200; ++i)
        list.push_back({{"programIndex", i % 128}, {"presetName", "p" + std::to_string(i)}});
    // This string would throw if it were read, so passing shows reading stops at the cap.
    list.push_back("not a mapping"); // past the cut: never read
    RemoteControlConfig config;
    from_json(json{{"mappings", list}}, config);
    ASSERT_EQ(config.mappings.size(), kMaxRemoteControlMappings);
    // The last kept entry is index 127, so the cap is 128 entries.
    EXPECT_EQ(config.mappings.back().presetName, "p127");
}

TEST(RemoteControlMappings, AddNeedsRoomAndAPreset)
{
    RemoteControlConfig config;
    // With no preset names there is nothing to map, even though the list has room.
    EXPECT_FALSE(AddRemoteControlMapping(config, {}));
    config.mappings = {{0, "a"}, {2, "b"}};
    ASSERT_TRUE(AddRemoteControlMapping(config, {"First", "Second"}));
    // The first name is paired with the smallest free program, 1, which lies between the existing
    // 0 and 2.
    EXPECT_EQ(config.mappings.back(), (RemoteControlMapping{1, "First"}));
    config.mappings.assign(kMaxRemoteControlMappings, {5, "a"}); // full, though numbers repeat
    // The cap counts entries, not distinct numbers.
    EXPECT_FALSE(AddRemoteControlMapping(config, {"First"}));
}
