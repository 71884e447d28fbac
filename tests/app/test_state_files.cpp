// The state files are written when they change, so that a kill loses at most
// the last seconds: real files in a temporary data folder, time passed in.
#include <sys/stat.h>

#include <filesystem>
#include <map>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/startup.h"
#include "app/state_files.h"
#include "app/window_state.h"
#include "core/log.h"
#include "core/settings.h"
#include "engine/remote_control.h"
#include "model/editor_state.h"
#include "support/temp_home.h"

namespace {

namespace fs = std::filesystem;

class StateFilesTest : public TempHome {
protected:
    void SetUp() override
    {
        TempHome::SetUp();
        GlobalAppSettings = AppSettings{};
        GetEditorState() = EditorState{};
        GetRemoteControlConfig() = RemoteControlConfig{};
        GetStateFiles() = StateFiles{};
        StartWatchingStateFiles(kStart);
    }
    void TearDown() override
    {
        GetStateFiles() = StateFiles{};
        GlobalAppSettings = AppSettings{};
        GetEditorState() = EditorState{};
        while (LogQueue().TryPop()) {
        }
        TempHome::TearDown();
    }

    // The main loop's passes, every 10 ms from `fromMs` to `toMs`; the files written.
    static int RunLoop(uint64_t fromMs, uint64_t toMs)
    {
        int written = 0;
        for (uint64_t now = fromMs; now <= toMs; now += 10)
            written += SaveChangedStateFiles(now);
        return written;
    }
    nlohmann::json ReadJson(const char* name) const { return nlohmann::json::parse(ReadFile(DataDir() / name)); }

