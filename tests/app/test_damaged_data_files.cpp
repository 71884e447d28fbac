// Damaged or odd files in the data folder: every reader of the program's
// files, given each kind of damage, returns within a bounded time without
// crashing, names the file in a WARNING or ERROR where it reports, leaves
// every file as it was, and a later save keeps a damaged file as ".bak"
// rather than writing over it unread.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <future>
#include <map>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include "app/startup.h"
#include "app/window_state.h"
#include "audio/soundfont_synth.h"
#include "core/data_file.h"
#include "core/localisation.h"
#include "core/log.h"
#include "core/resources.h"
#include "core/settings.h"
#include "engine/remote_control.h"
#include "midi/port_config.h"
#include "midi/port_list.h"
#include "model/editor_state.h"
#include "model/port.h"
#include "model/preset_library.h"
#include "model/processor_json.h"
#include "model/profile_tables.h"
#include "model/routes_document.h"
#include "model/routes_file.h"
#include "support/temp_home.h"
#include "ui/icons.h"
#include "ui/rules/routes_actions.h"
#include "ui/ui_ini.h"

namespace {

namespace fs = std::filesystem;

// Sizes the buffer from file_size first, so it is only meant for regular files; Snapshot calls it
// just for those.
std::string ReadBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string bytes(fs::file_size(path), '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

void PutFile(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    // The temporary stream writes and closes at the end of the statement, so the file is complete
    // before the reader runs.
    std::ofstream(path, std::ios::binary) << text;
}

// Runs `work` and gives up on the whole program when it has not returned in
// time: a hang must fail the run, not stall it.
void RunBounded(const std::string& what, const std::function<void()>& work)
{
    // The work runs on its own thread so that the wait can time out.
    auto done = std::async(std::launch::async, work);
    // Returning would not escape a hang, because the future from std::async waits for its task
    // when destroyed; ending the process is the only way out.
    if (done.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        std::fprintf(stderr, "HANG: %s did not return within 60 s\n", what.c_str());
        std::abort();
    }
    // Rethrows on this thread anything the work threw.
    done.get();
}

// Every entry under a folder, links not followed: the bytes of regular
// files, the kind of anything else.
std::map<fs::path, std::string> Snapshot(const fs::path& dir)
{
    std::map<fs::path, std::string> entries;
    std::error_code ec;
    // Errors end the walk quietly. Directory links are not followed, and symlink_status describes
    // a link itself, so the link to /dev/zero is recorded by its target and never read, which
    // would not end.
    for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        fs::file_status status = it->symlink_status();
        // Keys are relative to the folder so that before and after compare, and reader.file finds
        // its entry directly.
        std::string& entry = entries[it->path().lexically_relative(dir)];
        if (fs::is_symlink(status))
            entry = "link to " + fs::read_symlink(it->path()).string();
        else if (fs::is_directory(status))
            entry = "folder";
        else if (fs::is_fifo(status))
            entry = "fifo";
        else if (it->file_size() <= 64 * FileLimits::MiB)
            entry = ReadBytes(it->path());
        else
            entry = std::to_string(it->file_size()) + " bytes"; // the bank too large to load, never written
    }
    return entries;
}

void WriteSparseFile(const fs::path& path, const std::string& start, uint64_t size)
{
    fs::create_directories(path.parent_path());
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // ftruncate below extends the file with a hole that reads as zero bytes, so the file reports
    // its full size without that much being written.
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, start.data(), start.size()), static_cast<ssize_t>(start.size()));
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
    ::close(fd);
}

std::string Nested(size_t depth)
{
    // Depth 3 gives "[[[]]]"; the Deep damage uses 100000 levels.
    return std::string(depth, '[') + std::string(depth, ']');
}

std::string MillionNulls(const std::string& key)
{
    // Key "x" gives {"x": [null,null,…]} with 1,000,000 entries, the first without a leading
    // comma.
    std::string text = "{\"" + key + "\": [";
    for (int i = 0; i < 1000000; ++i)
        text += i ? ",null" : "null";
    return text + "]}";
}

