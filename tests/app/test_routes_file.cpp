/*
 * Drives the routes document's file handling against a temporary home: saving and loading presets
 * as <name>.routes.json in the data folder's presets directory, the tempo and scale-mask rules of
 * a load, refusal of anything but a bare name, the recent-presets list kept in editor.json, the
 * pure text reader, and the startup preset choice. The fixture resets the global document, the
 * editor state and the tempo lock, then drains the MIDI task queue and the log queue, so each test
 * counts only the route-output tasks and ERROR records its own calls produce.
 */
#include <gtest/gtest.h>

#include <optional>

#include "app/startup.h"
#include "core/log.h"
#include "core/settings.h"
#include "engine/midi_task_queue.h"
#include "model/editor_state.h"
#include "model/preset_library.h"
#include "model/routes_file.h"
#include "support/temp_home.h"
#include "ui/rules/routes_actions.h"

namespace {

class RoutesFileTest : public TempHome {
protected:
    void SetUp() override
    {
        TempHome::SetUp();
        RoutesDocument& document = Document();
        document.routes.clear();
        // These are the defaults the tests compare against: all twelve low mask bits set, and 120
        // BPM.
        document.globalScaleMask = 0x0FFF;
        document.internalClockBpm = 120;
        document.metadata = {};
        // Both hashes start at all ones until a save or a load sets them.
        document.savedHash = ~uint64_t{0};
        document.publishedHash = ~uint64_t{0};
        document.savedRouteHashes.clear();
        GetEditorState() = EditorState{};
        GlobalAppSettings.internalClockBpmLocked = false;
        // Tasks and errors left by earlier tests are thrown away here, so the counts below start
        // from this test.
        DrainQueuedTasks();
        DrainErrors();
    }
    void TearDown() override
    {
        DrainQueuedTasks();
        TempHome::TearDown();
    }

    static RoutesDocument& Document() { return GetRoutesDocument(); }
    std::filesystem::path Presets() const { return DataDir() / "presets"; }
    void WriteRoutesFile(const std::string& name, const std::string& text)
    {
        // A name such as "Live" becomes presets/Live.routes.json.
        WriteFile(Presets() / (name + ".routes.json"), text);
    }

    // Route-output tasks queued by preset-load triggers since the last call.
    static int DrainQueuedTasks()
    {
        int count = 0;
        std::optional<MidiTask> task;
        // Each popped task also takes one count from the queue's semaphore, keeping the two in
        // step; only RouteOutput tasks are counted, and the others are just removed.
        while (GetMidiTaskQueue().ring.TryPopInto(task)) {
            (void)GetMidiTaskQueue().semaphore.TryAcquire();
            if (task->kind == MidiTaskKind::RouteOutput)
                ++count;
        }
        return count;
    }

    // The ERROR records logged since the last call.
    static std::vector<std::string> DrainErrors()
    {
        std::vector<std::string> errors;
        std::optional<LogRecord> record;
        // Every record is popped, so INFO and other levels are discarded along with the returned
        // errors.
        while (LogQueue().TryPopInto(record))
            if (record->level == ERROR)
                errors.push_back(record->message);
        return errors;
    }

    // A document with something in every part, different from the defaults.
    static void FillDocument()
    {
        // One route touches inputs, outputs, triggers, modifiers, an input modifier on port 11 and
        // a processor, and a default route sits beside it; tempo 95 and mask 0x0AB5 differ from
        // the fixture's 120 and 0x0FFF.
        Route route;
        route.name = "Piano";
        route.inputs = {11};
        route.outputs = {22, 23};
        route.triggers.resize(1);
        route.modifiers.resize(2);
        route.inputModifiers[11].resize(1);
        route.processors.resize(1);
        Document().routes = {route, Route{}};
        Document().internalClockBpm = 95;
        Document().globalScaleMask = 0x0AB5;
    }
};

} // namespace

