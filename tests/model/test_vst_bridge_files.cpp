// The plug-in bridge files: instance files read and checked, the scan, the
// 500 ms poll with its grace period, and command files written for an
// instance only when its own file agrees.
#include <functional>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "core/app_info.h"
#include "core/localisation.h"
#include "core/log.h"
#include "model/vst_bridge_files.h"
#include "model/vst_command_writer.h"
#include "model/vst_instance_registry.h"
#include "support/temp_home.h"
#include "support/wait_for.h"

using nlohmann::json;

namespace {

// A fixed clock makes heartbeat ages exact, because parsing and scanning take the current time as
// an argument.
constexpr int64_t kNow = 1'700'000'000'000;

// The default file passes every check at kNow: a lower-case id, the program's own version, and a
// heartbeat of exactly now. Each case changes one field.
json InstanceFile(std::string id = "4f2a-19c3-8")
{
    return json{{"instanceId", id},   {"version", kAppVersion}, {"name", "Router"},
                {"hostName", "Live"}, {"revision", 7},          {"modifiers", json::array()},
                {"processors", json::array()}, {"heartbeatMs", kNow}};
}

// Instance files are written under Bridge()/instances and commands are read back from
// Bridge()/commands. These paths must therefore match where the bridge code looks under the
// temporary home.
class VstBridgeFiles : public TempHome {
protected:
    std::filesystem::path Bridge() const { return root / "data" / "Tarnwick" / "vst3"; }
    std::filesystem::path Instances() const { return Bridge() / "instances"; }
    std::filesystem::path Command(const std::string& id) const { return Bridge() / "commands" / (id + ".json"); }
    // The instance's file in place, and a file where the commands folder
    // belongs: no permission gets around that, not even root's. The log starts empty.
    void RefuseCommandsOf(const std::string& id)
    {
        WriteInstance(id + ".json", InstanceFile(id));
        WriteFile(Bridge() / "commands", "not a folder");
        // The queue is drained before the history is cleared, so messages from earlier steps
        // cannot turn up in the test's own count.
        DrainLogQueue();
        LogHistory = {};
    }
    void WriteInstance(const std::string& fileName, const json& file)
    {
        WriteFile(Instances() / fileName, file.dump());
    }
    // Names containing ".tmp-" are taken as temporary command files. The error_code overload makes
    // a missing commands folder give an empty list instead of throwing.
    std::vector<std::string> LeftoverTemporaryFiles() const
    {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(Bridge() / "commands", ec))
            if (entry.path().filename().string().find(".tmp-") != std::string::npos)
                names.push_back(entry.path().filename().string());
        return names;
    }
};

} // namespace

