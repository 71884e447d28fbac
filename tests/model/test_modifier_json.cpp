/*
 * Tests the JSON reading and writing of Modifier records: the keys a default modifier writes, how
 * each field accepts different value kinds, the errors malformed values raise, and
 * MigrateLegacyCurvePoints, which rewrites a legacy calibrationPoints array into curvePoints.
 * ReadModifier starts each read from a default Modifier, so an empty object or null yields
 * defaults. Reading a whole list is also checked to leave the target list's size unchanged when
 * one element throws. Errors are compared as the json library's texts through JsonErrorOf.
 */
#include <gtest/gtest.h>

#include "model/modifier_json.h"
#include "model/routes_document.h"
#include "support/json_error.h"

namespace {

Modifier ReadModifier(const json& j)
{
    Modifier m;
    from_json(j, m);
    return m;
}

} // namespace

TEST(ModifierJson, DefaultModifierWritesTwentySevenSortedKeysAndReadsBackEqual)
{
    Modifier m;
    // The conversion uses the Modifier to_json, and the default json object keeps keys sorted,
    // which the expected list relies on.
    json j = m;
    std::vector<std::string> keys;
    for (auto it = j.begin(); it != j.end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{
                        "active", "calibrationInterpolation", "channelMask", "channelOut", "curveFlip", "curveInvert",
                        "curvePoints", "curveShape", "curveStrength", "curveType", "curveWidth", "keyMask",
                        "luaScript", "maxInputVelocity", "maxOutputVelocity", "minInputVelocity",
                        "minOutputVelocity", "number", "profileId", "scaleRoot", "scaleSnappingMode", "scaleType",
                        "scaleUsesGlobal", "strength", "transpose", "type", "uniqueId"}));
    // Doubles keep a decimal point even when whole, so strength 1 is written as 1.0.
    EXPECT_EQ(j["strength"].dump(), "1.0");
    EXPECT_EQ(j["curveStrength"].dump(), "0.0");
    EXPECT_EQ(j["curveWidth"].dump(), "0.3");
    EXPECT_EQ(j["curveShape"].dump(), "2.0");
    // keyMask is an object with both 64-bit mask words all ones, min 21 and max 108.
    EXPECT_EQ(j["keyMask"].dump(), R"({"m0":18446744073709551615,"m1":18446744073709551615,"max":108,"min":21})");

    // parse(dump()) forces a text round trip, so every value must survive being printed and
    // parsed.
    Modifier back = ReadModifier(json::parse(j.dump()));
    EXPECT_EQ(HashModifier(back), HashModifier(m));
    EXPECT_EQ(back.number, m.number);
}

TEST(ModifierJson, EmptyObjectAndNullReadAsDefaults)
{
    for (const json& j : {json::object(), json(nullptr)}) {
        Modifier m = ReadModifier(j);
        EXPECT_EQ(m.type, ModifierType::VelocityCurve);
        EXPECT_EQ(m.curveType, CurveType::CompressExpand);
        EXPECT_EQ(m.luaScript, DefaultLuaScript);
        EXPECT_EQ(m.keyMask, KeyMask{});
    }
}

TEST(ModifierJson, TypeLookups)
{
    // type accepts a float or an unsigned number, but an out-of-range number or a non-number falls
    // back to VelocityCurve instead of throwing.
    EXPECT_EQ(ReadModifier({{"type", 3.0}}).type, ModifierType::Scale);
    EXPECT_EQ(ReadModifier({{"type", 3u}}).type, ModifierType::Scale);
    for (const json& v : {json(9), json("3"), json(true), json(nullptr)})
        EXPECT_EQ(ReadModifier({{"type", v}}).type, ModifierType::VelocityCurve) << v.dump();
    // An unknown curveType, 11 or a string, reads as Power rather than the default CompressExpand,
    // while 9 reads as Bell.
    EXPECT_EQ(ReadModifier({{"curveType", 11}}).curveType, CurveType::Power);
    EXPECT_EQ(ReadModifier({{"curveType", "bell"}}).curveType, CurveType::Power);
    EXPECT_EQ(ReadModifier({{"curveType", 9}}).curveType, CurveType::Bell);
}

TEST(ModifierJson, NumberKinds)
{
    // Integers wrap to the field's width: transpose 200 reads as -56 (200 - 256), channelMask
    // 65537 as 1 (65537 - 65536), and true reads as number 1.
    Modifier m = ReadModifier({{"transpose", 200}, {"channelMask", 65537}, {"number", true}});
    EXPECT_EQ(m.transpose, -56);
    EXPECT_EQ(m.channelMask, 1);
    EXPECT_EQ(m.number, 1u);
    // The wrapped value is also what is written back.
    EXPECT_EQ(json(m)["transpose"].dump(), "-56");
    // Doubles are truncated toward zero, so -3.9 reads as -3.
    EXPECT_EQ(ReadModifier({{"transpose", -3.9}}).transpose, -3);
    EXPECT_EQ(ReadModifier({{"strength", 1}}).strength, 1.0);
    // -1 reads as the largest uint64.
    EXPECT_EQ(ReadModifier({{"profileId", -1}}).profileId, ~uint64_t{0});
    // The enum is kept as read, even outside its named values.
    EXPECT_EQ(ReadModifier({{"calibrationInterpolation", 9}}).calibrationInterpolation,
              static_cast<CurveInterpolation>(9));
}