TEST_F(RoutesFileTest, SaveThenLoadRoundTripsAndLeavesTheDocumentClean)
{
    FillDocument();
    uint64_t hash = HashRoutesDocument();
    EXPECT_TRUE(IsRoutesDocumentDirty());

    ASSERT_TRUE(SaveRoutesFile("Live"));
    EXPECT_FALSE(IsRoutesDocumentDirty());
    // What was saved last is what comes back at the next start.
    EXPECT_EQ(GetEditorState().recentRoutePresets, std::vector<std::string>{"Live"});
    EXPECT_EQ(json::parse(ReadFile(DataDir() / "editor.json"))["recentRoutePresets"], json::array({"Live"}));

    // These are back at the fixture's defaults, so only the load can bring the filled values back.
    Document().routes.clear();
    Document().internalClockBpm = 120;
    Document().globalScaleMask = 0x0FFF;
    ASSERT_TRUE(LoadRoutesFile("Live"));
    EXPECT_EQ(HashRoutesDocument(), hash);
    EXPECT_FALSE(IsRoutesDocumentDirty());
    // A successful load also sets publishedHash to the loaded document's hash.
    EXPECT_EQ(Document().publishedHash, hash);
    EXPECT_EQ(Document().internalClockBpm.load(), 95);
    EXPECT_EQ(Document().globalScaleMask.load(), 0x0AB5);
    for (const Route& route : Document().routes)
        EXPECT_EQ(Document().savedRouteHashes.at(route.uniqueId), HashRoute(route));
    // The default trigger (a note to every output) of the first route, to its two outputs.
    EXPECT_EQ(DrainQueuedTasks(), 2);
}

TEST_F(RoutesFileTest, FileLayout)
{
    // An empty document's file has its keys in alphabetical order, a two-space indent and no
    // trailing newline, and writes the default metadata's colour as full doubles of float values.
    ASSERT_TRUE(SaveRoutesFile("Empty"));
    std::string text = ReadFile(Presets() / "Empty.routes.json");
    EXPECT_EQ(text, "{\n"
                    "  \"globalScaleMask\": 4095,\n"
                    "  \"internalClockBpm\": 120,\n"
                    "  \"metadata\": {\n"
                    "    \"color\": [\n"
                    "      0.7568628191947937,\n"
                    "      0.3333333134651184,\n"
                    "      1.0\n"
                    "    ],\n"
                    "    \"group\": \"Default\",\n"
                    "    \"icon\": \"sliders\"\n"
                    "  },\n"
                    "  \"routes\": []\n"
                    "}");
    // No temporary file is left beside the preset after the save.
    EXPECT_FALSE(std::filesystem::exists(Presets() / "Empty.routes.json.tmp"));
}

TEST_F(RoutesFileTest, Tempo)
{
    struct Case {
        const char* text;
        uint16_t bpm;
    };
    // Each load starts from 77 so that a reset can be told apart from a kept value: 500 clamps to
    // 300, 10 to 20, 120.9 truncates to 120, a missing key gives 120, and 90 is taken as is.
    const Case cases[] = {
        {R"({"routes":[],"internalClockBpm":500})", 300},
        {R"({"routes":[],"internalClockBpm":10})", 20},
        {R"({"routes":[],"internalClockBpm":120.9})", 120},
        {R"({"routes":[]})", 120},
        {R"({"routes":[],"internalClockBpm":90})", 90},
    };
    for (const Case& c : cases) {
        Document().internalClockBpm = 77;
        WriteRoutesFile("T", c.text);
        ASSERT_TRUE(LoadRoutesFile("T")) << c.text;
        EXPECT_EQ(Document().internalClockBpm.load(), c.bpm) << c.text;
    }

    // With the tempo locked, the file's value is ignored and 77 stays.
    GlobalAppSettings.internalClockBpmLocked = true;
    Document().internalClockBpm = 77;
    WriteRoutesFile("T", R"({"routes":[],"internalClockBpm":90})");
    ASSERT_TRUE(LoadRoutesFile("T"));
    EXPECT_EQ(Document().internalClockBpm.load(), 77);
    // A locked tempo is not even looked at, so a wrong kind there does no harm.
    WriteRoutesFile("T", R"({"routes":[],"internalClockBpm":"fast"})");
    EXPECT_TRUE(LoadRoutesFile("T"));
    // Unparsable text still fails under the lock, and it leaves the tempo as it was.
    WriteRoutesFile("T", "not json");
    EXPECT_FALSE(LoadRoutesFile("T"));
    EXPECT_EQ(Document().internalClockBpm.load(), 77);
}

