/*
 * Tests the preset library: which preset names are accepted, how preset files are listed by their
 * kind suffix, and how the metadata block (group, color, icon) is read and written. It also covers
 * the popup items built for preset lists and icons, and saving and loading route, modifier and
 * arpeggiator presets. Tests on the PresetLibraryTest fixture run under TempHome, so every file
 * they touch lives in the presets folder under DataDir(). Several tests call a List or Refresh
 * function first and then read its result from the shared state returned by GetPresetLibrary().
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>

#include "model/preset_library.h"
#include "model/preset_name.h"
#include "model/processor_json.h"
#include "model/theme_palette.h"
#include "support/english_texts.h"
#include "support/temp_home.h"

namespace {

// Stand-ins for the interface's glyphs: a distinct text per icon.
const PresetIconGlyphTable kGlyphs = [] {
    // The table holds only c_str() pointers, so the strings must outlive the lambda; static
    // storage keeps them alive for the whole run.
    static std::array<std::string, kPresetIconCount> texts;
    PresetIconGlyphTable glyphs{};
    for (size_t i = 0; i < kPresetIconCount; ++i) {
        texts[i] = "glyph " + std::to_string(i);
        // Entry i points at the text "glyph i", which differs for every icon, so an item's prefix
        // can be matched to exactly one icon index.
        glyphs[i] = texts[i].c_str();
    }
    return glyphs;
}();

// Presets land in DataDir()/presets, the folder the library code lists, scans and loads from in
// these tests.
class PresetLibraryTest : public TempHome {
protected:
    std::filesystem::path Presets() const { return DataDir() / "presets"; }
    void WritePreset(const std::string& file, const std::string& metadata)
    {
        // An empty argument writes "{}" with no metadata key at all; anything else is wrapped as
        // {"metadata":...}. For example, WritePreset("c.routes.json", "") leaves c with no
        // metadata, so it takes the default group.
        WriteFile(Presets() / file, metadata.empty() ? "{}" : R"({"metadata":)" + metadata + "}");
    }
};

// Returns a sorted copy, so checks do not depend on the order in which a listing returns names.
std::vector<std::string> Sorted(std::vector<std::string> names)
{
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

// IsSafePresetName accepts non-ASCII, spaces and dot names other than "." and "..". It rejects an
// empty name, any slash, control bytes (newline, tab, DEL, NUL) and a 128-byte name. Failure
// messages use PrintablePresetName so control bytes show up readably.
TEST(PresetName, SafeNames)
{
    for (const char* name : {"Live", "x.y", "Bässe", "a b", "...", ".hidden"})
        EXPECT_TRUE(IsSafePresetName(name)) << name;
    // Giving the length 5 keeps the embedded NUL in "nul\0x", which construction from a plain char
    // pointer would cut off at "nul".
    for (std::string name : {std::string(""), std::string("."), std::string(".."), std::string("a/b"),
                             std::string("/etc/passwd"), std::string("a/../../x"), std::string("x\n"),
                             std::string("tab\tname"), std::string("del\x7F"), std::string("nul\0x", 5),
                             std::string(128, 'a')})
        EXPECT_FALSE(IsSafePresetName(name)) << PrintablePresetName(name);
    // With 128 rejected above and 127 accepted here, the longest accepted name is 127 bytes.
    EXPECT_TRUE(IsSafePresetName(std::string(127, 'a')));
    // A control byte prints as \x followed by two uppercase hex digits, so a newline becomes \x0A.
    EXPECT_EQ(PrintablePresetName(std::string("a\nb")), "a\\x0Ab");
}

// Only regular files ending exactly in ".routes.json" with a non-empty stem are listed.
// ".routes.json" has an empty stem, "Z.ROUTES.json" differs in case and "folder.routes.json" is a
// directory. A stem may hold dots, as "x.y" does. The single-route, modifiers and arpeggiator
// listings each match only their own suffix.
TEST_F(PresetLibraryTest, ListingTakesOnlyItsKind)
{
    for (const char* file : {"a.routes.json", "x.y.routes.json", ".routes.json", "notes.txt", "x.json",
                             "y.route.json", "m.modifiers.json", "p.arpeggiator.json", "Z.ROUTES.json"})
        WriteFile(Presets() / file, "{}");
    std::filesystem::create_directories(Presets() / "folder.routes.json");

    // Seeding "stale" shows the listing clears the vector before filling it.
    std::vector<std::string> names{"stale"};
    ListRoutesPresetNames(names);
    EXPECT_EQ(Sorted(names), (std::vector<std::string>{"a", "x.y"}));

    // Unlike ListRoutesPresetNames, these listings store their result in the shared library rather
    // than in a parameter.
    ListRoutePresetNames();
    EXPECT_EQ(GetPresetLibrary().routePresetNames, (std::vector<std::string>{"y"}));
    ListModifiersPresetNames();
    EXPECT_EQ(GetPresetLibrary().modifiersPresetNames, (std::vector<std::string>{"m"}));
    ListArpeggiatorPresetNames();
    EXPECT_EQ(GetPresetLibrary().arpeggiatorPresetNames, (std::vector<std::string>{"p"}));
}

// With no presets folder yet, the listing comes back empty and leaves the folder created.
TEST_F(PresetLibraryTest, ListingCreatesTheFolder)
{
    std::vector<std::string> names{"stale"};
    ListRoutesPresetNames(names);
    EXPECT_TRUE(names.empty());
    EXPECT_TRUE(std::filesystem::is_directory(Presets()));
}

// Sorting compares the stored group text byte-wise, then the name. So e (group "") comes before c
// (no metadata, hence "Default"), which comes before the "Live" presets. Within "Live", uppercase
// "B" sorts before "a" and "b".
TEST_F(PresetLibraryTest, ScanSortsByGroupThenName)
{
    WritePreset("b.routes.json", R"({"group":"Live"})");
    WritePreset("a.routes.json", R"({"group":"Live"})");
    WritePreset("c.routes.json", "");
    WritePreset("e.routes.json", R"({"group":""})");
    WritePreset("B.routes.json", R"({"group":"Live"})");

    // The scan gets the names without suffix plus the suffix, and reads each file's metadata into
    // its entry.
    std::vector<PresetEntry> entries = ScanPresetFolder({"b", "a", "c", "e", "B"}, ".routes.json");
    std::vector<std::string> order;
    for (const PresetEntry& entry : entries)
        order.push_back(entry.name);
    EXPECT_EQ(order, (std::vector<std::string>{"e", "c", "B", "a", "b"}));

    // The default group, stored empty or as "Default", is shown by its translated name.
    EnglishTexts restored;
    LoadLocale("de-DE");
    // Items come in entry order, so items[0] is e and items[1] is c.
    std::vector<FilteredPopupItem> items = BuildPresetListItems(entries, kGlyphs);
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(items[0].group, "Standard");
    EXPECT_EQ(items[1].group, "Standard");
    // entries[1] is c, whose missing metadata gave it "Default". The German "Standard" appears
    // only on the item, not in the entry.
    EXPECT_EQ(entries[1].metadata.group, "Default") << "the stored value stays";
    EXPECT_EQ(items[2].group, "Live");
    EXPECT_EQ(items[2].label, "B");
    // B's metadata has only a group, so its item shows the default color (alpha 1) and the default
    // icon's glyph, index 0.
    EXPECT_TRUE(items[2].hasPrefixColor);
    EXPECT_EQ(items[2].prefixColor[3], 1.0f);
    EXPECT_EQ(items[2].prefix, kGlyphs[0]);
}

// Text that is not JSON, not an object, has a non-object metadata value or has no metadata key
// reads as the defaults. Inside metadata, each field falls back on its own: a color needs at least
// three numbers, a string color or a numeric icon keeps its default, and the other fields are
// still read.
TEST_F(PresetLibraryTest, MetadataFallbacks)
{
    struct Case {
        const char* text;
        PresetMetadata expected;
    };
    PresetMetadata defaults;
    PresetMetadata liveDefaultColor;
    liveDefaultColor.group = "Live";
    PresetMetadata red;
    red.color = {1, 0, 0};
    PresetMetadata boolColor;
    boolColor.color = {1, 0, 1};
    PresetMetadata bell;
    bell.icon = "bell";
    // Traced: extra color entries are ignored, booleans read as 1 and 0, and [1e300,-1e300,0]
    // clamps to 1,0,0, which equals red.
    const Case cases[] = {
        {"not json", defaults},
        {"[]", defaults},
        {R"({"metadata":5})", defaults},
        {R"({"other":{}})", defaults},
        {R"({"metadata":{"group":"Live","color":[1,0]}})", liveDefaultColor},
        {R"({"metadata":{"group":"Live","icon":3}})", liveDefaultColor},
        {R"({"metadata":{"color":[1,0,0,5]}})", red},
        {R"({"metadata":{"color":[true,false,true]}})", boolColor},
        {R"({"metadata":{"color":[1e300,-1e300,0]}})", red},
        {R"({"metadata":{"icon":"bell","color":"red"}})", bell},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadPresetMetadataFromText(c.text), c.expected) << c.text;
    // A missing file reads as the defaults rather than failing.
    EXPECT_EQ(ReadPresetMetadata(Presets() / "missing.routes.json"), defaults);
}

// PresetMetadataToJson replaces the existing "metadata" value and leaves "routes" alone. Its keys
// come out sorted, and the floats are printed at double precision. Reading the written text gives
// back the default metadata.
TEST(PresetLibrary, MetadataJson)
{
    json object = {{"metadata", 1}, {"routes", json::array()}};
    PresetMetadataToJson(object, PresetMetadata{});
    EXPECT_EQ(object["metadata"].dump(),
              R"({"color":[0.7568628191947937,0.3333333134651184,1.0],"group":"Default","icon":"sliders"})");
    EXPECT_EQ(ReadPresetMetadataFromText(object.dump()), PresetMetadata{});
    // The exact bit patterns pin the default color's float values, so a change in rounding would
    // show here.
    EXPECT_EQ(std::bit_cast<uint32_t>(PresetMetadata{}.color[0]), 0x3F41C1C3u);
    EXPECT_EQ(std::bit_cast<uint32_t>(PresetMetadata{}.color[1]), 0x3EAAAAAAu);
}

// There are 38 icon names and "bell" is the last one. Lookup is exact and case-sensitive: "Bell"
// and "" give 0, the same index as the default icon "sliders".
TEST(PresetLibrary, Icons)
{
    EXPECT_EQ(PresetIconNames.size(), 38u);
    EXPECT_EQ(PresetIconFromName("bell"), 37u);
    EXPECT_EQ(PresetIconFromName("star"), 0u);
    EXPECT_EQ(PresetIconFromName("sliders"), 0u);
    EXPECT_EQ(PresetIconFromName("Bell"), 0u);
    EXPECT_EQ(PresetIconFromName(""), 0u);

    // This changes the shared theme palette, so the icon items' prefix color can be checked
    // against the text color.
    ThemePalette()[ThemeColor_Text] = {0.5f, 0.25f, 1.0f, 1.0f};
    // One item is built per icon, with id equal to the icon index, that icon's glyph as prefix, a
    // colored prefix, no group and a non-empty label.
    std::vector<FilteredPopupItem> items = BuildPresetIconItems(kGlyphs);
    ASSERT_EQ(items.size(), 38u);
    EXPECT_EQ(items[37].id, 37u);
    EXPECT_EQ(items[37].prefix, kGlyphs[37]);
    EXPECT_EQ(items[5].prefixColor, (std::array<float, 4>{0.5f, 0.25f, 1.0f, 1.0f}));
    EXPECT_TRUE(items[5].hasPrefixColor);
    EXPECT_TRUE(items[5].group.empty());
    EXPECT_FALSE(items[5].label.empty());
}

// Whitespace (space, \t, \r, \n, \v, \f) is trimmed from both ends, and a blank result becomes
// "Default". A control byte left inside the name, such as the tab in "a\tb" or DEL, also makes the
// result "Default" instead of being removed. Non-ASCII text is kept.
TEST(PresetLibrary, NormalizePresetGroupName)
{
    EXPECT_EQ(NormalizePresetGroupName("  Bass  "), "Bass");
    EXPECT_EQ(NormalizePresetGroupName("   "), "Default");
    EXPECT_EQ(NormalizePresetGroupName(""), "Default");
    EXPECT_EQ(NormalizePresetGroupName("a\tb"), "Default");
    EXPECT_EQ(NormalizePresetGroupName("\r\n\v\fLive\t"), "Live");
    EXPECT_EQ(NormalizePresetGroupName("Bässe"), "Bässe");
    EXPECT_EQ(NormalizePresetGroupName("x\x7Fy"), "Default");
}

// Each Refresh rebuilds one item list in the shared library and clears its need-refresh flag. With
// no presets, the startup list holds a single item whose id is all ones.
TEST_F(PresetLibraryTest, Refreshes)
{
    PresetLibrary& library = GetPresetLibrary();
    RefreshStartupRoutesPresetItems();
    ASSERT_EQ(library.startupPresetItems.size(), 1u);
    EXPECT_EQ(library.startupPresetItems[0].id, ~uint64_t{0});
    EXPECT_FALSE(library.startupPresetItemsNeedRefresh);

    // Only the "metadata" wrapper is added by WritePreset, so group "Stage" and icon "bell" (index
    // 37) show up as the item's group and glyph.
    WritePreset("Live.routes.json", R"({"group":"Stage","icon":"bell"})");
    RefreshRoutesPresets(kGlyphs);
    EXPECT_FALSE(library.routesPresetsNeedRefresh);
    ASSERT_EQ(library.routesPresetItems.size(), 1u);
    EXPECT_EQ(library.routesPresetItems[0].label, "Live");
    EXPECT_EQ(library.routesPresetItems[0].group, "Stage");
    EXPECT_EQ(library.routesPresetItems[0].prefix, kGlyphs[37]);

    RefreshRemoteControlPresetItems();
    // The remote-control list holds one item ahead of the single preset. The preset sits at
    // position 1 with id 0 and an uncolored prefix.
    ASSERT_EQ(library.remoteControlPresetItems.size(), 2u);
    EXPECT_EQ(library.remoteControlPresetItems[1].label, "Live");
    EXPECT_EQ(library.remoteControlPresetItems[1].id, 0u);
    EXPECT_FALSE(library.remoteControlPresetItems[1].hasPrefixColor);
}

// Saving writes a file whose metadata reads back equal. Loading a route keeps the target's own
// uniqueId but gives every loaded modifier, including the per-port input chains, a new uniqueId.
// Modifier presets keep their uniqueIds. Both kinds renumber duplicate numbers on load.
TEST_F(PresetLibraryTest, SingleKindPresetsRoundTrip)
{
    PresetMetadata metadata;
    metadata.group = "Keys";

    Route route;
    route.name = "Split";
    route.modifiers.resize(2);
    route.modifiers[1].number = 1; // duplicate numbers are made unique on load
    route.inputModifiers[4].resize(1);
    ASSERT_TRUE(SaveRoutePreset("split", route, metadata));
    std::string text = ReadFile(Presets() / "split.route.json");
    // The 16 characters are the brace, a newline, two spaces and "\"metadata\": ", so the file is
    // indented by two and opens with the metadata key.
    EXPECT_EQ(text.substr(0, 16), "{\n  \"metadata\": ");
    // The written text has no trailing newline.
    EXPECT_NE(text.back(), '\n');
    EXPECT_EQ(ReadPresetMetadata(Presets() / "split.route.json"), metadata);

    Route target;
    // The id is recorded before loading, so the check below shows the load leaves it in place.
    uint64_t targetId = target.uniqueId;
    ASSERT_TRUE(LoadRoutePreset("split", target));
    EXPECT_EQ(target.uniqueId, targetId);
    EXPECT_EQ(target.name, "Split");
    ASSERT_EQ(target.modifiers.size(), 2u);
    EXPECT_NE(target.modifiers[0].uniqueId, route.modifiers[0].uniqueId);
    EXPECT_NE(target.modifiers[0].number, target.modifiers[1].number);
    EXPECT_NE(target.inputModifiers.at(4)[0].uniqueId, route.inputModifiers.at(4)[0].uniqueId);

    std::vector<Modifier> modifiers(2);
    ASSERT_TRUE(SaveModifiersPreset("chain", modifiers, metadata));
    std::vector<Modifier> loaded;
    ASSERT_TRUE(LoadModifiersPreset("chain", loaded));
    ASSERT_EQ(loaded.size(), 2u);
    // Unlike the route load above, a modifiers preset keeps the saved uniqueIds while still making
    // the numbers distinct.
    EXPECT_EQ(loaded[0].uniqueId, modifiers[0].uniqueId);
    EXPECT_NE(loaded[0].number, loaded[1].number);

    ArpeggiatorSettings settings;
    settings.stepCount = 6;
    settings.ResizeSteps(0);
    ASSERT_TRUE(SaveArpeggiatorPreset("arp", settings, metadata));
    ArpeggiatorSettings read;
    ASSERT_TRUE(LoadArpeggiatorPreset("arp", read));
    EXPECT_EQ(read.stepCount, 6u);
}

// Each failed load returns false and leaves the target as it was: a field of the wrong type, a
// file without a route key, and a missing file. A name rejected by the name check makes both
// saving and loading fail, so nothing is written outside the presets folder.
TEST_F(PresetLibraryTest, BadPresetsLeaveTheTargetAndNamesStayInside)
{
    WriteFile(Presets() / "bad.route.json", R"({"route":{"enabled":"no"}})");
    WriteFile(Presets() / "noroute.route.json", R"({"metadata":{}})");
    WriteFile(Presets() / "bad.modifiers.json", R"({"modifiers":{}})");
    Route target;
    target.name = "Mine";
    EXPECT_FALSE(LoadRoutePreset("bad", target));
    EXPECT_FALSE(LoadRoutePreset("noroute", target));
    EXPECT_FALSE(LoadRoutePreset("missing", target));
    EXPECT_EQ(target.name, "Mine");
    std::vector<Modifier> modifiers(1);
    EXPECT_FALSE(LoadModifiersPreset("bad", modifiers));
    EXPECT_EQ(modifiers.size(), 1u);

    for (const char* name : {"a/../../x", "/tmp/x", "..", ""}) {
        EXPECT_FALSE(SaveRoutePreset(name, target, {})) << name;
        EXPECT_FALSE(LoadRoutePreset(name, target)) << name;
    }
    // "a/../../x" taken from the presets folder would resolve to data/x, so no file may appear
    // there.
    EXPECT_FALSE(std::filesystem::exists(root / "data" / "x.route.json"));
    EXPECT_FALSE(std::filesystem::exists("/tmp/x.route.json"));
}
