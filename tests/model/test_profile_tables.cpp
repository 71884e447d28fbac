/*
 * Tests velocity and aftertouch profile tables: validation of the JSON table with messages that
 * give the failing index, profile ids built from category and name, category translation keys and
 * labels, the tables shipped as resources, and lookup by id. ParseVelocityProfileTable throws
 * runtime_error on invalid tables. LoadBundledProfileTable takes raw resource bytes, parses them
 * and validates the result. LookupById assigns the global VelocityProfiles and AftertouchProfiles
 * tables and clears them at the end.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>
#include <stdexcept>

#include "core/localisation.h"
#include "core/resources.h"
#include "model/profile_tables.h"
#include "support/english_texts.h"

namespace {

// Returns the runtime_error message, or "" when the table passes; any other exception type
// propagates.
std::string ParseError(const std::string& text)
{
    try {
        ParseVelocityProfileTable(nlohmann::json::parse(text));
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

std::vector<VelocityProfile> Load(const std::string& text)
{
    // The text's bytes are viewed as a uint8_t span, the same form resource bytes take.
    return LoadBundledProfileTable(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

constexpr const char* kTwoPoints = R"("points":[{"in":0,"out":0},{"in":127,"out":127}])";

// Name and category are pasted in without escaping, so the tests pass only plain text.
std::string Profile(const std::string& category, const std::string& name, const std::string& points = kTwoPoints)
{
    return R"({"name":")" + name + R"(","category":")" + category + R"(",)" + points + "}";
}

// Messages cover, in turn: the table not being an array; an entry lacking string name and category
// or array points; an empty name or category; a repeated name and category pair, reported at the
// second entry; fewer than two points; non-integer in or out values (64.0, "1", an array); and
// values outside 0..127. 18446744073709551615 is an integer, so it gets the range message, not the
// type message.
TEST(ProfileTables, EveryValidationFailureNamesTheProfile)
{
    struct Case {
        std::string table;
        std::string error;
    } cases[] = {
        {"{}", "The profile table must be an array."},
        {"[" + Profile("A", "B") + ",1]", "Profile at index 1 must include string name, category, and an array of points."},
        {R"([{"name":"A","category":"B","points":{}}])", "Profile at index 0 must include string name, category, and an array of points."},
        {R"([{"name":"A","points":[]}])", "Profile at index 0 must include string name, category, and an array of points."},
        {"[" + Profile("", "B") + "]", "Profile at index 0 must have non-empty name and category."},
        {"[" + Profile("Hand", "Soft") + "," + Profile("Hand", "Soft") + "]", "Profile at index 1 has a duplicate name and category."},
        {"[" + Profile("A", "B", R"("points":[{"in":0,"out":0}])") + "]", "Profile at index 0 must contain at least two points."},
        {"[" + Profile("A", "B", R"("points":[{"in":0,"out":0},{"in":128,"out":1}])") + "]", "Profile at index 0 point values must be between 0 and 127."},
        {"[" + Profile("A", "B", R"("points":[{"in":0,"out":-1},{"in":12,"out":1}])") + "]", "Profile at index 0 point values must be between 0 and 127."},
        {"[" + Profile("A", "B", R"("points":[{"in":0,"out":0},{"in":64.0,"out":1}])") + "]", "Profile at index 0 points must contain integer in and out values."},
        {"[" + Profile("A", "B", R"("points":[{"in":0,"out":0},{"in":"1","out":1}])") + "]", "Profile at index 0 points must contain integer in and out values."},
        {"[" + Profile("A", "B", R"("points":[{"in":0,"out":0},[1,2]])") + "]", "Profile at index 0 points must contain integer in and out values."},
        {"[" + Profile("A", "B", R"("points":[{"in":0,"out":0},{"in":18446744073709551615,"out":1}])") + "]", "Profile at index 0 point values must be between 0 and 127."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseError(c.table), c.error) << c.table;
}

// An empty array is a valid, empty table. Unknown members on profiles and points are ignored, and
// profiles keep their file order.
TEST(ProfileTables, ValidTablesKeepFileOrderAndIgnoreExtraMembers)
{
    EXPECT_TRUE(Load("[]").empty());
    auto profiles = Load("[" + Profile("Hand", "Soft") + "," +
                         R"({"name":"Soft","category":"Foot","note":"x","points":[{"in":0,"out":5,"x":1},{"in":127,"out":120}]}])");
    ASSERT_EQ(profiles.size(), 2u);
    EXPECT_EQ(profiles[0].category, "Hand");
    EXPECT_EQ(profiles[1].category, "Foot");
    EXPECT_NE(profiles[0].id, profiles[1].id);
    EXPECT_EQ(profiles[1].points, (std::vector<CurvePoint>{{0, 5}, {127, 120}}));
}

// The same category and name give the same id whatever the position or points, and that id equals
// VelocityProfileId(category, name).
TEST(ProfileTables, IdDependsOnCategoryAndNameOnly)
{
    auto a = Load("[" + Profile("Piano", "Light") + "," + Profile("Drums", "Heavy") + "]");
    auto b = Load("[" + Profile("Drums", "Heavy", R"("points":[{"in":0,"out":9},{"in":99,"out":127}])") + "," +
                  Profile("Piano", "Light") + "]");
    EXPECT_EQ(a[0].id, b[1].id);
    EXPECT_EQ(a[1].id, b[0].id);
    EXPECT_EQ(a[0].id, VelocityProfileId("Piano", "Light"));
    // The hash runs over the compact JSON text, escapes included.
    EXPECT_NE(VelocityProfileId("a\",\"b", "c"), VelocityProfileId("a", "b\",\"c"));
}

// The loader reads the velocity and the aftertouch table alike; its messages
// name neither, as the caller's "Could not load aftertouch profiles: " does.
TEST(ProfileTables, BadResourcesThrow)
{
    // Empty bytes throw runtime_error before parsing. Trailing text or truncated JSON throws
    // nlohmann's parse_error unwrapped.
    EXPECT_THROW(Load(""), std::runtime_error);
    try {
        Load("");
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "The bundled profile resource is unavailable.");
    }
    EXPECT_THROW(Load("[] x"), nlohmann::json::parse_error);
    EXPECT_THROW(Load("[ {"), nlohmann::json::parse_error);
}

// As the cases show, letters are lowercased and digits kept. Words get one underscore between
// them, however many spaces and symbols separate them. A leading space still gives an underscore,
// and trailing symbols are dropped.
TEST(ProfileTables, CategoryKeysAndLabels)
{
    struct Case {
        const char* category;
        const char* key;
    } cases[] = {
        {"Hand Drums", "modifier.profile_category.hand_drums"},
        {"Fast & Hard!", "modifier.profile_category.fast_hard"},
        {"Synth & Organ", "modifier.profile_category.synth_organ"},
        {"808s", "modifier.profile_category.808s"},
        {" Lead", "modifier.profile_category._lead"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VelocityProfileCategoryKey(c.category), c.key) << c.category;

    // A category with a translation shows it ("Piano" becomes "Klavier"); one without falls back
    // to the raw category text.
    LanguageScope german("de-DE");
    VelocityProfile piano{1, "Light Touch", "Piano", {}};
    VelocityProfile unknown{2, "X", "Hand Drums", {}};
    EXPECT_EQ(VelocityProfileCategoryLabel(piano), "Klavier");
    EXPECT_EQ(VelocityProfileCategoryLabel(unknown), "Hand Drums");
    EndTrFormatFrame();
}

// The shipped tables pass the parser and make sense to play with: a neutral
// linear profile first, curves that never fall, note-off velocity 0 kept.
TEST(ProfileTables, ShippedTablesLoadAndAreFitForPlaying)
{
    for (ResourceId id : {kResourceVelocityProfiles, kResourceAftertouchProfiles}) {
        // The resource bytes go straight to the same loader the tests above use.
        std::vector<VelocityProfile> table = LoadBundledProfileTable(LoadResource(id));
        ASSERT_GE(table.size(), 5u);
        EXPECT_EQ(table[0].name, "Linear");
        EXPECT_EQ(table[0].points, (std::vector<CurvePoint>{{0, 0}, {127, 127}}));
        std::set<std::string> categories;
        for (const VelocityProfile& profile : table) {
            categories.insert(profile.category);
            EXPECT_EQ(profile.points.front().in, 0) << profile.name;
            EXPECT_EQ(profile.points.front().out, 0) << profile.name;
            EXPECT_EQ(profile.points.back().in, 127) << profile.name;
            for (size_t i = 1; i < profile.points.size(); ++i) {
                EXPECT_GT(profile.points[i].in, profile.points[i - 1].in) << profile.name;
                EXPECT_GE(profile.points[i].out, profile.points[i - 1].out) << profile.name;
            }
        }
        EXPECT_GE(categories.size(), 3u);
    }
}

// FindProfileById searches only the table it is given and returns nullptr on a miss.
// FindProfilePoints searches both global tables, finding "General"/"Firm" in the aftertouch table,
// and returns an empty list on a miss.
TEST(ProfileTables, LookupById)
{
    VelocityProfiles = Load("[" + Profile("Piano", "Light", R"("points":[{"in":0,"out":0},{"in":127,"out":100}])") + "]");
    AftertouchProfiles = Load("[" + Profile("General", "Firm") + "]");
    uint64_t piano = VelocityProfileId("Piano", "Light");
    ASSERT_NE(FindProfileById(VelocityProfiles, piano), nullptr);
    EXPECT_EQ(FindProfileById(VelocityProfiles, piano)->name, "Light");
    EXPECT_EQ(FindProfileById(AftertouchProfiles, piano), nullptr);
    EXPECT_EQ(FindProfilePoints(piano).size(), 2u);
    EXPECT_EQ(FindProfilePoints(piano)[1].out, 100);
    EXPECT_EQ(FindProfilePoints(VelocityProfileId("General", "Firm")).size(), 2u);
    EXPECT_TRUE(FindProfilePoints(12345).empty());
    // The globals are cleared so later tests do not see these tables.
    VelocityProfiles.clear();
    AftertouchProfiles.clear();
}

} // namespace