TEST_F(RoutesFileTest, ScaleMask)
{
    struct Case {
        const char* value;
        uint16_t mask;
    };
    // Starting from 0x0123 each time: 4095 and 145 are taken, 65535 and -1 both give 0x0FFF, and a
    // float, string, boolean or null leaves 0x0123 while the load still succeeds.
    const Case cases[] = {
        {"4095", 0x0FFF}, {"65535", 0x0FFF}, {"-1", 0x0FFF}, {"145", 145},
        {"145.0", 0x0123}, {"\"145\"", 0x0123}, {"true", 0x0123}, {"null", 0x0123},
    };
    for (const Case& c : cases) {
        Document().globalScaleMask = 0x0123;
        WriteRoutesFile("S", std::string(R"({"routes":[],"globalScaleMask":)") + c.value + "}");
        ASSERT_TRUE(LoadRoutesFile("S")) << c.value;
        EXPECT_EQ(Document().globalScaleMask.load(), c.mask) << c.value;
    }
    // The scale lock lives in the editor state, unlike the tempo lock, which is in the app
    // settings.
    GetEditorState().globalScaleLocked = true;
    Document().globalScaleMask = 0x0123;
    WriteRoutesFile("S", R"({"routes":[],"globalScaleMask":145})");
    ASSERT_TRUE(LoadRoutesFile("S"));
    EXPECT_EQ(Document().globalScaleMask.load(), 0x0123);
}

TEST_F(RoutesFileTest, AFailedLoadKeepsEverything)
{
    FillDocument();
    ASSERT_TRUE(SaveRoutesFile("Good"));
    std::filesystem::remove(DataDir() / "editor.json"); // the save put Good first in the recent list
    // Marks the filled document as published, so the failed loads can be checked not to change
    // publishedHash.
    Document().publishedHash = HashRoutesDocument();
    Route extra;
    Document().routes.push_back(extra); // an unsaved edit
    uint64_t hash = HashRoutesDocument();
    uint64_t saved = Document().savedHash;
    uint64_t published = Document().publishedHash;
    // The recent list holds a name with no file; a failed load must neither prune nor reorder it.
    GetEditorState().recentRoutePresets = {"Good", "Gone"};

    // Failures at each level: not JSON, an array on top, routes not an array, a field of the wrong
    // kind in a route, a string tempo while unlocked, a bad processor, a malformed input-modifier
    // entry, and an empty file.
    const char* bad[] = {
        "not json",
        "[]",
        R"({"routes":{}})",
        R"({"routes":[{"enabled":1}]})",
        R"({"routes":[],"internalClockBpm":"fast"})",
        R"({"routes":[{"processors":[{"kind":"chord"}]}]})",
        R"({"routes":[{"inputModifiers":[[5]]}]})",
        "",
    };
    for (const char* text : bad) {
        WriteRoutesFile("Bad", text);
        EXPECT_FALSE(LoadRoutesFile("Bad")) << text;
        EXPECT_EQ(HashRoutesDocument(), hash) << text;
        EXPECT_EQ(Document().savedHash, saved) << text;
        EXPECT_EQ(Document().publishedHash, published) << text;
        EXPECT_EQ(Document().internalClockBpm.load(), 95) << text;
        EXPECT_EQ(GetEditorState().recentRoutePresets, (std::vector<std::string>{"Good", "Gone"})) << text;
    }
    EXPECT_FALSE(LoadRoutesFile("Missing"));
    EXPECT_EQ(HashRoutesDocument(), hash);
    std::vector<std::string> errors = DrainErrors();
    // There is one ERROR per failed load, for the bad texts and the missing file alike, with the
    // first and the last naming their full paths.
    ASSERT_EQ(errors.size(), std::size(bad) + 1);
    EXPECT_NE(errors[0].find((Presets() / "Bad.routes.json").string()), std::string::npos) << errors[0];
    EXPECT_NE(errors.back().find((Presets() / "Missing.routes.json").string()), std::string::npos);
    EXPECT_EQ(DrainQueuedTasks(), 0);
    // A failed load writes no editor.json.
    EXPECT_FALSE(std::filesystem::exists(DataDir() / "editor.json"));
}