    static constexpr uint64_t kStart = 100'000;
};

TEST_F(StateFilesTest, NothingIsWrittenWhileNothingChanges)
{
    EXPECT_EQ(RunLoop(kStart, kStart + 30'000), 0);
    EXPECT_FALSE(fs::exists(DataDir() / "settings.json"));
    EXPECT_FALSE(fs::exists(DataDir() / "editor.json"));
}

// Each file is written about 2 s after its change (seen within half a
// second), holding the change, and only the file that changed.
TEST_F(StateFilesTest, EachChangedFileIsWrittenTwoSecondsLaterAndReadsBack)
{
    struct Case {
        const char* file;
        void (*change)();
        void (*check)(const nlohmann::json&);
    };
    const Case cases[] = {
        {"settings.json", [] { GlobalAppSettings.internalClockBpmLocked = true; },
         [](const nlohmann::json& j) { EXPECT_EQ(j["settings"]["internalClockBpmLocked"], true); }},
        {"editor.json", [] { GetEditorState().visualizerVisible = true; },
         [](const nlohmann::json& j) { EXPECT_EQ(j["visualizerVisible"], true); }},
        {"remote-control.json", [] { GetRemoteControlConfig().mappings.push_back({3, "Live"}); },
         [](const nlohmann::json& j) { EXPECT_EQ(j["mappings"][0]["presetName"], "Live"); }},
        {"window.json", [] { GetStateFiles().window = WindowState{10, 20, 1100, 700}; },
         [](const nlohmann::json& j) { EXPECT_EQ(j["width"], 1100); }},
    };
    uint64_t now = kStart;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        c.change();
        EXPECT_EQ(RunLoop(now, now + 1900), 0) << "not before 2 s";
        EXPECT_EQ(RunLoop(now + 1910, now + 2600), 1);
        ASSERT_TRUE(fs::exists(DataDir() / c.file));
        c.check(ReadJson(c.file));
        EXPECT_EQ(RunLoop(now + 2610, now + 10'000), 0) << "once";
        now += 10'010;
    }
}

// A value that keeps changing (a knob being turned) is written once it has
// rested for 2 s, or after 10 s at the latest; a change undone before it was
// written writes nothing.
TEST_F(StateFilesTest, ChangesAreCoalesced)
{
    uint64_t now = kStart;
    for (int step = 0; step < 6; ++step) {
        GetEditorState().onscreenKeyboardTranspose = step + 1;
        EXPECT_EQ(RunLoop(now, now + 1000), 0);
        now += 1010;
    }
    EXPECT_EQ(RunLoop(now, now + 2500), 1);
    EXPECT_EQ(ReadJson("editor.json")["onscreenKeyboardTranspose"], 6);
    now += 2510;

    for (int step = 0; step <= 20; ++step) {
        GetEditorState().onscreenKeyboardTranspose = step % 2 ? 1 : -1;
        RunLoop(now, now + 490);
        now += 500;
        if (step == 19) {
            EXPECT_EQ(ReadJson("editor.json")["onscreenKeyboardTranspose"], 6) << "not before 10 s";
        }
    }
    EXPECT_EQ(ReadJson("editor.json")["onscreenKeyboardTranspose"], -1) << "10 s after the first change";

    GlobalAppSettings.uiScale = 1.5f;
    RunLoop(now, now + 1000);
    GlobalAppSettings.uiScale = 1.0f;
    EXPECT_EQ(RunLoop(now + 1010, now + 10'000), 0);
    EXPECT_FALSE(fs::exists(DataDir() / "settings.json"));
}

// Looks 5 s apart, as when a software renderer takes that long a frame: the
// change is as old as the frame, and is written at the look that sees it.
// With looks every half second again, the rest applies again.
TEST_F(StateFilesTest, AChangeSeenAfterASlowFrameIsWrittenAtOnce)
{
    uint64_t now = kStart + 5000;
    EXPECT_EQ(SaveChangedStateFiles(now), 0);
    GetEditorState().visualizerVisible = true;
    now += 5000;
    EXPECT_EQ(SaveChangedStateFiles(now), 1);
    EXPECT_EQ(ReadJson("editor.json")["visualizerVisible"], true);

    GetEditorState().visualizerVisible = false;
    EXPECT_EQ(RunLoop(now + 10, now + 1900), 0);
    EXPECT_EQ(RunLoop(now + 1910, now + 3000), 1);
    EXPECT_EQ(ReadJson("editor.json")["visualizerVisible"], false);
}

// A file that cannot be written is tried again at every look, with one
// WARNING when the failing starts and one INFO when it is written again: the
// change reaches the disk soon after the space is back, with no other change.
TEST_F(StateFilesTest, AFailedWriteIsTriedAgainUntilWrittenWithOneWarningAndOneInfo)
{
    const fs::path path = DataDir() / "settings.json";
    WriteFile(path, R"({"settings": {}})");
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    while (LogQueue().TryPop()) {
    }
    GlobalAppSettings.uiScale = 1.25f;
    EXPECT_EQ(RunLoop(kStart, kStart + 20'000), 0);
    auto countLevels = [] {
        std::map<int32_t, int> counts;
        while (auto record = LogQueue().TryPop())
            ++counts[record->level];
        return counts;
    };
    EXPECT_EQ(countLevels(), (std::map<int32_t, int>{{WARNING, 1}}));

    ASSERT_EQ(chmod(path.c_str(), 0644), 0);
    EXPECT_EQ(RunLoop(kStart + 20'010, kStart + 20'500), 1);
    EXPECT_EQ(ReadJson("settings.json")["settings"]["uiScale"], 1.25);
    EXPECT_EQ(countLevels(), (std::map<int32_t, int>{{INFO, 1}}));
    EXPECT_EQ(RunLoop(kStart + 20'510, kStart + 30'000), 0) << "written once";

    // A failing that starts again is said again.
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    GlobalAppSettings.uiScale = 1.5f;
    EXPECT_EQ(RunLoop(kStart + 30'010, kStart + 40'000), 0);
    EXPECT_EQ(countLevels(), (std::map<int32_t, int>{{WARNING, 1}}));
}

} // namespace