// One file the program reads, how it reads it and how it saves it.
struct Reader {
    const char* name;
    fs::path file; // inside the data folder
    // maxDepth above zero marks the file as JSON for MakeDamage, and maxBytes sets the size of the
    // TooLarge file.
    DataFileLimits limits;
    std::string goodText;
    // Empty means this reader has no wrong-types case.
    std::string wrongTypesText;
    // Also the key that the invalid UTF-8 and too-large texts start with.
    std::string listKey;           // where a huge list goes
    bool reports = true;           // the Parts keep some readers silent
    // Gets the data folder so loaders that take a path, the locale and the resources, find the
    // file there.
    std::function<void(const fs::path& data)> read;
    std::function<void()> save;    // empty: the program never writes it
};

std::vector<Reader> Readers()
{
    // Targets for the preset and locale loaders; each lambda captures its own copy by value and,
    // being mutable, loads into that copy.
    ArpeggiatorSettings arpeggiator;
    Route route;
    std::vector<Modifier> modifiers;
    TranslationMap table;
    return {
        {"settings", "settings.json", FileLimits::Settings,
         R"({"settings": {"checkForUpdatesOnStartup": false, "language": "de-DE", "numEndpoints": 2}})",
         R"({"settings": {"checkForUpdatesOnStartup": false, "uiScale": "big"}})", "settings", true,
         [](const fs::path&) { LoadAppSettings(); }, [] { SaveAppSettings(); }},
        {"window", "window.json", FileLimits::Window, R"({"x": 10, "y": 20, "width": 900, "height": 700})",
         R"({"x": "left", "y": 0, "width": 800, "height": 600})", "x", true,
         [](const fs::path&) { LoadWindowStateFile(); }, [] { SaveWindowStateFile({0, 0, 800, 600}); }},
        {"config", "config.json", FileLimits::PortsConfig,
         R"({"ports": [{"name": "Keys", "customName": "My keys", "enabled": true, "uniqueId": 77}]})",
         R"({"ports": [{"name": 5}]})", "ports", true, [](const fs::path&) { Midi::RefreshAlsaMidiPorts(); },
         [] { SavePortsConfig(); }},
        {"editor", "editor.json", FileLimits::Editor, R"({"routingVisible": false, "recentRoutePresets": ["Big"]})",
         R"({"routingVisible": "yes"})", "recentRoutePresets", true, [](const fs::path&) { LoadEditorStateFile(); },
         [] { SaveEditorFile(); }},
        {"remote control", "remote-control.json", FileLimits::RemoteControl,
         R"({"inputPortId": 5, "mappings": [{"programIndex": 3, "presetName": "Big"}]})", R"({"mappings": {}})",
         "mappings", true, [](const fs::path&) { LoadRemoteControlConfig(); }, [] { SaveRemoteControlConfig(); }},
        {"ui.ini", "ui.ini", FileLimits::UiIni, "[Window][Debug##Default]\nPos=60,60\nSize=400,400\nCollapsed=0\n\n",
         "", "", true,
         [](const fs::path&) {
             // ImGui's ini loading works on the current context, and a fresh one per call keeps
             // nothing from an earlier case.
             ImGui::CreateContext();
             LoadUiIniFile();
             ImGui::DestroyContext();
         },
         [] {
             ImGui::CreateContext();
             SaveUiIniFile();
             ImGui::DestroyContext();
         }},
        {"routes preset", "presets/Big.routes.json", FileLimits::RoutesPreset,
         R"({"routes": [{"name": "Stage piano"}], "internalClockBpm": 100})", R"({"routes": [5]})", "routes", true,
         [](const fs::path&) { LoadRoutesFile("Big"); }, {}},
        {"route preset", "presets/Big.route.json", FileLimits::Preset, R"({"route": {"name": "Pads"}})",
         R"({"route": 5})", "route", true,
         [route](const fs::path&) mutable { LoadRoutePreset("Big", route); }, {}},
        {"modifiers preset", "presets/Big.modifiers.json", FileLimits::Preset, R"({"modifiers": []})",
         R"({"modifiers": 5})", "modifiers", true,
         [modifiers](const fs::path&) mutable { LoadModifiersPreset("Big", modifiers); }, {}},
        {"arpeggiator preset", "presets/Big.arpeggiator.json", FileLimits::Preset, R"({"settings": {}})",
         R"({"settings": 5})", "settings", false,
         [arpeggiator](const fs::path&) mutable { LoadArpeggiatorPreset("Big", arpeggiator); }, {}},
        {"preset list", "presets/List.routes.json", FileLimits::RoutesPreset,
         R"({"metadata": {"group": "Live"}, "routes": []})", R"({"metadata": 5})", "routes", false,
         [](const fs::path&) { RefreshRoutesPresets(PresetIconGlyphs); }, {}},
        {"locale", "locales/de-DE.json", FileLimits::Locale, R"({"strings": {"app.quit": "Beenden"}})",
         R"({"strings": {"app.quit": 5}})", "strings", true,
         [table](const fs::path& data) mutable { LoadLocaleFile(data / "locales/de-DE.json", table); }, {}},
        // Built-in resources are searched beside the executable: the data
        // folder stands in for it here. Their callers report a failure.
        {"profile table", "resources/velocity_profiles.json", FileLimits::ProfileTable,
         R"([{"name": "Linear", "category": "Basic", "points": [{"in": 0, "out": 0}, {"in": 127, "out": 127}]}])",
         R"([{"name": 5}])", "points", false,
         [](const fs::path& data) {
             ResourceStore store;
             // The bundled table's failures are thrown; they are swallowed here, as this reader's
             // reports flag is false.
             try {
                 LoadBundledProfileTable(LoadResourceFrom(store, kResourceVelocityProfiles, data));
             } catch (const std::exception&) {
             }
         },
         {}},
        {"SoundFont", "resources/piano.sf2", FileLimits::SoundFont, "RIFF", "", "", false,
         [](const fs::path& data) {
             ResourceStore store;
             std::span<const uint8_t> bank = LoadResourceFrom(store, kResourcePianoBank, data);
             // An empty span means the resource was not loaded, so only a bank that came back is
             // handed to the synth.
             if (!bank.empty())
                 LoadSoundFontMemory(bank.data(), bank.size());
         },
         {}},
    };
}