TEST_F(RoutesFileTest, OnlyBareNamesReachTheDisk)
{
    FillDocument();
    // Decoys sit where a traversing name could land: one inside root/data, and one directly in
    // root.
    WriteFile(root / "data" / "x.routes.json", "{}");
    WriteFile(root / "outside.routes.json", "{}");
    uint64_t saved = Document().savedHash;
    // The names are a traversal, an absolute path, "..", the empty name, a name with an embedded
    // NUL (the three-character string) and a parent-relative name; save, load and the exists check
    // each refuse them.
    for (std::string name : {std::string("a/../../x"), (root / "outside").string(), std::string(".."),
                             std::string(""), std::string("x\0y", 3), std::string("../x")}) {
        EXPECT_FALSE(SaveRoutesFile(name)) << name;
        EXPECT_FALSE(LoadRoutesFile(name)) << name;
        EXPECT_FALSE(RoutesPresetExists(name)) << name;
    }
    // No save went through, and neither decoy was overwritten.
    EXPECT_EQ(Document().savedHash, saved);
    EXPECT_EQ(ReadFile(root / "outside.routes.json"), "{}");
    EXPECT_EQ(ReadFile(root / "data" / "x.routes.json"), "{}");
}

TEST_F(RoutesFileTest, AFailedSaveStaysDirty)
{
    FillDocument();
    // A folder in the file's place: the rename cannot succeed.
    std::filesystem::create_directories(Presets() / "Blocked.routes.json" / "inside");
    // Earlier errors are cleared so that only the save's one is counted.
    DrainErrors();
    EXPECT_FALSE(SaveRoutesFile("Blocked"));
    EXPECT_TRUE(IsRoutesDocumentDirty());
    std::vector<std::string> errors = DrainErrors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("Blocked.routes.json"), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_directory(Presets() / "Blocked.routes.json"));
}

TEST_F(RoutesFileTest, LegacyKeysAndModifierNumbers)
{
    // divisiScheme: true is read as BottomUp voice splitting. Modifier numbers 3, 3, 0 become 3,
    // 1, 2: the first 3 stays, while the repeat and the 0 take the lowest free numbers in order.
    // Port 4's own list turns its 0 into 1.
    WriteRoutesFile("Old", R"({"routes":[{"divisiScheme":true,"modifiers":[{"number":3},{"number":3},{"number":0}],
                               "outputModifiers":[[4,[{"number":0}]]]}]})");
    ASSERT_TRUE(LoadRoutesFile("Old"));
    ASSERT_EQ(Document().routes.size(), 1u);
    const Route& route = Document().routes[0];
    EXPECT_EQ(route.voiceSplitting, VoiceSplittingMode::BottomUp);
    ASSERT_EQ(route.modifiers.size(), 3u);
    EXPECT_EQ(route.modifiers[0].number, 3u);
    EXPECT_EQ(route.modifiers[1].number, 1u);
    EXPECT_EQ(route.modifiers[2].number, 2u);
    EXPECT_EQ(route.outputModifiers.at(4)[0].number, 1u);
}

// Calibrated curves of older files keep their points through a load and the
// next save, in the route's own list and in the per-port lists.
TEST_F(RoutesFileTest, LegacyCalibrationPointsSurviveLoadAndSave)
{
    std::string points = R"([{"in":5,"out":9},{"in":30,"out":31},{"in":45,"out":52},{"in":60,"out":66},
                             {"in":75,"out":80},{"in":90,"out":97},{"in":108,"out":112},{"in":127,"out":127}])";
    WriteRoutesFile("Calibrated", R"({"routes":[{"modifiers":[{"type":1,"curveType":3,"calibrationPoints":)" + points +
                                      R"(}],"inputModifiers":[[7,[{"type":1,"curveType":5,"calibrationPoints":)" +
                                      points + "}]]]}]}");
    // Of the eight points, the route's curve type 3 keeps five and the input modifier's curve type
    // 5 keeps three, both with the two ends.
    std::vector<CurvePoint> standard{{5, 9}, {45, 52}, {75, 80}, {90, 97}, {127, 127}};
    std::vector<CurvePoint> simple{{5, 9}, {60, 66}, {127, 127}};
    // Pass 0 loads the old file and saves it over itself; pass 1 loads what that save wrote, which
    // must hold the same points.
    for (int pass = 0; pass < 2; ++pass) {
        ASSERT_TRUE(LoadRoutesFile("Calibrated")) << pass;
        ASSERT_EQ(Document().routes.size(), 1u);
        EXPECT_EQ(Document().routes[0].modifiers.at(0).curvePoints, standard) << pass;
        EXPECT_EQ(Document().routes[0].inputModifiers.at(7).at(0).curvePoints, simple) << pass;
        SaveRoutesFile("Calibrated");
    }
}

