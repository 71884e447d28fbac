/*
 * Tests the editor UI record: its conversion to and from JSON, the process-wide instance reached
 * through GetEditorState and GetRouteUiState, and the editor.json file that SaveEditorFile writes
 * under DataDir(). Every read starts from a default EditorState through the local Read helper, so
 * keys absent from the JSON keep their default values. Tests that touch the global record reset it
 * to a default record both before and after, because that record outlives each test and would
 * otherwise leak into the next one. Read failures are compared as the json library's error texts
 * through JsonErrorOf.
 */
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/editor_state.h"
#include "support/json_error.h"
#include "support/temp_home.h"

namespace {

// Reads j over a default record; the second argument of EditorStateFromJson is the record whose
// values fill any key the JSON lacks.
EditorState Read(const json& j)
{
    return EditorStateFromJson(j, EditorState{});
}

} // namespace

TEST(EditorState, DefaultsWriteFortyKeysAndReadBackEqual)
{
    json j = EditorStateToJson(EditorState{});
    // The default record writes exactly 40 top-level keys, so adding or removing a field must also
    // change this count and the one in FileLayoutSortedKeysAndIdPairs.
    EXPECT_EQ(j.size(), 40u);
    // Both keyboard route ids default to the top of the uint64 range, all ones and one below it,
    // so they must be written as unsigned numbers to read back without loss.
    EXPECT_EQ(j["onscreenKeyboardPlaybackUniqueId"].get<uint64_t>(), ~uint64_t{0});
    EXPECT_EQ(j["onscreenKeyboardVisualizationRouteUniqueId"].get<uint64_t>(), ~uint64_t{0} - 1);
    // These check the JSON number kind as well as the value: the root is written unsigned, and the
    // transpose as an integer.
    EXPECT_TRUE(j["globalScaleRoot"].is_number_unsigned());
    EXPECT_TRUE(j["onscreenKeyboardTranspose"].is_number_integer());
    EXPECT_EQ(j["recentRoutePresets"], json::array());
    EXPECT_EQ(j["routeStates"], json::array());
    // Dumping to text and parsing again proves the record survives real serialization, not just an
    // in-memory json value.
    EXPECT_EQ(Read(json::parse(j.dump())), EditorState{});
}

TEST(EditorState, FullRecordRoundTrips)
{
    EditorState state;
    state.vstVisible = true;
    state.globalScaleType = 200;
    state.onscreenKeyboardTranspose = -24;
    // This value is above the largest int64, so it checks that ids keep all 64 unsigned bits.
    state.visualizerRouteUniqueId = 12345678901234567890ull;
    // The non-ASCII name checks that UTF-8 text survives the round trip.
    state.recentRoutePresets = {"Live", "Bässe"};
    // routeStates is keyed by route id, and operator[] creates the entry, here at the largest id,
    // next to a second route at 3.
    RouteEditorUiState& route = state.routeStates[~uint64_t{0}];
    route.configurationVisible = true;
    route.inputModifierEditors[7] = {true, true};
    route.processorEditors[9].editorVisible = true;
    state.routeStates[3].modifierPreviewVisible = true;

    json j;
    EditorStateToJson(j, state);
    EXPECT_EQ(Read(json::parse(j.dump())), state);
}

TEST(EditorState, NullReadsAsDefaultsAndMissingKeysKeepThem)
{
    // A null document reads as an all-default record rather than throwing.
    EXPECT_EQ(Read(nullptr), EditorState{});
    // Only keyboardVisible is given, so portsVisible keeps its default, which is true.
    EditorState partial = Read({{"keyboardVisible", false}});
    EXPECT_FALSE(partial.keyboardVisible);
    EXPECT_TRUE(partial.portsVisible);

    EditorState defaults;
    defaults.portsVisible = false;
    // The fallback record, not EditorState{}, supplies missing keys: with portsVisible false in
    // the fallback, an empty object reads back false.
    EXPECT_FALSE(EditorStateFromJson(json::object(), defaults).portsVisible);
}

// The stored root is reduced modulo 12: 14 reads as 2, and 255 reads as 3 because 255 = 21 × 12 +
// 3.
TEST(EditorState, GlobalScaleRootIsReadAsAPitchClass)
{
    // A larger root would shift the global scale keyboard past note 127.
    for (auto [stored, read] : {std::pair{0, 0}, {11, 11}, {12, 0}, {14, 2}, {255, 3}})
        EXPECT_EQ(Read({{"globalScaleRoot", stored}}).globalScaleRoot, read) << stored;
}