// The order must match the names in DamageName, which indexes its array by the enumerator's value.
enum class Damage {
    Folder,
    Fifo,
    DevZeroLink,
    Empty,
    Deep,
    Truncated,
    InvalidUtf8,
    WrongTypes,
    TooLarge,
    HugeList,
    Null
};

const char* DamageName(Damage damage)
{
    static const char* const names[] = {"a folder",     "a FIFO",      "a link to /dev/zero", "empty",
                                        "deeply nested", "truncated",  "invalid UTF-8",       "of wrong types",
                                        "too large",     "a huge list",  "null"};
    return names[static_cast<int>(damage)];
}

// Makes the damage; false when it does not apply to this reader.
bool MakeDamage(Damage damage, const Reader& reader, const fs::path& path)
{
    // A reader whose limits set no depth cap is treated as not JSON, and the JSON-only damages
    // return false for it.
    bool json = reader.limits.maxDepth > 0;
    fs::create_directories(path.parent_path());
    switch (damage) {
    case Damage::Folder:
        fs::create_directories(path / "inside");
        return true;
    case Damage::Fifo:
        return ::mkfifo(path.c_str(), 0644) == 0;
    case Damage::DevZeroLink:
        // The path was removed before this call; create_symlink and mkfifo both fail on an
        // existing path.
        fs::create_symlink("/dev/zero", path);
        return true;
    case Damage::Empty:
        PutFile(path, "");
        return true;
    case Damage::Deep:
        if (!json)
            return false;
        PutFile(path, "{\"future\": " + Nested(100000) + "}");
        return true;
    case Damage::Truncated: {
        if (reader.file == "ui.ini")
            return false; // any part of a layout is a layout
        std::string text = reader.goodText;
        // For the SoundFont the real bank from the source tree is cut, since its good text is only
        // the four bytes "RIFF".
        if (reader.file.extension() == ".sf2")
            text = ReadBytes(fs::path(TARNWICK_SOURCE_DIR) / "resources/piano.sf2");
        // Keeps the first half, so a 40-character text becomes its first 20 characters.
        PutFile(path, text.substr(0, text.size() / 2));
        return true;
    }
    case Damage::InvalidUtf8:
        if (!json)
            return false;
        // A value of bytes that are not valid UTF-8, under the reader's own key.
        PutFile(path, "{\"" + reader.listKey + "\": \"\xC3\x28\xFF\"}");
        return true;
    case Damage::WrongTypes:
        if (reader.wrongTypesText.empty())
            return false;
        PutFile(path, reader.wrongTypesText);
        return true;
    case Damage::TooLarge:
        // One byte over the limit. JSON files start an unfinished list and the rest reads as zero
        // bytes, so only the size check stands between the reader and a parse.
        WriteSparseFile(path, json ? "{\"" + reader.listKey + "\": [" : reader.goodText, reader.limits.maxBytes + 1);
        return true;
    case Damage::HugeList:
        if (!json)
            return false;
        PutFile(path, MillionNulls(reader.listKey));
        return true;
    case Damage::Null:
        // Valid JSON that is no state at all: a state file must not take it
        // for an empty one and replace it unseen. (remote-control.json's
        // null is a plain "no remote control", RemoteControlFile.NoPortHasTwoSpellings.)
        if (!json || !reader.save || reader.file == "remote-control.json")
            return false;
        PutFile(path, "null");
        return true;
    }
    return false;
}