TEST_F(RoutesFileTest, RecentList)
{
    for (const char* name : {"A", "Live", "B"})
        WriteRoutesFile(name, R"({"routes":[]})");
    // Loading Live moves it to the front, drops its repeat, and writes the list to editor.json.
    GetEditorState().recentRoutePresets = {"A", "Live", "B", "Live"};
    ASSERT_TRUE(LoadRoutesFile("Live"));
    EXPECT_EQ(GetEditorState().recentRoutePresets, (std::vector<std::string>{"Live", "A", "B"}));
    json saved = json::parse(ReadFile(DataDir() / "editor.json"));
    EXPECT_EQ(saved["recentRoutePresets"], json::array({"Live", "A", "B"}));

    // Pruning drops a name with no file, the repeated A, a path-like name and the empty name;
    // false here means it writes nothing.
    GetEditorState().recentRoutePresets = {"A", "Gone", "A", "B", "../A", ""};
    PruneRecentRoutesPresets(false);
    EXPECT_EQ(GetEditorState().recentRoutePresets, (std::vector<std::string>{"A", "B"}));
}

TEST_F(RoutesFileTest, PruneSavesOnlyWhenAskedAndChanged)
{
    WriteRoutesFile("A", R"({"routes":[]})");
    GetEditorState().recentRoutePresets = {"A"};
    // A save needs both conditions: asked with no change writes nothing, a change that was not
    // asked for writes nothing, and only a changed list with true writes editor.json.
    PruneRecentRoutesPresets(true);
    EXPECT_FALSE(std::filesystem::exists(DataDir() / "editor.json"));
    GetEditorState().recentRoutePresets = {"A", "A"};
    PruneRecentRoutesPresets(false);
    EXPECT_FALSE(std::filesystem::exists(DataDir() / "editor.json"));
    GetEditorState().recentRoutePresets = {"A", "A"};
    PruneRecentRoutesPresets(true);
    EXPECT_TRUE(std::filesystem::exists(DataDir() / "editor.json"));
}

TEST_F(RoutesFileTest, OpenRecentAndNewRoutes)
{
    std::vector<PresetEntry> entries;
    // An empty recent list opens nothing.
    EXPECT_FALSE(OpenRecentRoutes(entries));

    WriteFile(Presets() / "B.routes.json", R"({"metadata":{"group":"Stage","icon":"bell"},"routes":[]})");
    WriteRoutesFile("A", R"({"routes":[]})");
    GetEditorState().recentRoutePresets = {"B", "Gone", "A"};
    // Gone has no file and is skipped; B's metadata comes from its file, A's is the default, and
    // editor.json is written.
    ASSERT_TRUE(OpenRecentRoutes(entries));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, "B"); // recent order, not sorted
    EXPECT_EQ(entries[0].metadata.group, "Stage");
    EXPECT_EQ(entries[1].metadata, PresetMetadata{});
    EXPECT_TRUE(std::filesystem::exists(DataDir() / "editor.json"));

    FillDocument();
    // Storing MarkRoutesSaved's hash as savedHash makes the filled document clean; NewRoutes then
    // empties the routes, keeps the tempo at 95 and leaves the document dirty.
    Document().savedHash = MarkRoutesSaved();
    NewRoutes();
    EXPECT_TRUE(Document().routes.empty());
    EXPECT_EQ(Document().internalClockBpm.load(), 95);
    EXPECT_TRUE(IsRoutesDocumentDirty());
}

TEST_F(RoutesFileTest, ReadRoutesFileTextIsPure)
{
    RoutesFileContent content;
    std::string error;
    // A top-level array fails, and error holds the JSON library's message for value() on an array.
    EXPECT_FALSE(ReadRoutesFileText("[1]", false, false, content, error));
    EXPECT_NE(error.find("cannot use value() with array"), std::string::npos);
    // With the second flag set, a boolean tempo comes out as 20, and a missing mask stays empty
    // rather than defaulted.
    ASSERT_TRUE(ReadRoutesFileText(R"({"routes":[{}],"internalClockBpm":true})", false, true, content, error));
    EXPECT_EQ(content.routes.size(), 1u);
    EXPECT_EQ(content.internalClockBpm, 20);
    EXPECT_FALSE(content.globalScaleMask.has_value());
}

