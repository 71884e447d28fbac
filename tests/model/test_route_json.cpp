/*
 * Tests reading and writing routes as JSON. The default route writes 16 keys, empty or null input
 * reads as defaults, and a full route survives a round trip compared by HashRoute. It covers
 * number coercion for enum and port-id fields, the exact nlohmann error texts for wrong types,
 * pair arrays for map fields, triggers, the all-or-nothing RoutesFromJson, and
 * RenameJsonKeyRecursive moving a legacy key at any depth.
 */
#include <gtest/gtest.h>

#include "model/route_json.h"
#include "model/routes_document.h"
#include "support/json_error.h"

namespace {

// Reads into a fresh Route, so absent keys keep the constructor's defaults, including a new
// uniqueId.
Route ReadRoute(const json& j)
{
    Route route;
    from_json(j, route);
    return route;
}

} // namespace

TEST(RouteJson, DefaultRouteWritesSixteenSortedKeysAndReadsBackEqual)
{
    Route route;
    json j = route;
    std::vector<std::string> keys;
    // nlohmann::json keeps object keys sorted by default, so this order is also the written order.
    for (auto it = j.begin(); it != j.end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"clockInputPortId", "enabled", "inputModifiers", "inputs", "modifiers",
                                              "modifiersActive", "mutedInputs", "mutedOutputs", "name",
                                              "outputModifiers", "outputVoiceIndices", "outputs", "processors",
                                              "triggers", "uniqueId", "voiceSplitting"}));
    // "No clock port" is written as the unsigned all-ones value.
    EXPECT_EQ(j["clockInputPortId"].get<uint64_t>(), ~uint64_t{0});
    EXPECT_TRUE(j["clockInputPortId"].is_number_unsigned());

    Route back = ReadRoute(j);
    EXPECT_EQ(HashRoute(back), HashRoute(route));
}

TEST(RouteJson, EmptyObjectAndNullReadAsDefaults)
{
    // Null reads the same as an empty object.
    for (const json& j : {json::object(), json(nullptr)}) {
        Route route = ReadRoute(j);
        EXPECT_TRUE(route.enabled);
        EXPECT_TRUE(route.modifiersActive);
        EXPECT_EQ(route.name, "My Route");
        EXPECT_EQ(route.clockInputPortId, kNoPort);
        EXPECT_TRUE(route.inputs.empty());
        EXPECT_TRUE(route.modifiers.empty());
        EXPECT_NE(route.uniqueId, 0u);
    }
    // Each read draws a new uniqueId, so two reads of the same text differ.
    EXPECT_NE(ReadRoute(json::object()).uniqueId, ReadRoute(json::object()).uniqueId);
}

TEST(RouteJson, FullRouteRoundTrips)
{
    Route route;
    route.enabled = false;
    route.voiceSplitting = VoiceSplittingMode::TopDown;
    // Non-ASCII text must survive dump and parse unchanged.
    route.name = "Bässe ✓";
    route.clockInputPortId = 77;
    route.inputs = {1, 2};
    route.outputs = {3};
    route.mutedOutputs = {3};
    route.triggers.push_back({});
    route.triggers.back().message = TriggerMessage::ProgramChange;
    route.triggers.back().program = 9;
    route.outputVoiceIndices = {{3, 1}, {4, 2}};
    route.processors.emplace_back();
    route.processors.back().sourcePortId = 1;
    route.modifiers.emplace_back();
    route.modifiers.back().transpose = -12;
    route.inputModifiers[1].emplace_back();
    // An empty output chain for port 3 is part of the route that must hash equal after reading.
    route.outputModifiers[3] = {};

    Route back = ReadRoute(json::parse(json(route).dump()));
    EXPECT_EQ(HashRoute(back), HashRoute(route));
    EXPECT_EQ(back.name, route.name);
}

TEST(RouteJson, NumberKinds)
{
    // Booleans count as numbers (true gives 1, BottomUp) and floats truncate (2.9 gives TopDown).
    EXPECT_EQ(ReadRoute({{"voiceSplitting", true}}).voiceSplitting, VoiceSplittingMode::BottomUp);
    EXPECT_EQ(ReadRoute({{"voiceSplitting", 2.9}}).voiceSplitting, VoiceSplittingMode::TopDown);
    // An integer outside the named modes is kept as the raw value 7, not clamped.
    EXPECT_EQ(static_cast<int>(ReadRoute({{"voiceSplitting", 7}}).voiceSplitting), 7);
    // -1 and the unsigned maximum both read as kNoPort, and 12.7 truncates to 12.
    EXPECT_EQ(ReadRoute({{"clockInputPortId", -1}}).clockInputPortId, kNoPort);
    EXPECT_EQ(ReadRoute({{"clockInputPortId", 18446744073709551615ull}}).clockInputPortId, kNoPort);
    EXPECT_EQ(ReadRoute({{"clockInputPortId", 12.7}}).clockInputPortId, 12u);
    // Far outside the range: saturates instead of a bare cast.
    EXPECT_EQ(ReadRoute({{"clockInputPortId", 1e300}}).clockInputPortId, ~uint64_t{0});
    // -1e300 ends at Off instead of wrapping.
    EXPECT_EQ(ReadRoute({{"voiceSplitting", -1e300}}).voiceSplitting, VoiceSplittingMode::Off);
}