std::vector<LogRecord> DrainRecords()
{
    std::vector<LogRecord> records;
    // Pops until the queue is empty, so a later call sees only records logged after this one.
    while (std::optional<LogRecord> record = LogQueue().TryPop())
        records.push_back(std::move(*record));
    return records;
}

class DamagedDataFiles : public TempHome {
protected:
    void SetUp() override
    {
        TempHome::SetUp();
        DrainRecords(); // the records looked at are this test's own
    }
    void TearDown() override
    {
        // Resets each global the readers fill, so the next test starts from defaults.
        GlobalAppSettings = AppSettings{};
        GetEditorState() = EditorState{};
        GetRemoteControlConfig() = RemoteControlConfig{};
        GetRoutesDocument().routes.clear();
        MasterPortList.clear();
        DrainRecords();
        TempHome::TearDown();
    }
};

TEST_F(DamagedDataFiles, EveryReaderSurvivesEveryDamageAndKeepsTheUsersFiles)
{
    const std::vector<Reader> readers = Readers();
    int caseNumber = 0;
    for (const Reader& reader : readers) {
        for (Damage damage : {Damage::Folder, Damage::Fifo, Damage::DevZeroLink, Damage::Empty, Damage::Deep,
                              Damage::Truncated, Damage::InvalidUtf8, Damage::WrongTypes, Damage::TooLarge,
                              Damage::HugeList, Damage::Null}) {
            // A data folder of its own for each case.
            fs::path home = root / ("case-" + std::to_string(++caseNumber));
            // Each case gets its own data folder under root, and the files live in home/Tarnwick.
            setenv("XDG_DATA_HOME", home.c_str(), 1);
            fs::path data = home / "Tarnwick";
            // Every file starts good, so only the damaged one differs, and a change made anywhere
            // else shows in the snapshot.
            for (const Reader& other : readers)
                WriteFile(data / other.file, other.goodText);
            fs::path damaged = data / reader.file;
            // The good copy is removed so that mkfifo and create_symlink can create their damage
            // at that path.
            fs::remove(damaged);
            if (!MakeDamage(damage, reader, damaged))
                continue;
            std::string label = std::string(reader.name) + " file " + DamageName(damage);
            SCOPED_TRACE(label);
            const auto before = Snapshot(data);
            // A damage that reported success but left no entry is a fault in the case itself.
            if (!before.contains(reader.file)) {
                ADD_FAILURE() << "not made: " << label;
                continue;
            }
            // Drops the setup's records, so only the read's records are checked for a WARNING or
            // ERROR.
            DrainRecords();

            RunBounded(label, [&] { reader.read(data); });

            // Reading changes nothing but may keep a copy of what it could
            // not read.
            auto after = Snapshot(data);
            fs::path backup = reader.file;
            backup += ".bak";
            // A ".bak" must hold exactly the original bytes. Once it is set aside, everything else
            // must match the first snapshot.
            if (after.contains(backup)) {
                EXPECT_EQ(after[backup], before.at(reader.file));
                after.erase(backup);
            }
            EXPECT_EQ(after, before);

            std::vector<LogRecord> records = DrainRecords();
            bool named = false;
            for (const LogRecord& record : records)
                named = named || ((record.level == WARNING || record.level == ERROR) &&
                                  record.message.find(reader.file.filename().string()) != std::string::npos);
            // An empty ui.ini is read as an empty layout, so it must pass without a warning, and
            // after a save it may be replaced without a copy.
            bool emptyIsFine = damage == Damage::Empty && reader.file == "ui.ini";
            if (reader.reports && !emptyIsFine) {
                EXPECT_TRUE(named) << "no WARNING or ERROR names " << reader.file;
            }
            if (emptyIsFine) {
                EXPECT_FALSE(named);
            }

            if (!reader.save)
                continue;
            RunBounded(label + " saved", reader.save);
            after = Snapshot(data);
            for (const auto& [file, bytes] : before) {
                // Entries under the damaged path, such as the Folder damage's "inside", are exempt
                // along with the path itself; every other file must keep its bytes.
                if (file != reader.file && file.parent_path() != reader.file) {
                    EXPECT_EQ(after[file], bytes) << file;
                }
            }
            // What could not be read is never lost: it is still there, or
            // kept as ".bak".
            const std::string& original = before.at(reader.file);
            // A save may change the damaged file only if its original bytes went to ".bak" first.
            if (after[reader.file] != original && !emptyIsFine) {
                EXPECT_EQ(after[backup], original) << reader.file << " was replaced without a copy";
            }
            DrainRecords();
        }
    }
}