// A route block copied in a text editor repeats its uniqueId; two routes
// with one id would share the engine's per-route state (held notes,
// arpeggiators), so the copy gets an id of its own and keeps the rest.
TEST_F(RoutesFileTest, ARepeatedRouteIdIsMadeUniqueOnRead)
{
    RoutesFileContent content;
    std::string error;
    // The third route repeats 42, gets an id unlike both 42 and 7, and keeps its name.
    ASSERT_TRUE(ReadRoutesFileText(
        R"({"routes":[{"uniqueId":42,"name":"Keys"},{"uniqueId":7},{"uniqueId":42,"name":"Keys copy"}]})", false,
        false, content, error))
        << error;
    ASSERT_EQ(content.routes.size(), 3u);
    EXPECT_EQ(content.routes[0].uniqueId, 42u);
    EXPECT_EQ(content.routes[1].uniqueId, 7u);
    EXPECT_NE(content.routes[2].uniqueId, 42u);
    EXPECT_NE(content.routes[2].uniqueId, 7u);
    EXPECT_EQ(content.routes[2].name, "Keys copy");

    // A processor copied within a route would share the original's arpeggio.
    const std::string arp = R"({"uniqueId":5,"sourcePortId":1,"active":true,"kind":"arpeggiator","settings":{}})";
    // There are two copies of one processor in route 1 and one more in route 2; only the in-route
    // repeat gets a new id.
    ASSERT_TRUE(ReadRoutesFileText(R"({"routes":[{"uniqueId":1,"processors":[)" + arp + "," + arp +
                                       R"(]},{"uniqueId":2,"processors":[)" + arp + "]}]}",
                                   false, false, content, error))
        << error;
    ASSERT_EQ(content.routes.size(), 2u);
    ASSERT_EQ(content.routes[0].processors.size(), 2u);
    EXPECT_EQ(content.routes[0].processors[0].uniqueId, 5u);
    EXPECT_NE(content.routes[0].processors[1].uniqueId, 5u);
    ASSERT_EQ(content.routes[1].processors.size(), 1u);
    EXPECT_EQ(content.routes[1].processors[0].uniqueId, 5u) << "another route's own state is apart";
}

// The preset the settings name for the start, else the most recent one that
// is still there; an empty setting loads nothing.
TEST_F(RoutesFileTest, StartupRoutesPreset)
{
    // Each preset holds one route named after it, e.g. "Gig route", so the loaded one can be told
    // apart.
    for (const char* name : {"Gig", "Rehearsal"})
        WriteRoutesFile(name, std::string(R"({"routes":[{"name":")") + name + R"( route"}]})");
    struct Case {
        const char* setting;
        const char* loaded;   // "" for none
        const char* info;     // the INFO record, "" for none
    };
    // Neither Default nor Gone has a file, so both fall back past Missing to Gig with an INFO
    // line; an empty setting loads nothing, and an existing preset loads directly without INFO.
    const Case cases[] = {
        {"Default", "Gig", "Loading the most recently used routes preset \"Gig\" instead."},
        {"Gone", "Gig", "Loading the most recently used routes preset \"Gig\" instead."},
        {"", "", ""},
        {"Rehearsal", "Rehearsal", ""},
    };
    // The settings are copied here and restored after the last case.
    const AppSettings kept = GlobalAppSettings;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        GlobalAppSettings.startupRoutePreset = c.setting;
        GetEditorState().recentRoutePresets = {"Missing", "Gig", "Rehearsal"};
        Document().routes.clear();
        EXPECT_EQ(LoadStartupRoutesPreset(), c.loaded);
        if (*c.loaded == '\0') {
            EXPECT_TRUE(Document().routes.empty());
        } else {
            ASSERT_EQ(Document().routes.size(), 1u);
            EXPECT_EQ(Document().routes[0].name, std::string(c.loaded) + " route");
        }
        std::vector<std::string> infos;
        std::optional<LogRecord> record;
        while (LogQueue().TryPopInto(record))
            if (record->level == INFO)
                infos.push_back(record->message);
        EXPECT_EQ(infos, *c.info ? std::vector<std::string>{c.info} : std::vector<std::string>{});
    }
    // With only a missing name in the recent list, the fallback finds nothing and returns an empty
    // name.
    GetEditorState().recentRoutePresets = {"Missing"};
    GlobalAppSettings.startupRoutePreset = "Default";
    Document().routes.clear();
    EXPECT_EQ(LoadStartupRoutesPreset(), "") << "nothing recent is there";
    GlobalAppSettings = kept;
}