TEST(ModifierJson, TypeErrors)
{
    struct Case {
        json value;
        std::string error;
    };
    // Unlike type, wrongly typed values for these fields throw. A non-object curve point or
    // keyMask fails in value(), and a null curvePoints is rejected rather than read as empty.
    const Case cases[] = {
        {{{"strength", true}}, "302 type must be number, but is boolean"},
        {{{"active", 1}}, "302 type must be boolean, but is number"},
        {{{"curvePoints", {5}}}, "306 cannot use value() with number"},
        {{{"curvePoints", nullptr}}, "302 type must be array, but is null"},
        {{{"keyMask", 5}}, "306 cannot use value() with number"},
        {{{"profileId", false}}, "302 type must be number, but is boolean"},
        {{{"calibrationInterpolation", true}}, "302 type must be number, but is boolean"},
        {{{"luaScript", json::array()}}, "302 type must be string, but is array"},
        {json::array(), "306 cannot use value() with array"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(JsonErrorOf([&] { ReadModifier(c.value); }), c.error) << c.value.dump();

    std::vector<Modifier> list(3);
    EXPECT_EQ(JsonErrorOf([&] { from_json(json::object(), list); }), "302 type must be array, but is object");
    // The second element's active 0 throws, and the list keeps its original three entries.
    EXPECT_THROW(from_json(json::array({json::object(), {{"active", 0}}}), list), json::exception);
    EXPECT_EQ(list.size(), 3u);
}

TEST(ModifierJson, CurvePoints)
{
    // A point with no out reads 0, and null reads as {0, 0}. in 300 wraps to 44 (300 - 256), and
    // out 5.5 is truncated to 5.
    Modifier m = ReadModifier({{"curvePoints", {{{"in", 10}}, nullptr, {{"in", 300}, {"out", 5.5}}}}});
    ASSERT_EQ(m.curvePoints.size(), 3u);
    EXPECT_EQ(m.curvePoints[0], (CurvePoint{10, 0}));
    EXPECT_EQ(m.curvePoints[1], (CurvePoint{0, 0}));
    EXPECT_EQ(m.curvePoints[2], (CurvePoint{44, 5}));
}

TEST(ModifierJson, MigrateLegacyCurvePoints)
{
    // Eight legacy points whose in and out equal their index make the kept points easy to trace.
    json points = json::array();
    for (int i = 0; i < 8; ++i)
        points.push_back({{"in", i}, {"out", i}});
    auto migrate = [](json j) {
        MigrateLegacyCurvePoints(j);
        return j;
    };
    // With curveType 3, the eight points shrink to five, indices 0, 2, 4, 5 and 7, and
    // calibrationPoints is removed. curveType 5 keeps three (0, 3 and 7), and curveType 4 or no
    // curveType keeps all eight.
    json standard = migrate({{"curveType", 3}, {"calibrationPoints", points}});
    EXPECT_EQ(standard, json({{"curveType", 3},
                              {"curvePoints", json::array({points[0], points[2], points[4], points[5], points[7]})}}));
    json simple = migrate({{"curveType", 5}, {"calibrationPoints", points}});
    EXPECT_EQ(simple["curvePoints"], json::array({points[0], points[3], points[7]}));
    EXPECT_EQ(migrate({{"curveType", 4}, {"calibrationPoints", points}})["curvePoints"], points);
    EXPECT_EQ(migrate({{"calibrationPoints", points}})["curvePoints"], points);

    // A legacy list that already has five points is kept as is under curveType 3.
    json five = json::array({points[0], points[1], points[2], points[3], points[4]});
    EXPECT_EQ(migrate({{"curveType", 3}, {"calibrationPoints", five}})["curvePoints"], five);

    // An existing curvePoints wins, and calibrationPoints is just dropped.
    json both = migrate({{"calibrationPoints", points}, {"curvePoints", five}});
    EXPECT_EQ(both, json({{"curvePoints", five}}));

    // Deep inside a routes document.
    json nested = migrate({{"routes", {{{"modifiers", {{{"curveType", 5}, {"calibrationPoints", points}}}}}}}});
    EXPECT_EQ(nested["routes"][0]["modifiers"][0]["curvePoints"].size(), 3u);

    // A null calibrationPoints moves to curvePoints as null, which the reader then rejects.
    json nullPoints = migrate({{"calibrationPoints", nullptr}});
    EXPECT_EQ(nullPoints, json({{"curvePoints", nullptr}}));
    EXPECT_EQ(JsonErrorOf([&] { ReadModifier(nullPoints); }), "302 type must be array, but is null");
}