TEST_F(DamagedDataFiles, TwoHundredMegabyteRoutesPresetIsRefusedAtOnce)
{
    // A 200 MiB sparse file, left as a hole, so nothing near that size is written to disk.
    WriteSparseFile(DataDir() / "presets/Huge.routes.json", "{\"routes\": [", uint64_t{200} << 20);
    RunBounded("200 MB routes preset", [] { EXPECT_FALSE(LoadRoutesFile("Huge")); });
    std::vector<LogRecord> records = DrainRecords();
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records[0].level, ERROR);
    EXPECT_NE(records[0].message.find("Huge.routes.json"), std::string::npos) << records[0].message;
    // The refusal must come from the size alone, naming the routes preset's 32 MiB limit, without
    // the text being parsed.
    EXPECT_NE(records[0].message.find("larger than the 32 MiB"), std::string::npos) << records[0].message;
}

TEST_F(DamagedDataFiles, ADamagedSettingsFileNeverTurnsTheUpdateCheckBackOn)
{
    struct Case {
        const char* text;
        bool updateCheck;
    } cases[] = {
        {R"({"settings": {"checkForUpdatesOnStartup": false, "uiScale": "big"}})", false},
        {R"({"settings": {"checkForUpdatesOnStartup": true, "uiScale": "big"}})", true},
        {R"({"settings": {"checkForUpdatesOnStartup": false, "uiSc)", false},
        {R"({"settings": {"language": "\xFF"}})", false},
    };
    // A readable flag is kept even beside a bad field, as the first two cases show. When the text
    // is cut off or holds a bad byte, the check stays off rather than going back to its default of
    // on. Each case logs exactly one WARNING naming the file.
    for (const Case& c : cases) {
        WriteFile(DataDir() / "settings.json", c.text);
        LoadAppSettings();
        EXPECT_EQ(GlobalAppSettings.checkForUpdatesOnStartup, c.updateCheck) << c.text;
        std::vector<LogRecord> records = DrainRecords();
        ASSERT_EQ(records.size(), 1u) << c.text;
        EXPECT_EQ(records[0].level, WARNING);
        EXPECT_NE(records[0].message.find("settings.json"), std::string::npos);
    }
    // A missing file is a first start: defaults, the check on, nothing said.
    fs::remove(DataDir() / "settings.json");
    LoadAppSettings();
    EXPECT_TRUE(GlobalAppSettings.checkForUpdatesOnStartup);
    EXPECT_TRUE(DrainRecords().empty());
}

TEST_F(DamagedDataFiles, FailedSavesAreReportedWhenTheyHappen)
{
    // A folder in the file's place makes the final rename fail, as a full
    // or read-only disk would (root writes anywhere else).
    struct Case {
        const char* file;
        std::function<bool()> save;
    } cases[] = {
        {"settings.json", [] { return SaveAppSettings(); }},
        {"window.json", [] { return SaveWindowStateFile({0, 0, 800, 600}); }},
        {"config.json", [] { return SavePortsConfig(); }},
        {"editor.json", [] { return SaveEditorFile(); }},
        {"remote-control.json", [] { return SaveRemoteControlConfig(); }},
    };
    for (const Case& c : cases) {
        // A folder with a child in the file's place cannot be renamed over.
        fs::create_directories(DataDir() / c.file / "inside");
        DrainRecords();
        // Each save returns false, logs exactly one record above INFO naming the file, and leaves
        // the folder as it was.
        EXPECT_FALSE(c.save()) << c.file;
        std::vector<LogRecord> records = DrainRecords();
        ASSERT_EQ(records.size(), 1u) << c.file;
        EXPECT_NE(records[0].level, INFO);
        EXPECT_NE(records[0].message.find(c.file), std::string::npos) << records[0].message;
        EXPECT_TRUE(fs::is_directory(DataDir() / c.file / "inside"));
    }
}

