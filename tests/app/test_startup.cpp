/*
 * Drives the program's start-up and shutdown against a temporary home, checking what they read,
 * write, clean up or leave alone. The tests cover several paths: parsing and loading the
 * remote-control file, restoring the editor state, a start that fails for want of a sequencer, a
 * second copy that meets the instance lock, and removal of leftover temporary files. The
 * remote-control parsing tests call the parser directly and need no fixture. The Startup fixture
 * puts back every global that start-up and shutdown touch, so that each test begins as if no start
 * had run. The lock tests take the instance lock file with flock themselves, so that
 * InitializeApplication finds it already held.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "app/startup.h"
#include "core/localisation.h"
#include "core/log.h"
#include "core/platform/platform.h"
#include "engine/midi_task_queue.h"
#include "engine/remote_control.h"
#include "engine/scales.h"
#include "model/editor_state.h"
#include "support/temp_home.h"
#include "ui/main_window_reset.h"

namespace {

namespace fs = std::filesystem;

// A start-up and its shutdown go through the whole process: what they read
// in and stopped is put back as the tests after them expect it.
class Startup : public TempHome {
protected:
    void TearDown() override
    {
        GetRemoteControlConfig() = RemoteControlConfig{};
        // All ones is the no-port value, as the parsing tests below show for both -1 and the full
        // unsigned maximum.
        RemoteControlInputPort.store(~uint64_t{0});
        // Drains the log queue so that records left by one test are not counted by the next.
        while (LogQueue().TryPop()) {
        }
        SetLogFileOurs(true);
        ResetMainWindowState();
        WelcomeRequested() = false;
        GetMidiTaskQueue().accepting.store(true); // as before the first start
        // The base TearDown runs last, only after every global above has been reset.
        TempHome::TearDown();
    }
};

TEST(RemoteControlFile, ProgramsAreClampedAndNullMappingsAreEmpty)
{
    // 300 is clamped to 127 and -5 to 0. A null entry becomes {0, ""}, and an entry with no
    // programIndex gets 0.
    RemoteControlConfig config = ParseRemoteControlText(R"({
        "inputPortId": 1234,
        "mappings": [{"programIndex": 300, "presetName": "Loud"}, {"programIndex": -5, "presetName": "Soft"},
                     null, {"presetName": "NoProgram"}]})");
    EXPECT_EQ(config.inputPortId, 1234u);
    // The null entry still takes a slot, so the count is four, not three.
    ASSERT_EQ(config.mappings.size(), 4u);
    EXPECT_EQ(config.mappings[0].programIndex, 127);
    EXPECT_EQ(config.mappings[1].programIndex, 0);
    EXPECT_EQ(config.mappings[1].presetName, "Soft");
    EXPECT_EQ(config.mappings[2].programIndex, 0);
    EXPECT_EQ(config.mappings[2].presetName, "");
    EXPECT_EQ(config.mappings[3].programIndex, 0);
}

TEST(RemoteControlFile, NoPortHasTwoSpellings)
{
    // -1 and 18446744073709551615 both mean no port, and a null document gives no port as well.
    EXPECT_EQ(ParseRemoteControlText(R"({"inputPortId": -1})").inputPortId, ~uint64_t{0});
    EXPECT_EQ(ParseRemoteControlText(R"({"inputPortId": 18446744073709551615})").inputPortId, ~uint64_t{0});
    EXPECT_EQ(ParseRemoteControlText("null").inputPortId, ~uint64_t{0});
    EXPECT_EQ(ParseRemoteControlText("{}").mappings.size(), 0u);
    // Parsing throws when mappings is not an array, when an entry is not an object or null, or
    // when the text is not JSON at all.
    EXPECT_ANY_THROW(ParseRemoteControlText(R"({"mappings": {}})"));
    EXPECT_ANY_THROW(ParseRemoteControlText(R"({"mappings": [3]})"));
    EXPECT_ANY_THROW(ParseRemoteControlText("{"));
}

TEST_F(Startup, RemoteControlFileKeepsBareNamesAndAtMost128Mappings)
{
    std::string mappings = R"({"programIndex": 1, "presetName": "../../.bashrc"},)"
                           R"({"programIndex": 2, "presetName": "Stage"})";
    // The 2 leading entries plus 140 here make 142, which is the count the warning reports.
    for (int i = 0; i < 140; ++i)
        mappings += R"(,{"programIndex": 3, "presetName": "Later"})";
    WriteFile(DataDir() / "remote-control.json", R"({"inputPortId": 9, "mappings": [)" + mappings + "]}");
    LoadRemoteControlConfig();
    const RemoteControlConfig& config = GetRemoteControlConfig();
    ASSERT_EQ(config.mappings.size(), 128u);
    // A name that looks like a path is emptied rather than dropped, so the mapping keeps its slot
    // and loads nothing.
    EXPECT_EQ(config.mappings[0], (RemoteControlMapping{1, ""})) << "a path is never a preset name";
    EXPECT_EQ(config.mappings[1], (RemoteControlMapping{2, "Stage"}));
    std::vector<std::string> warnings;
    while (auto record = LogQueue().TryPop())
        if (record->level == WARNING)
            warnings.push_back(record->message);
    // Exactly two warnings are expected: one for the cut to 128 entries and one for the rejected
    // name.
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_EQ(warnings[0], "remote-control.json holds 142 mappings; only the first 128 are kept.");
    EXPECT_EQ(warnings[1], "Remote control: program 1 names \"../../.bashrc\", which is not a preset name; the "
                           "mapping loads nothing.");
    EXPECT_FALSE(fs::exists(DataDir() / "remote-control.json.bak")) << "a readable file is not kept aside";
}

TEST_F(Startup, RemoteControlSavedThenLoaded)
{
    // The no-port value is saved as its full decimal number, not as -1.
    GetRemoteControlConfig() = {~uint64_t{0}, {{5, "Verse"}, {127, "Chorus \xE2\x99\xAA"}}};
    ASSERT_TRUE(SaveRemoteControlConfig());
    // Keys are written in alphabetical order with a two-space indent, and non-ASCII bytes go out
    // raw rather than escaped.
    EXPECT_EQ(ReadFile(DataDir() / "remote-control.json"),
              "{\n  \"inputPortId\": 18446744073709551615,\n  \"mappings\": [\n    {\n      \"presetName\": \"Verse\",\n"
              "      \"programIndex\": 5\n    },\n    {\n      \"presetName\": \"Chorus \xE2\x99\xAA\",\n"
              "      \"programIndex\": 127\n    }\n  ]\n}");

    WriteFile(DataDir() / "remote-control.json", R"({"inputPortId": 77, "mappings": [{"programIndex": 9}]})");
    LoadRemoteControlConfig();
    EXPECT_EQ(GetRemoteControlConfig().inputPortId, 77u);
    // Loading also publishes the port to RemoteControlInputPort, not only to the config.
    EXPECT_EQ(RemoteControlInputPort.load(), 77u);
    // An entry without presetName still loads as a mapping.
    ASSERT_EQ(GetRemoteControlConfig().mappings.size(), 1u);
}

TEST_F(Startup, UnreadableRemoteControlFileGivesNoPortAndIsKept)
{
    WriteFile(DataDir() / "remote-control.json", R"({"inputPortId": "seven"})");
    // The port is set to 5 first, so the test can see the failed load overwrite it with no port.
    RemoteControlInputPort.store(5);
    LoadRemoteControlConfig();
    EXPECT_EQ(GetRemoteControlConfig(), RemoteControlConfig{});
    EXPECT_EQ(RemoteControlInputPort.load(), ~uint64_t{0});
    // The .bak file keeps the unreadable text byte for byte.
    EXPECT_EQ(ReadFile(DataDir() / "remote-control.json.bak"), R"({"inputPortId": "seven"})");

    // Both files are removed so that the second load meets a missing file, not a broken one.
    fs::remove(DataDir() / "remote-control.json");
    fs::remove(DataDir() / "remote-control.json.bak");
    LoadRemoteControlConfig();
    EXPECT_FALSE(fs::exists(DataDir() / "remote-control.json.bak")) << "a missing file is not unreadable";
}

TEST_F(Startup, EditorStateRestoredWithTheOldFullKeyboardRangeMended)
{
    struct Case {
        const char* text;
        int32_t first;
        int32_t last;
    };
    // Only the exact pair 0..127 is mended to 21..108; either end on its own is left as read.
    const Case cases[] = {
        {R"({"onscreenKeyboardFirstNote": 0, "onscreenKeyboardLastNote": 127, "globalScaleRoot": 7})", 21, 108},
        {R"({"onscreenKeyboardFirstNote": 0, "onscreenKeyboardLastNote": 100, "globalScaleRoot": 7})", 0, 100},
        {R"({"onscreenKeyboardFirstNote": 5, "onscreenKeyboardLastNote": 127, "globalScaleRoot": 7})", 5, 127},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        WriteFile(DataDir() / "editor.json", c.text);
        // The scale root is reset to 0, so a 7 afterwards proves the file was applied.
        GlobalScaleRoot.store(0);
        LoadEditorStateFile();
        EXPECT_EQ(GetEditorState().onscreenKeyboardFirstNote, c.first);
        EXPECT_EQ(GetEditorState().onscreenKeyboardLastNote, c.last);
        EXPECT_EQ(GlobalScaleRoot.load(), 7);
    }

    // A field of the wrong type makes the whole file unreadable: the defaults stay, the scale root
    // is not applied, and the file is kept as .bak.
    WriteFile(DataDir() / "editor.json", R"({"onscreenKeyboardFirstNote": "low", "globalScaleRoot": 7})");
    LoadEditorStateFile();
    EXPECT_EQ(GetEditorState().onscreenKeyboardFirstNote, EditorState{}.onscreenKeyboardFirstNote);
    EXPECT_EQ(GlobalScaleRoot.load(), 0);
    EXPECT_TRUE(fs::exists(DataDir() / "editor.json.bak"));
    // The fixture's TearDown does not reset the editor state, so this test does it here.
    GetEditorState() = EditorState{};
}

// Outside the sequencer VM there is no /dev/snd/seq: start-up must fail with
// the session's code, and the shutdown that follows must leave every file of
// the user exactly as it was.
TEST_F(Startup, FailedStartLeavesTheUsersFilesAlone)
{
    if (fs::exists("/dev/snd/seq"))
        GTEST_SKIP() << "SKIPPED: this machine has an ALSA sequencer";
    // The files include an unknown key, an empty preset name and broken JSON; none of them may be
    // rewritten or backed up.
    const std::pair<const char*, const char*> files[] = {
        {"settings.json", "{\"settings\": {\"uiScale\": 1.5, \"unknown\": true, \"startupRoutePreset\": \"\"}}\n"},
        {"editor.json", "{ \"onscreenKeyboardFirstNote\": 0 }"},
        {"config.json", "[not even json"},
        {"remote-control.json", "{\"inputPortId\": 3}"},
        {"window.json", "{}"},
    };
    for (auto [name, text] : files)
        WriteFile(DataDir() / name, text);

    testing::internal::CaptureStderr();
    int code = InitializeApplication();
    // ShutdownApplication runs after the failed start too, and this call must not write any of the
    // files.
    ShutdownApplication();
    std::string err = testing::internal::GetCapturedStderr();

    EXPECT_EQ(code, 1);
    EXPECT_FALSE(ApplicationStarted());
    // The first debug line of start-up reaches stderr even though start-up then fails.
    EXPECT_NE(err.find("[DEBUG] Initializing Tarnwick 1.9.0-za410v6..."), std::string::npos) << err;
    for (auto [name, text] : files)
        EXPECT_EQ(ReadFile(DataDir() / name), text) << name;
    // There is no .bak even for the broken config.json, so the failed start never got as far as
    // reading it.
    for (const auto& entry : fs::directory_iterator(DataDir()))
        EXPECT_NE(entry.path().extension(), ".bak") << entry.path();
}

// A second copy started on the same data (from the menu while the first sits
// in the tray) says so and quits before it reads, opens or writes anything:
// at its quit it would otherwise write its own files over the first copy's.
TEST_F(Startup, ASecondCopyStopsWithAClearErrorAndLeavesTheFilesAlone)
{
    const std::pair<const char*, const char*> files[] = {
        {"settings.json", "{\"settings\": {\"uiScale\": 1.5}}"},
        {"config.json", "{\"ports\": []}"},
        {"editor.json", "{}"},
    };
    for (auto [name, text] : files)
        WriteFile(DataDir() / name, text);
    // This line belongs to the first copy; the second copy must not append to application.log.
    const std::string firstLog = "2026-03-01 14:05:09 [INFO] The first copy's line.\n";
    WriteFile(DataDir() / "application.log", firstLog);
    // The first copy, as another process would hold it.
    int first = ::open(InstanceLockFilePath().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(first, 0);
    // LOCK_NB makes the test fail rather than hang if something else already holds the lock.
    ASSERT_EQ(::flock(first, LOCK_EX | LOCK_NB), 0);

    testing::internal::CaptureStderr();
    int code = InitializeApplication();
    ShutdownApplication();
    // A SIGTERM as it quits: the ending's line (app/main_loop.cpp).
    LogMessage(INFO, "Quit on SIGTERM while starting up.");
    // The quit line reaches stderr (checked below) but not the first copy's log file.
    DrainLogQueueAtEnding();
    std::string err = testing::internal::GetCapturedStderr();
    ::close(first);

    EXPECT_EQ(code, kAnotherInstanceRunning);
    EXPECT_FALSE(ApplicationStarted());
    EXPECT_NE(err.find("Another copy of the program is running on"), std::string::npos) << err;
    // The platform layer records the error box, and exactly one must have been raised.
    const std::vector<Tarnwick::Platform::RecordedErrorBox> boxes = Tarnwick::Platform::TakeRecordedErrorBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].message, Tr("app.already_running"));
    EXPECT_NE(err.find("Quit on SIGTERM while starting up."), std::string::npos) << err;
    EXPECT_EQ(ReadFile(DataDir() / "application.log"), firstLog);
    for (auto [name, text] : files)
        EXPECT_EQ(ReadFile(DataDir() / name), text) << name;
    // No remote-control.json is created, so nothing was saved at the quit.
    EXPECT_FALSE(fs::exists(DataDir() / "remote-control.json"));
}

// A save cut short (a quit ended by its last resort, a power cut) leaves its
// temporary file: the next start removes those of the program's own state
// files, beside a linked file's target too, and keeps the files themselves
// and anything else in the folder.
TEST_F(Startup, LeftoverTemporaryFilesOfTheStateFilesAreRemoved)
{
    WriteFile(DataDir() / "settings.json", "{}");
    WriteFile(DataDir() / "settings.json.tmp", "{\"sett");
    WriteFile(DataDir() / "ui.ini.tmp", "[Window]");
    WriteFile(DataDir() / "window.json.tmp", "");
    // A .tmp inside the presets subfolder is kept: only leftovers of the top-level state files are
    // removed.
    WriteFile(DataDir() / "presets" / "Live.routes.json.tmp", "{");
    WriteFile(DataDir() / "notes.tmp", "mine");
    // A directory with a temporary file's name is kept.
    fs::create_directories(DataDir() / "editor.json.tmp");
    WriteFile(root / "dotfiles" / "config.json", "{}");
    WriteFile(root / "dotfiles" / "config.json.tmp", "{\"po");
    // config.json is a link into dotfiles, and the leftover beside its target is removed.
    fs::create_symlink(root / "dotfiles" / "config.json", DataDir() / "config.json");
    // Drains the log queue so that only this call's records are counted.
    while (LogQueue().TryPop()) {
    }

    RemoveLeftoverStateTemps(DataDir());

    // symlink_status makes the link count as existing even if its target is gone.
    for (const fs::path& gone : {DataDir() / "settings.json.tmp", DataDir() / "ui.ini.tmp",
                                 DataDir() / "window.json.tmp", root / "dotfiles" / "config.json.tmp"})
        EXPECT_FALSE(fs::exists(fs::symlink_status(gone))) << gone;
    for (const fs::path& kept : {DataDir() / "settings.json", DataDir() / "presets" / "Live.routes.json.tmp",
                                 DataDir() / "notes.tmp", DataDir() / "editor.json.tmp",
                                 root / "dotfiles" / "config.json", DataDir() / "config.json"})
        EXPECT_TRUE(fs::exists(fs::symlink_status(kept))) << kept;
    int told = 0;
    while (auto record = LogQueue().TryPop())
        told += record->level == INFO && record->message.find("left by a save that was cut short") != std::string::npos;
    // Four files are removed, with one INFO line for each.
    EXPECT_EQ(told, 4);
}

// The copy that does not hold the lock may be looking at the first copy's
// save under way: it leaves the temporary files alone.
TEST_F(Startup, OnlyTheCopyHoldingTheLockRemovesLeftoverTemporaryFiles)
{
    WriteFile(DataDir() / "ui.ini.tmp", "[Window]");
    int first = ::open(InstanceLockFilePath().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(first, 0);
    ASSERT_EQ(::flock(first, LOCK_EX | LOCK_NB), 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(InitializeApplication(), kAnotherInstanceRunning);
    ShutdownApplication();
    testing::internal::GetCapturedStderr();
    ::close(first);
    // The copy that was refused the lock left the temporary file in place.
    EXPECT_TRUE(fs::exists(DataDir() / "ui.ini.tmp"));

    if (fs::exists("/dev/snd/seq"))
        GTEST_SKIP() << "SKIPPED: this machine has an ALSA sequencer, and the first copy would start in full";
    testing::internal::CaptureStderr();
    // Once the lock is free, start-up still fails for want of a sequencer, yet the leftover is
    // already gone, so this cleanup runs before that failure.
    EXPECT_EQ(InitializeApplication(), 1);
    ShutdownApplication();
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(fs::exists(DataDir() / "ui.ini.tmp"));
}

} // namespace
