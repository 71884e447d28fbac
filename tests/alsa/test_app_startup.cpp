// The whole start-up and shutdown against the real sequencer: the start-up
// preset, publication, remote control, loopbacks, and every file saved.
#include <filesystem>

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

namespace {

namespace fs = std::filesystem;

class AppStartup : public TempHome {};

TEST_F(AppStartup, StartsEverythingInOrderAndSavesEveryFileOnShutdown)
{
    if (!fs::exists("/dev/snd/seq"))
        GTEST_SKIP() << "SKIPPED: needs the ALSA sequencer (scripts/test-alsa runs it in the VM)";

    RoutesDocument& document = GetRoutesDocument();
    Route route;
    route.name = "Stage piano";
    document.routes = {route};
    ASSERT_TRUE(SaveRoutesFile("Live"));
    document.routes.clear();

    WriteFile(DataDir() / "settings.json",
              R"({"settings": {"startupRoutePreset": "Live", "numEndpoints": 2, "checkForUpdatesOnStartup": false}})");
    WriteFile(DataDir() / "remote-control.json",
              R"({"inputPortId": 5, "mappings": [{"programIndex": 300, "presetName": "Live"}]})");

    ASSERT_EQ(InitializeApplication(), 0);
    EXPECT_TRUE(ApplicationStarted());
    EXPECT_TRUE(Midi::IsBackendWorkerRunning());

    ASSERT_EQ(document.routes.size(), 1u);
    EXPECT_EQ(document.routes[0].name, "Stage piano");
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
    EXPECT_EQ(loopbackPorts, 4) << "two loopback endpoints, each a source and a destination";

    // A port appearing while running is announced by ALSA and taken in by
    // the next pump.
    {
        SeqPeer peer("Pump Peer");
        ASSERT_GE(peer.AddSource("Keys Out"), 0);
        EXPECT_TRUE(WaitUntil([] { return Midi::GetAlsaMidiSession().portsChanged.load(); }));
        ProcessUiEvents();
        bool seen = false;
        std::string listed;
        for (const Port& port : MasterPortList) {
            listed += port.endpointId + " \"" + port.name + "\" / \"" + port.endpointName + "\"\n";
            seen = seen || (port.available && (port.name + port.endpointName).find("Keys Out") != std::string::npos);
        }
        EXPECT_TRUE(seen) << "the new port is in the port list:\n" << listed;
    }

    ShutdownApplication();
    EXPECT_FALSE(Midi::IsBackendWorkerRunning());
    for (const char* name : {"config.json", "editor.json", "settings.json", "remote-control.json"})
        EXPECT_TRUE(fs::is_regular_file(DataDir() / name)) << name;
    EXPECT_NE(ReadFile(DataDir() / "remote-control.json").find("\"programIndex\": 127"), std::string::npos);
    EXPECT_NE(ReadFile(DataDir() / "editor.json").find("Live"), std::string::npos) << "recent presets kept";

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
    MasterPortList.clear(); // a new process starts with none
    LogHistory.clear();
    ASSERT_EQ(InitializeApplication(), 0);
    ProcessUiEvents();
    ShutdownApplication();
    for (const LogHistoryEntry& entry : LogHistory)
        EXPECT_TRUE(entry.level == INFO || entry.level == DEBUG) << entry.message;
    LogHistory.clear();
}

} // namespace