TEST(DataFileShape, NestingAndListCapsAreCheckedBeforeParsing)
{
    // At most 1024 bytes, 3 levels of nesting and 4 items in a list: "[[[]]]" is 3 deep and fits,
    // "[[[[]]]]" is 4 and does not, and a list of 5 numbers is one item over.
    DataFileLimits limits{1024, 3, 4};
    struct Case {
        std::string text;
        bool within;
    } cases[] = {
        {"[[[]]]", true},
        {"[[[[]]]]", false},
        {R"({"a": {"b": [1, 2, 3, 4]}})", true},
        {"[1, 2, 3, 4, 5]", false},
        {R"(["[[[[", "\"[[[[", ",,,,,"])", true}, // brackets and commas inside strings do not count
        {"[[[", true},                              // broken text is the parser's to report
        {"", true},
    };
    for (const Case& c : cases) {
        std::string problem;
        EXPECT_EQ(JsonShapeWithinLimits(c.text, limits, problem), c.within) << c.text;
        // A problem text is set exactly when the shape is refused.
        EXPECT_EQ(problem.empty(), c.within) << c.text;
    }
    std::string problem;
    // ParseDataFileJson checks the shape before parsing and returns a discarded value carrying the
    // shape problem; broken syntax instead carries the parser's "parse error" text.
    EXPECT_TRUE(ParseDataFileJson("[[[[]]]]", limits, problem).is_discarded());
    EXPECT_EQ(problem, "its values are nested more than 3 levels deep");
    EXPECT_TRUE(ParseDataFileJson("[1,", limits, problem).is_discarded());
    EXPECT_NE(problem.find("parse error"), std::string::npos);
    EXPECT_EQ(ParseDataFileJson("[1, 2]", limits, problem), nlohmann::json::array({1, 2}));
}

TEST_F(DamagedDataFiles, TheReaderSaysWhyAFileCannotBeRead)
{
    fs::create_directories(root / "folder");
    ::mkfifo((root / "fifo").c_str(), 0644);
    fs::create_symlink("/dev/zero", root / "zero");
    WriteFile(root / "big", std::string(2049, 'x'));
    WriteFile(root / "fits", std::string(2048, 'x'));
    // A link to a regular file is followed and read, unlike the link to /dev/zero, which is
    // refused as a device.
    fs::create_symlink(root / "fits", root / "link");
    // Only a 2048-byte cap. "big" is one byte over, while "fits" is exactly 2048 and reads, so the
    // cap is inclusive.
    DataFileLimits limits{2048, 0, 0};
    struct Case {
        const char* name;
        DataFileStatus status;
        const char* problem;
    } cases[] = {
        {"missing", DataFileStatus::Missing, ""},
        {"folder", DataFileStatus::Unreadable, "it is a folder, not a file"},
        {"fifo", DataFileStatus::Unreadable, "it is a named pipe, not a file"},
        {"zero", DataFileStatus::Unreadable, "it is a device, not a file"},
        {"big", DataFileStatus::Unreadable, "it is larger than the 2 KiB allowed for this file"},
        {"fits", DataFileStatus::Read, ""},
        {"link", DataFileStatus::Read, ""},
    };
    for (const Case& c : cases) {
        DataFile file = ReadDataFile(root / c.name, limits);
        EXPECT_EQ(file.status, c.status) << c.name;
        EXPECT_EQ(file.problem, c.problem) << c.name;
        if (c.status == DataFileStatus::Read) {
            EXPECT_EQ(file.bytes, std::string(2048, 'x'));
        }
    }
    // An empty path counts as missing, not as unreadable.
    EXPECT_EQ(ReadDataFile({}, limits).status, DataFileStatus::Missing);
}

} // namespace