// A heartbeat is accepted only when it is less than 4000 ms old: 3999 ms passes and 4000 ms is
// refused, while a future one is accepted. The id must be lower-case, non-empty, free of path
// characters and at most kMaxVstInstanceIdLength long. A missing version is allowed, but a numeric
// one is not. The revision must be a non-negative integer.
TEST(VstInstanceFile, FieldsAreCheckedAsTheFileIsRead)
{
    struct Case {
        const char* what;
        std::function<void(json&)> change;
        bool listed;
    };
    const Case cases[] = {
        {"as written", [](json&) {}, true},
        {"heartbeat 3999 ms old", [](json& f) { f["heartbeatMs"] = kNow - 3999; }, true},
        {"heartbeat 4000 ms old", [](json& f) { f["heartbeatMs"] = kNow - 4000; }, false},
        {"heartbeat in the future", [](json& f) { f["heartbeatMs"] = kNow + 60'000; }, true},
        {"heartbeat far in the past", [](json& f) { f["heartbeatMs"] = INT64_MIN; }, false},
        {"heartbeat as a string", [](json& f) { f["heartbeatMs"] = "now"; }, false},
        {"no heartbeat", [](json& f) { f.erase("heartbeatMs"); }, false},
        {"upper-case id", [](json& f) { f["instanceId"] = "4F2A"; }, false},
        {"empty id", [](json& f) { f["instanceId"] = ""; }, false},
        {"id with a path", [](json& f) { f["instanceId"] = "../x"; }, false},
        {"id too long", [](json& f) { f["instanceId"] = std::string(kMaxVstInstanceIdLength + 1, 'a'); }, false},
        {"modifiers as an object", [](json& f) { f["modifiers"] = json::object(); }, false},
        {"no processors", [](json& f) { f.erase("processors"); }, false},
        {"no name", [](json& f) { f.erase("name"); }, false},
        {"name as a number", [](json& f) { f["name"] = 3; }, false},
        {"no version", [](json& f) { f.erase("version"); }, true},
        {"version as a number", [](json& f) { f["version"] = 1.9; }, false},
        {"negative revision", [](json& f) { f["revision"] = -1; }, false},
        {"revision as text", [](json& f) { f["revision"] = "7"; }, false},
    };
    for (const Case& c : cases) {
        json file = InstanceFile();
        c.change(file);
        EXPECT_EQ(ParseVstInstanceFile(file, kNow).has_value(), c.listed) << c.what;
    }
    EXPECT_FALSE(ParseVstInstanceFile(json::array(), kNow));

    // A missing version is read as an empty string, and the revision keeps the full unsigned
    // 64-bit range.
    json file = InstanceFile();
    file.erase("version");
    file["revision"] = UINT64_MAX;
    std::optional<VstInstance> instance = ParseVstInstanceFile(file, kNow);
    ASSERT_TRUE(instance);
    EXPECT_EQ(instance->version, "");
    EXPECT_EQ(instance->revision, UINT64_MAX);
}

TEST(VstInstanceFile, TrackColourOnlyFromAnIntegerBelowTwoToTheThirtyTwo)
{
    // Only integers from 0 to 0xFFFFFFFF give a colour. A negative value, 2^32, a fraction or a
    // string gives none.
    const std::pair<json, std::optional<uint32_t>> cases[] = {
        {0xFF0000, 0xFF0000u}, {0, 0u}, {4294967295ull, 0xFFFFFFFFu}, {-1, std::nullopt},
        {4294967296ull, std::nullopt}, {1.5, std::nullopt}, {"red", std::nullopt},
    };
    for (const auto& [value, expected] : cases) {
        json file = InstanceFile();
        file["trackColor"] = value;
        std::optional<VstInstance> instance = ParseVstInstanceFile(file, kNow);
        ASSERT_TRUE(instance) << value; // a bad colour never keeps the instance out
        EXPECT_EQ(instance->trackColor, expected) << value;
    }
}

// The name reads "host - plug-in name #" followed by the first eight characters of the id. A track
// name takes the place of both the plug-in name and the id. Control characters such as the newline
// and the escape are removed, while the printable "[2J" stays.
TEST(VstInstanceFile, DisplayNameAndCounts)
{
    VstInstance instance;
    instance.instanceId = "4f2a-19c3-8";
    instance.name = "Router";
    instance.hostName = "Live";
    EXPECT_EQ(GetVstInstanceDisplayName(instance), "Live - Router #4f2a-19c");
    instance.trackName = "Keys\n\x1b[2J";
    EXPECT_EQ(GetVstInstanceDisplayName(instance), "Live - Keys[2J");
    instance.hostName.clear();
    // An empty host is replaced by the translated "vst.unknown_host" text, so " - Keys" starts
    // right after it.
    EXPECT_EQ(GetVstInstanceDisplayName(instance).find(" - Keys"),
              std::string(Tr("vst.unknown_host")).size());

    // Every entry is counted, whatever its shape, including a bare number.
    VstListCounts counts = CountActiveEntries(json::parse(R"([{"active":false},{},{"active":true},3])"));
    EXPECT_EQ(counts.count, 4u);
    EXPECT_EQ(counts.active, 2u);
}

TEST_F(VstBridgeFiles, ScanReadsOnlyJsonFilesDirectlyInTheFolder)
{
    WriteInstance("a.json", InstanceFile("aa"));
    WriteInstance("b.JSON", InstanceFile("bb"));
    WriteInstance("c.json.bak", InstanceFile("cc"));
    WriteFile(Instances() / "sub" / "d.json", InstanceFile("dd").dump());
    WriteInstance("broken.json", "{\"instanceId\":");
    WriteInstance("copy.json", InstanceFile("aa")); // the same id twice: both listed
    std::filesystem::create_symlink(Instances() / "a.json", Instances() / "link.json");
    WriteFile(Instances() / "deep.json", std::string(100, '[') + std::string(100, ']'));
    // Larger than any instance file should be: skipped without being parsed.
    json huge = InstanceFile("ee");
    huge["name"] = std::string(5 * 1024 * 1024, 'x');
    WriteInstance("huge.json", huge);

    std::vector<VstInstance> found = ScanVstInstances(kNow);
    std::multiset<std::string> ids;
    for (const VstInstance& instance : found)
        ids.insert(instance.instanceId);
    EXPECT_EQ(ids, (std::multiset<std::string>{"aa", "aa", "aa"}));
}

// With no instances folder, the scan is empty. With neither XDG_DATA_HOME nor HOME, there is no
// data directory at all, and a command cannot be sent.
TEST_F(VstBridgeFiles, ScanOfAMissingFolderIsEmpty)
{
    EXPECT_TRUE(ScanVstInstances(kNow).empty());
    unsetenv("XDG_DATA_HOME");
    unsetenv("HOME");
    EXPECT_TRUE(GetVst3DataDirectory().empty());
    EXPECT_TRUE(ScanVstInstances(kNow).empty());
    EXPECT_FALSE(SendVstInstanceCommand("aa", 1, json::array(), json::array()));
}

// Scans run at most every 500 ms: 10'499 is skipped and 10'500 scans. An instance missing from
// disk stays listed, with its last revision, while its last sighting is at most 2000 ms old, as at
// 12'000. At 12'501, which is 2501 ms after 10'000, it is removed along with its lastSeenMs entry,
// and one disconnect message is logged.
TEST_F(VstBridgeFiles, PollKeepsVanishedInstancesTwoSecondsThenLogsThem)
{
    DrainLogQueue();
    LogHistory = {};
    VstInstanceRegistry registry;
    VstInstance router;
    router.instanceId = "4f2a-19c3-8";
    router.name = "Router";
    router.hostName = "Live";
    router.revision = 3;
    std::vector<VstInstance> onDisk{router};
    auto scan = [&] { return onDisk; };
    auto messages = [] {
        DrainLogQueue();
        std::vector<std::string> out;
        for (const LogHistoryEntry& entry : LogHistory.entries)
            out.push_back(entry.message);
        LogHistory = {};
        return out;
    };

    PollVstInstances(registry, 10'000, scan);
    ASSERT_EQ(registry.instances.size(), 1u);
    EXPECT_EQ(messages(), std::vector<std::string>{"VST instance connected: Live - Router #4f2a-19c (4f2a-19c3-8)"});

    onDisk.clear();
    PollVstInstances(registry, 10'499, scan); // too soon: nothing scanned
    PollVstInstances(registry, 10'500, scan);
    ASSERT_EQ(registry.instances.size(), 1u);
    EXPECT_EQ(registry.instances[0].revision, 3u);
    PollVstInstances(registry, 12'000, scan);
    EXPECT_EQ(registry.instances.size(), 1u);
    EXPECT_TRUE(messages().empty());
    PollVstInstances(registry, 12'001, scan); // still too soon
    PollVstInstances(registry, 12'501, scan);
    EXPECT_TRUE(registry.instances.empty());
    EXPECT_TRUE(registry.lastSeenMs.empty());
    EXPECT_EQ(messages(),
              std::vector<std::string>{"VST instance disconnected: Live - Router #4f2a-19c (4f2a-19c3-8)"});
}

TEST_F(VstBridgeFiles, CommandIsWrittenCompactWithSortedKeysAndNoTemporaryFileLeft)
{
    WriteInstance("ab-12.json", InstanceFile("ab-12"));
    json modifiers = json::array({json{{"name", "Soft \u00e9"}, {"active", true}}});
    // The keys come out sorted and compact, the "é" is kept as UTF-8 rather than escaped, and a
    // revision of UINT64_MAX is written in full.
    ASSERT_TRUE(SendVstInstanceCommand("ab-12", UINT64_MAX, modifiers, json::array()));
    EXPECT_EQ(ReadFile(Command("ab-12")),
              R"({"modifiers":[{"active":true,"name":"Soft é"}],"processors":[],"revision":18446744073709551615,)"
              R"("version":"1.9.0-za410v6"})");
    EXPECT_TRUE(LeftoverTemporaryFiles().empty());

    // A second command replaces the first.
    ASSERT_TRUE(SendVstInstanceCommand("ab-12", 9, json::array(), json::array()));
    EXPECT_EQ(json::parse(ReadFile(Command("ab-12")))["revision"], 9);
}

TEST_F(VstBridgeFiles, CommandIsRefusedUnlessTheInstanceFileAgrees)
{
    // Each of these files makes a send fail for a different reason: the file names another id, has
    // no version, has a numeric version or has a different version.
    WriteInstance("ab.json", InstanceFile("cd")); // names another id
    json noVersion = InstanceFile("ef");
    noVersion.erase("version");
    WriteInstance("ef.json", noVersion);
    json numberVersion = InstanceFile("ff");
    numberVersion["version"] = 190;
    WriteInstance("ff.json", numberVersion);
    json otherVersion = InstanceFile("fa");
    otherVersion["version"] = "1.8.0";
    WriteInstance("fa.json", otherVersion);
    WriteInstance("fb.json", InstanceFile("fb"));

    // Besides the disagreeing files, a missing file fails, and so does an id that is upper-case,
    // empty or contains a path.
    for (const char* id : {"ab", "ef", "ff", "fa", "missing", "../instances/fb", "FB", "", "a/b"})
        EXPECT_FALSE(SendVstInstanceCommand(id, 1, json::array(), json::array())) << id;
    // Modifiers given as an object are refused even for the valid "fb". None of the refused sends
    // creates the commands folder; only the accepted one below may.
    EXPECT_FALSE(SendVstInstanceCommand("fb", 1, json::object(), json::array()));
    EXPECT_FALSE(std::filesystem::exists(Bridge() / "commands"));
    EXPECT_TRUE(SendVstInstanceCommand("fb", 1, json::array(), json::array()));
}

TEST_F(VstBridgeFiles, CommandNeverFollowsAPlantedLinkAndCleansUpAFailedRename)
{
    WriteInstance("ab.json", InstanceFile("ab"));
    std::filesystem::create_directories(Bridge() / "commands");
    // The temporary name is the command path plus ".tmp-" plus the hash of this thread's id. That
    // is where the link is planted, because the direct send writes on the calling thread.
    std::string temp = Command("ab").string() + ".tmp-" +
                       std::to_string(std::hash<std::thread::id>{}(std::this_thread::get_id()));
    std::filesystem::path victim = root / "victim.txt";
    WriteFile(victim, "keep me");
    std::filesystem::create_symlink(victim, temp);
    ASSERT_TRUE(SendVstInstanceCommand("ab", 2, json::array(), json::array()));
    // The planted link is not written through: the victim keeps its content, and the command file
    // ends up as a regular file rather than a link.
    EXPECT_EQ(ReadFile(victim), "keep me");
    EXPECT_FALSE(std::filesystem::is_symlink(Command("ab")));

    // A folder in the command file's place makes the rename fail.
    std::filesystem::remove(Command("ab"));
    // A non-empty folder at the command path makes the final rename fail. The send then reports
    // false and leaves no temporary file behind.
    std::filesystem::create_directories(Command("ab") / "x");
    EXPECT_FALSE(SendVstInstanceCommand("ab", 3, json::array(), json::array()));
    EXPECT_TRUE(LeftoverTemporaryFiles().empty());
}

// Commands leave through the writer thread: read back once written, the last
// of many rapid ones is the one on disk, quitting right after a change still
// writes it, and a command that could not be written is reported once.
TEST_F(VstBridgeFiles, QueuedCommandsReachTheDiskNewestLastAndBeforeTheWriterStops)
{
    WriteInstance("ab.json", InstanceFile("ab"));
    WriteInstance("cd.json", InstanceFile("cd"));
    auto written = [&](const std::string& id) { return json::parse(ReadFile(Command(id))); };
    auto lists = [](int transpose) { return json::array({json{{"transpose", transpose}}}); };

    ASSERT_TRUE(QueueVstInstanceCommand("ab", 8, lists(3), json::array()));
    // The file is read right after the flush, so the flush must return only once the queued
    // command is on disk.
    FlushVstInstanceCommands();
    EXPECT_EQ(written("ab"), (json{{"modifiers", lists(3)}, {"processors", json::array()}, {"revision", 8},
                                   {"version", kAppVersion}}));

    // Three hundred commands go to each id. Only the newest matters: for ab that is revision 400
    // with transpose 300 % 100 = 0, and for cd revision 1300.
    for (int i = 1; i <= 300; ++i) {
        ASSERT_TRUE(QueueVstInstanceCommand("ab", 100 + i, lists(i % 100), json::array()));
        ASSERT_TRUE(QueueVstInstanceCommand("cd", 1000 + i, json::array(), lists(i % 50)));
    }
    FlushVstInstanceCommands();
    EXPECT_EQ(written("ab")["revision"], 400);
    EXPECT_EQ(written("ab")["modifiers"], lists(0));
    EXPECT_EQ(written("cd")["revision"], 1300);
    EXPECT_TRUE(LeftoverTemporaryFiles().empty());

    // Quit right after a change: the writer stops only once it is written.
    ASSERT_TRUE(QueueVstInstanceCommand("ab", 401, lists(7), json::array()));
    StopVstCommandWriter();
    EXPECT_EQ(written("ab")["revision"], 401);
    EXPECT_EQ(written("ab")["modifiers"], lists(7));

    // Refused outright, or failed on the writer (no instance file): reported once.
    EXPECT_FALSE(QueueVstInstanceCommand("A/B", 1, json::array(), json::array()));
    EXPECT_FALSE(QueueVstInstanceCommand("ab", 1, json::object(), json::array()));
    ASSERT_TRUE(QueueVstInstanceCommand("ef", 5, json::array(), json::array()));
    FlushVstInstanceCommands();
    EXPECT_EQ(TakeFailedVstInstanceCommand("ef"), std::optional<uint64_t>(5));
    EXPECT_EQ(TakeFailedVstInstanceCommand("ef"), std::nullopt);
    EXPECT_EQ(TakeFailedVstInstanceCommand("ab"), std::nullopt);
    StopVstCommandWriter();
}

// A commands folder that takes nothing: one WARNING with the reason, and the
// newest command reaches the disk by itself once the folder takes files,
// with nobody queuing it again.
TEST_F(VstBridgeFiles, ACommandTheFolderRefusesIsToldOnceAndWrittenWhenItCan)
{
    // A file stands where the commands folder belongs, so no command can be written until it goes.
    RefuseCommandsOf("ab");
    auto warnings = [] {
        DrainLogQueue();
        std::vector<std::string> out;
        for (const LogHistoryEntry& entry : LogHistory.entries)
            out.push_back(std::string(LogLevelName(entry.level)) + " " + entry.message);
        LogHistory = {};
        return out;
    };

    ASSERT_TRUE(QueueVstInstanceCommand("ab", 5, json::array(), json::array()));
    FlushVstInstanceCommands();
    const std::vector<std::string> told = warnings();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_TRUE(told[0].starts_with("WARNING Could not write the command file of plug-in instance ab: ")) << told[0];
    // The writer keeps the refused command and tries it again, so it is not reported as failed.
    EXPECT_EQ(TakeFailedVstInstanceCommand("ab"), std::nullopt) << "nothing for the editor to send again";

    // Newer edits while it waits: the newest wins, and nothing more is told.
    ASSERT_TRUE(QueueVstInstanceCommand("ab", 6, json::array({json{{"transpose", 2}}}), json::array()));
    FlushVstInstanceCommands();
    ASSERT_TRUE(WaitFor([] { return VstInstanceCommandTries("ab") >= 3; })) << "two tries in the background";
    EXPECT_TRUE(warnings().empty());

    // Once the blocking file is gone, the waiting command is written without being queued again,
    // and a single INFO message reports it.
    std::filesystem::remove(Bridge() / "commands");
    ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(Command("ab")); }));
    EXPECT_EQ(json::parse(ReadFile(Command("ab")))["revision"], 6);
    FlushVstInstanceCommands();
    EXPECT_EQ(warnings(), std::vector<std::string>{"INFO The edits for plug-in instance ab reached its command file."});
    StopVstCommandWriter();
}

// Quitting while the folder still refuses: one last try, then it gives up
// and says so instead of holding the quit.
TEST_F(VstBridgeFiles, QuittingWithACommandTheFolderRefusesEndsAndSaysSo)
{
    // Quitting does not wait on the refusing folder. The log ends with the warning followed by the
    // message that the edits were not written.
    RefuseCommandsOf("cd");
    ASSERT_TRUE(QueueVstInstanceCommand("cd", 3, json::array(), json::array()));
    FlushVstInstanceCommands();
    StopVstCommandWriter();
    DrainLogQueue();
    ASSERT_EQ(LogHistory.entries.size(), 2u);
    EXPECT_EQ(LogHistory.entries[1].message,
              "The latest edits for plug-in instance cd could not be written before quitting.");
    LogHistory = {};
}