// A top-level non-object fails inside value(), error 306. Fields of the wrong type give 302. A
// pair shorter than two entries fails with 401 on the missing index, so pairs are read by
// position.
TEST(RouteJson, TypeErrors)
{
    struct Case {
        json value;
        std::string error;
    };
    const Case cases[] = {
        {json::array(), "306 cannot use value() with array"},
        {json(5), "306 cannot use value() with number"},
        {{{"enabled", 1}}, "302 type must be boolean, but is number"},
        {{{"name", 3}}, "302 type must be string, but is number"},
        {{{"voiceSplitting", "1"}}, "302 type must be number, but is string"},
        {{{"clockInputPortId", true}}, "302 type must be number, but is boolean"},
        {{{"inputs", 4}}, "302 type must be array, but is number"},
        {{{"outputVoiceIndices", json::object()}}, "302 type must be array, but is object"},
        {{{"outputVoiceIndices", {json::array()}}}, "401 array index 0 is out of range"},
        {{{"inputModifiers", {{5}}}}, "401 array index 1 is out of range"},
        {{{"inputModifiers", {5}}}, "302 type must be array, but is number"},
        {{{"triggers", {{{"when", true}}}}}, "302 type must be number, but is boolean"},
        {{{"processors", {{{"kind", 5}}}}}, "302 type must be string, but is number"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(JsonErrorOf([&] { ReadRoute(c.value); }), c.error) << c.value.dump();
}

TEST(RouteJson, PairFormsKeepTheFirstPair)
{
    // In a list of pairs, a repeated key keeps the first pair (7 maps to 2). A port given an empty
    // chain is still present.
    Route route = ReadRoute({{"outputVoiceIndices", {{7, 2}, {7, 3}}}, {"inputModifiers", {{5, json::array()}}}});
    ASSERT_EQ(route.outputVoiceIndices.size(), 1u);
    EXPECT_EQ(route.outputVoiceIndices.at(7), 2);
    ASSERT_EQ(route.inputModifiers.count(5), 1u);
    EXPECT_TRUE(route.inputModifiers.at(5).empty());

    // Extra elements of a pair are ignored.
    route = ReadRoute({{"outputVoiceIndices", {{8, 1, "extra"}}}});
    EXPECT_EQ(route.outputVoiceIndices.at(8), 1);
}

TEST(RouteJson, Triggers)
{
    // A note of 300 reads as 44 (300 - 256). Both an empty object and null give a default trigger,
    // whose outputPortId is kNoPort.
    Route route = ReadRoute({{"triggers", {{{"note", 300}}, json::object(), nullptr}}});
    ASSERT_EQ(route.triggers.size(), 3u);
    EXPECT_EQ(route.triggers[0].note, 44);
    EXPECT_EQ(route.triggers[1], RouteTrigger{});
    EXPECT_EQ(route.triggers[2], RouteTrigger{});
    EXPECT_EQ(route.triggers[1].outputPortId, kNoPort);

    // Triggers are written with sorted keys, and the message and when fields are written as
    // numbers.
    json written = RouteTrigger{};
    EXPECT_EQ(written.dump(),
              R"({"controller":1,"message":0,"note":60,"outputPortId":18446744073709551615,"program":0,"value":127,"velocity":100,"when":0})");
}

// When an element fails, the exception leaves the list at its two routes. A successful read
// replaces the whole list, and a non-array throws a type error.
TEST(RouteJson, RouteArrayReplacesTheListOnlyWhenWhole)
{
    std::vector<Route> routes(2);
    EXPECT_THROW(RoutesFromJson(json::array({json::object(), {{"enabled", "yes"}}}), routes), json::exception);
    EXPECT_EQ(routes.size(), 2u);
    RoutesFromJson(json::array({{{"uniqueId", 42}}}), routes);
    ASSERT_EQ(routes.size(), 1u);
    EXPECT_EQ(routes[0].uniqueId, 42u);
    EXPECT_EQ(JsonErrorOf([&] { RoutesFromJson(json::object(), routes); }), "302 type must be array, but is object");
}

TEST(RouteJson, RenameJsonKeyRecursive)
{
    // The old key's value moves to the new key.
    json a = {{"divisiScheme", 2}};
    RenameJsonKeyRecursive(a, "divisiScheme", "voiceSplitting");
    EXPECT_EQ(a, json({{"voiceSplitting", 2}}));

    // When the new key already exists, its value is kept and the old key is dropped.
    json b = {{"divisiScheme", 1}, {"voiceSplitting", 0}};
    RenameJsonKeyRecursive(b, "divisiScheme", "voiceSplitting");
    EXPECT_EQ(b, json({{"voiceSplitting", 0}}));

    // Objects inside arrays are renamed too.
    json c = {{"a", json::array({{{"divisiScheme", 1}}})}};
    RenameJsonKeyRecursive(c, "divisiScheme", "voiceSplitting");
    EXPECT_EQ(c, json({{"a", json::array({{{"voiceSplitting", 1}}})}}));

    // A legacy boolean becomes voice splitting 1.
    json d = {{"routes", json::array({{{"divisiScheme", true}}})}};
    RenameJsonKeyRecursive(d, "divisiScheme", "voiceSplitting");
    EXPECT_EQ(ReadRoute(d["routes"][0]).voiceSplitting, VoiceSplittingMode::BottomUp);

    // Nested old keys inside the moved value are renamed too.
    json e = {{"divisiScheme", {{"divisiScheme", 1}}}};
    RenameJsonKeyRecursive(e, "divisiScheme", "voiceSplitting");
    EXPECT_EQ(e, json({{"voiceSplitting", {{"voiceSplitting", 1}}}}));
}

TEST(RouteJson, DeepNestingDoesNotExhaustTheStack)
{
    // 200000 nested arrays: the rename walk must get through this depth without overflowing the
    // stack.
    std::string text(200000, '[');
    text += std::string(200000, ']');
    json deep = json::parse(text);
    RenameJsonKeyRecursive(deep, "divisiScheme", "voiceSplitting");
    SUCCEED();
}
