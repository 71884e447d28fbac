// The whole start-up and shutdown against the real sequencer: the start-up
// preset, publication, remote control, loopbacks, and every file saved.
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "alsa/seq_peer.h"

#include "app/event_pump.h"
#include "app/startup.h"
#include "core/log.h"
#include "core/settings.h"
#include "engine/midi_task_queue.h"
#include "engine/remote_control.h"
#include "engine/route_runtime_state.h"
#include "model/port.h"
#include "model/routes_document.h"
#include "model/routes_file.h"
#include "support/monitor_queues.h"

namespace {

namespace fs = std::filesystem;

// The whole program runs the worker, whose reports to the window outlive it.
class AppStartup : public TempHome {
protected:
    // TempHome's set-up runs first. The monitor queues are then emptied, so reports left behind by
    // an earlier test's worker do not reach this one.
    void SetUp() override
    {
        TempHome::SetUp();
        EmptyMonitorQueues();
    }
    // Emptied before TempHome's teardown, so this test's worker reports are gone before the next
    // test starts.
    void TearDown() override
    {
        EmptyMonitorQueues();
        TempHome::TearDown();
    }
};

TEST_F(AppStartup, StartsEverythingInOrderAndSavesEveryFileOnShutdown)
{
    if (!fs::exists("/dev/snd/seq"))
        GTEST_SKIP() << "SKIPPED: needs the ALSA sequencer (scripts/test-alsa runs it in the VM)";

    RoutesDocument& document = GetRoutesDocument();
    Route route;
    route.name = "Stage piano";
    document.routes = {route};
    // The route is saved as the preset "Live" and then cleared from the document, so a route found
    // after start-up can only have come from loading that preset.
    ASSERT_TRUE(SaveRoutesFile("Live"));
    document.routes.clear();

    // The settings name "Live" as the start-up preset, ask for two endpoints and turn off the
    // update check at start-up.
    WriteFile(DataDir() / "settings.json",
              R"({"settings": {"startupRoutePreset": "Live", "numEndpoints": 2, "checkForUpdatesOnStartup": false}})");
    // The mapping's programIndex of 300 lies outside 0..127. The checks below expect it to be
    // loaded, and saved on shutdown, as 127.
    WriteFile(DataDir() / "remote-control.json",
              R"({"inputPortId": 5, "mappings": [{"programIndex": 300, "presetName": "Live"}]})");

    ASSERT_EQ(InitializeApplication(), 0);
    EXPECT_TRUE(ApplicationStarted());
    EXPECT_TRUE(Midi::IsBackendWorkerRunning());

    ASSERT_EQ(document.routes.size(), 1u);
    EXPECT_EQ(document.routes[0].name, "Stage piano");
    // The loaded preset counts as both saved and published: the document is not dirty, the two
    // hashes match, and the published snapshot holds the same route.
    EXPECT_FALSE(IsRoutesDocumentDirty());
    EXPECT_EQ(document.publishedHash, document.savedHash);
    RoutesSnapshotPtr published = LoadRoutesSnapshot();
    ASSERT_TRUE(published);
    ASSERT_EQ(published->size(), 1u);
    EXPECT_EQ((*published)[0].name, "Stage piano");

    EXPECT_EQ(RemoteControlInputPort.load(), 5u);
    ASSERT_EQ(GetRemoteControlConfig().mappings.size(), 1u);
    EXPECT_EQ(GetRemoteControlConfig().mappings[0].programIndex, 127);

    int loopbackPorts = 0;
    for (const Port& port : MasterPortList)
        if (port.loopbackIndex >= 0)
            ++loopbackPorts;
    // Two endpoints, each listed as a source and a destination, give 2 × 2 = 4 loopback ports.
    EXPECT_EQ(loopbackPorts, 4) << "two loopback endpoints, each a source and a destination";

    // A port appearing while running is announced by ALSA and taken in by
    // the next pump.
    {
        SeqPeer peer("Pump Peer");
        ASSERT_GE(peer.AddSource("Keys Out"), 0);
        // Waits for the session's portsChanged flag before pumping, so ProcessUiEvents has the
        // announcement to take in.
        EXPECT_TRUE(WaitUntil([] { return Midi::GetAlsaMidiSession().portsChanged.load(); }));
        ProcessUiEvents();
        bool seen = false;
        std::string listed;
        for (const Port& port : MasterPortList) {
            // Every listed port is written out, so a failure shows what the list held.
            listed += port.endpointId + " \"" + port.name + "\" / \"" + port.endpointName + "\"\n";
            // "Keys Out" may appear in either the port name or the endpoint name, so both are
            // searched at once.
            seen = seen || (port.available && (port.name + port.endpointName).find("Keys Out") != std::string::npos);
        }
        EXPECT_TRUE(seen) << "the new port is in the port list:\n" << listed;
    }

    ShutdownApplication();
    EXPECT_FALSE(Midi::IsBackendWorkerRunning());
    // Shutdown must leave all four files on disk, including config.json and editor.json, which
    // were not written before start-up.
    for (const char* name : {"config.json", "editor.json", "settings.json", "remote-control.json"})
        EXPECT_TRUE(fs::is_regular_file(DataDir() / name)) << name;
    EXPECT_NE(ReadFile(DataDir() / "remote-control.json").find("\"programIndex\": 127"), std::string::npos);
    // editor.json keeps the recently used presets, so "Live" appears in it.
    EXPECT_NE(ReadFile(DataDir() / "editor.json").find("Live"), std::string::npos) << "recent presets kept";

    // The document, its saved hash and the remote-control settings are globals that outlive the
    // test, so they are reset for later tests in the same process.
    document.routes.clear();
    document.savedHash = MarkRoutesSaved();
    GetRemoteControlConfig() = RemoteControlConfig{};
    RemoteControlInputPort.store(~uint64_t{0});
}

// A musician's very first start: no files yet, nothing to warn about.
TEST_F(AppStartup, FirstStartWithDefaultSettingsReportsNoProblem)
{
    if (!fs::exists("/dev/snd/seq"))
        GTEST_SKIP() << "SKIPPED: needs the ALSA sequencer (scripts/test-alsa runs it in the VM)";
    GlobalAppSettings = MakeDefaultAppSettings();
    // MasterPortList and LogHistory are globals. Clearing them keeps ports and log entries from
    // earlier tests out of this check.
    MasterPortList.clear(); // a new process starts with none
    LogHistory = {};
    ASSERT_EQ(InitializeApplication(), 0);
    ProcessUiEvents();
    ShutdownApplication();
    // Any WARNING or ERROR logged during the start fails the test.
    for (const LogHistoryEntry& entry : LogHistory.entries)
        EXPECT_TRUE(entry.level == INFO || entry.level == DEBUG) << entry.message;
    LogHistory = {};
}

// A damaged data folder: the program starts and stops in a bounded time,
// says which files it could not read, and loses none of them.
TEST_F(AppStartup, ADamagedDataFolderStartsAndStopsKeepingEveryFile)
{
    if (!fs::exists("/dev/snd/seq"))
        GTEST_SKIP() << "SKIPPED: needs the ALSA sequencer (scripts/test-alsa runs it in the VM)";
    // Each data file is damaged in its own way. settings.json is a FIFO. The preset begins an
    // unfinished JSON array and is padded to 200 << 20 = 209715200 bytes. config.json holds a
    // million nulls. editor.json is a directory. remote-control.json nests 100000 arrays deep.
    fs::create_directories(DataDir() / "presets");
    ASSERT_EQ(::mkfifo((DataDir() / "settings.json").c_str(), 0644), 0);
    {
        std::ofstream huge(DataDir() / "presets" / "Default.routes.json", std::ios::binary);
        huge << "{\"routes\": [";
    }
    fs::resize_file(DataDir() / "presets" / "Default.routes.json", uint64_t{200} << 20);
    std::string nulls = "{\"ports\": [null";
    for (int i = 1; i < 1000000; ++i)
        nulls += ",null";
    nulls += "]}";
    WriteFile(DataDir() / "config.json", nulls);
    fs::create_directories(DataDir() / "editor.json" / "inside");
    const std::string deep = "{\"future\": " + std::string(100000, '[') + std::string(100000, ']') + "}";
    WriteFile(DataDir() / "remote-control.json", deep);

    MasterPortList.clear();
    DrainLogQueue();
    LogHistory = {};
    // The whole start and stop is timed. Dealing with the FIFO and the large or deep files must
    // not stretch it past 60 seconds.
    auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(InitializeApplication(), 0);
    ProcessUiEvents();
    ShutdownApplication();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60));

    // Each damaged file must be named by at least one WARNING or ERROR.
    for (const char* name : {"settings.json", "Default.routes.json", "config.json", "editor.json",
                             "remote-control.json"}) {
        bool named = false;
        for (const LogHistoryEntry& entry : LogHistory.entries)
            named = named || (entry.level != INFO && entry.level != DEBUG && entry.message.find(name) != std::string::npos);
        EXPECT_TRUE(named) << "no WARNING or ERROR names " << name;
    }
    // The FIFO, the large preset and the editor.json directory stay as they were. The original
    // text of config.json and remote-control.json survives in a .bak copy.
    EXPECT_TRUE(fs::is_fifo(DataDir() / "settings.json"));
    EXPECT_EQ(fs::file_size(DataDir() / "presets" / "Default.routes.json"), uint64_t{200} << 20);
    EXPECT_EQ(ReadFile(DataDir() / "config.json.bak"), nulls);
    EXPECT_TRUE(fs::is_directory(DataDir() / "editor.json" / "inside"));
    EXPECT_EQ(ReadFile(DataDir() / "remote-control.json.bak"), deep);
    // The global settings and log history are reset for later tests in the same process.
    LogHistory = {};
    GlobalAppSettings = MakeDefaultAppSettings();
}

} // namespace