TEST(EditorState, ReadErrors)
{
    struct Case {
        json value;
        std::string error;
    };
    // A route entry must be a two-element [id, value] array: {5} has no second element (401), and
    // {5, 1} has a non-object value (306). Nested editor maps are read with the same type checks.
    const Case cases[] = {
        {json::array(), "306 cannot use value() with array"},
        {json("x"), "306 cannot use value() with string"},
        {{{"routingVisible", "yes"}}, "302 type must be boolean, but is string"},
        {{{"recentRoutePresets", {1}}}, "302 type must be string, but is number"},
        {{{"recentRoutePresets", "Live"}}, "302 type must be array, but is string"},
        {{{"routeStates", {{5}}}}, "401 array index 1 is out of range"},
        {{{"routeStates", {{5, 1}}}}, "306 cannot use value() with number"},
        {{{"routeStates", {{5, {{"inputModifierEditors", {{1, {{"editorVisible", 0}}}}}}}}}},
         "302 type must be boolean, but is number"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(JsonErrorOf([&] { Read(c.value); }), c.error) << c.value.dump();
}

// When an id occurs twice, the first pair wins, so the later empty object for 5 does not reset
// editorVisible. A null value reads as a default route state.
TEST(EditorState, MapsKeepTheFirstPair)
{
    EditorState state = Read({{"routeStates", {{5, {{"editorVisible", true}}}, {5, json::object()}, {6, nullptr}}}});
    ASSERT_EQ(state.routeStates.size(), 2u);
    EXPECT_TRUE(state.routeStates.at(5).editorVisible);
    EXPECT_EQ(state.routeStates.at(6), RouteEditorUiState{});
}

TEST(EditorState, GetRouteUiStateMakesEntries)
{
    GetEditorState() = EditorState{};
    GetRouteUiState(42).editorVisible = true;
    EXPECT_TRUE(GetRouteUiState(42).editorVisible);
    // Looking up an unknown id creates a default entry, so after asking for 43 the map holds two
    // entries.
    EXPECT_FALSE(GetRouteUiState(43).editorVisible);
    EXPECT_EQ(GetEditorState().routeStates.size(), 2u);
    GetEditorState() = EditorState{};
}

class EditorFileTest : public TempHome {};

TEST_F(EditorFileTest, SaveEditorFileWritesTheRecord)
{
    GetEditorState() = EditorState{};
    GetEditorState().recentRoutePresets = {"Live"};
    ASSERT_TRUE(SaveEditorFile());
    std::string text = ReadFile(DataDir() / "editor.json");
    // The file is indented by two and starts with aboutVisible, the alphabetically first key; 22
    // characters reach into its false value.
    EXPECT_EQ(text.substr(0, 22), "{\n  \"aboutVisible\": fa");
    EXPECT_EQ(text.back(), '}');
    EXPECT_EQ(Read(json::parse(text)), GetEditorState());
    GetEditorState() = EditorState{};
}

TEST_F(EditorFileTest, FileLayoutSortedKeysAndIdPairs)
{
    GetEditorState() = EditorState{};
    // The route at the largest id holds an output modifier editor keyed one below it, so both
    // levels of nested id maps are checked against exact unsigned numbers.
    RouteEditorUiState& route = GetRouteUiState(~uint64_t{0});
    route.outputModifierEditors[~uint64_t{0} - 1] = {true, false};
    // The byte 0xFF never occurs in valid UTF-8, yet saving must still succeed.
    GetEditorState().recentRoutePresets = {"Bad \xFF name"};
    ASSERT_TRUE(SaveEditorFile()) << "a name that is not UTF-8 is written replaced, never thrown";
    std::string text = ReadFile(DataDir() / "editor.json");
    json file = json::parse(text);

    // Keys in alphabetical order, each on its own line indented by 2.
    std::vector<std::string> keys;
    // Lines that start with exactly two spaces and a quote are the top-level keys; deeper keys
    // have a space in that position and are skipped. at + 4 is the first character of the key
    // name.
    for (size_t at = text.find("\n  \""); at != std::string::npos; at = text.find("\n  \"", at + 1))
        keys.push_back(text.substr(at + 4, text.find('"', at + 4) - at - 4));
    ASSERT_EQ(keys.size(), 40u);
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));

    // Maps keyed by id are arrays of [id, value] pairs, ids as unsigned numbers.
    const json expected = json::parse(R"([[18446744073709551615, {
        "configurationVisible": false, "editorVisible": false, "inputModifierEditors": [],
        "modifierPreviewVisible": false,
        "outputModifierEditors": [[18446744073709551614, {"editorVisible": true, "modifierPreviewVisible": false}]],
        "processorEditors": []}]])");
    EXPECT_EQ(file["routeStates"], expected);
    // The invalid byte comes back as the three bytes of the UTF-8 replacement character.
    EXPECT_EQ(file["recentRoutePresets"][0], "Bad \xEF\xBF\xBD name");
    // Reading the parsed file restores the nested id maps exactly.
    EXPECT_EQ(Read(file).routeStates, GetEditorState().routeStates);
    GetEditorState() = EditorState{};
}
