// The state files are written when they change, so that a kill loses at most
// the last seconds: real files in a temporary data folder, time passed in.
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/startup.h"
#include "app/state_files.h"
#include "app/window_state.h"
#include "core/file_io.h"
#include "core/log.h"
#include "core/settings.h"
#include "engine/remote_control.h"
#include "model/editor_state.h"
#include "model/port.h"
#include "support/small_filesystem.h"
#include "support/temp_home.h"
#include "ui/ui_ini.h"
#include "ui_harness/ui_harness.h"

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
// ERROR when the failing starts and one INFO when it is written again: the
// change reaches the disk soon after the cause is gone, with no other change.
TEST_F(StateFilesTest, AFailedWriteIsTriedAgainUntilWrittenWithOneErrorAndOneInfo)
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
    EXPECT_EQ(countLevels(), (std::map<int32_t, int>{{ERROR, 1}}));

    ASSERT_EQ(chmod(path.c_str(), 0644), 0);
    EXPECT_EQ(RunLoop(kStart + 20'010, kStart + 20'500), 1);
    EXPECT_EQ(ReadJson("settings.json")["settings"]["uiScale"], 1.25);
    EXPECT_EQ(countLevels(), (std::map<int32_t, int>{{INFO, 1}}));
    EXPECT_EQ(RunLoop(kStart + 20'510, kStart + 30'000), 0) << "written once";

    // A failing that starts again is said again.
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    GlobalAppSettings.uiScale = 1.5f;
    EXPECT_EQ(RunLoop(kStart + 30'010, kStart + 40'000), 0);
    EXPECT_EQ(countLevels(), (std::map<int32_t, int>{{ERROR, 1}}));
}

// Every way a state file's save can fail, held for 12 s of looks (about twenty
// tries), then cleared. While it fails: one ERROR naming the file and why,
// nothing at the tries after it, and the file as it was. Once the cause is
// gone: the file is written at the next look, one INFO says so, and the file
// reads back with the change.
struct SaveFailure {
    const char* cause;
    const char* file; // in the data folder
    // Makes the cause: empty, or why it cannot be made here (the case skips).
    std::string (*hold)(const fs::path& root, const fs::path& data);
    void (*clear)(const fs::path& root, const fs::path& data);
    void (*change)();
    // What the failure line says of the cause.
    std::string (*why)(const fs::path& root, const fs::path& data);
    // The text the file (or, through a link, its target) holds afterwards.
    void (*check)(const fs::path& root, const fs::path& data);
};

std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

nlohmann::json ReadJsonFile(const fs::path& path)
{
    return nlohmann::json::parse(ReadText(path));
}

void MakeFile(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A folder that cannot be written into: a read-only mount for root, whom
// permissions do not stop; its permissions for anyone else.
std::string LockFolder(const fs::path& dir, bool locked)
{
    if (geteuid() != 0)
        return chmod(dir.c_str(), locked ? 0500 : 0700) == 0 ? "" : "chmod failed";
    return SetSmallFilesystemReadOnly(dir, locked) ? "" : "the folder could not be remounted";
}

const SaveFailure kSaveFailures[] = {
    {"read-only folder", "settings.json",
     [](const fs::path&, const fs::path& data) {
         if (geteuid() == 0) {
             if (std::string why = MountSmallFilesystem(data, 64 * 1024); !why.empty())
                 return why;
         }
         return LockFolder(data, true);
     },
     [](const fs::path&, const fs::path& data) { LockFolder(data, false); },
     [] { GlobalAppSettings.uiScale = 1.25f; },
     [](const fs::path&, const fs::path&) {
         return std::string(geteuid() == 0 ? "read-only file system" : "permission denied");
     },
     [](const fs::path&, const fs::path& data) {
         EXPECT_EQ(ReadJsonFile(data / "settings.json")["settings"]["uiScale"], 1.25);
     }},
    {"read-only file", "settings.json",
     [](const fs::path&, const fs::path& data) {
         MakeFile(data / "settings.json", R"({"settings": {}})");
         return std::string(chmod((data / "settings.json").c_str(), 0444) == 0 ? "" : "chmod failed");
     },
     [](const fs::path&, const fs::path& data) { chmod((data / "settings.json").c_str(), 0644); },
     [] { GlobalAppSettings.uiScale = 1.25f; },
     [](const fs::path&, const fs::path&) { return std::string("the file is read-only"); },
     [](const fs::path&, const fs::path& data) {
         EXPECT_EQ(ReadJsonFile(data / "settings.json")["settings"]["uiScale"], 1.25);
     }},
    {"full folder", "editor.json",
     [](const fs::path&, const fs::path& data) {
         std::string why = MountSmallFilesystem(data, 64 * 1024);
         if (why.empty())
             FillSmallFilesystem(data / "filler");
         return why;
     },
     [](const fs::path&, const fs::path& data) { fs::remove(data / "filler"); },
     [] { GetEditorState().visualizerVisible = true; },
     [](const fs::path&, const fs::path&) { return std::string("no space left on device"); },
     [](const fs::path&, const fs::path& data) {
         EXPECT_EQ(ReadJsonFile(data / "editor.json")["visualizerVisible"], true);
     }},
    {"dangling link", "window.json",
     [](const fs::path& root, const fs::path& data) {
         fs::create_symlink(root / "gone" / "window.json", data / "window.json");
         return std::string();
     },
     [](const fs::path& root, const fs::path&) { MakeFile(root / "gone" / "window.json", "{}"); },
     [] { GetStateFiles().window = WindowState{10, 20, 1100, 700}; },
     [](const fs::path& root, const fs::path&) {
         return "it is a link to " + (root / "gone" / "window.json").string() + ", which cannot be reached";
     },
     [](const fs::path& root, const fs::path& data) {
         EXPECT_TRUE(fs::is_symlink(data / "window.json"));
         EXPECT_EQ(ReadJsonFile(root / "gone" / "window.json")["width"], 1100);
     }},
    {"unwritable link target", "remote-control.json",
     [](const fs::path& root, const fs::path& data) {
         const fs::path dotfiles = root / "dotfiles";
         if (geteuid() == 0) {
             if (std::string why = MountSmallFilesystem(dotfiles, 64 * 1024); !why.empty())
                 return why;
         }
         MakeFile(dotfiles / "remote-control.json", R"({"inputPortId": 3, "mappings": []})");
         fs::create_symlink(dotfiles / "remote-control.json", data / "remote-control.json");
         return LockFolder(dotfiles, true);
     },
     [](const fs::path& root, const fs::path&) { LockFolder(root / "dotfiles", false); },
     [] { GetRemoteControlConfig().mappings.push_back({3, "Live"}); },
     [](const fs::path& root, const fs::path&) {
         return "its link target " + (root / "dotfiles" / "remote-control.json").string() + " cannot be written (";
     },
     [](const fs::path& root, const fs::path& data) {
         EXPECT_TRUE(fs::is_symlink(data / "remote-control.json"));
         EXPECT_EQ(ReadJsonFile(root / "dotfiles" / "remote-control.json")["mappings"][0]["presetName"], "Live");
     }},
    {".bak not possible", "config.json",
     [](const fs::path&, const fs::path& data) {
         MakeFile(data / "config.json", "[broken");
         NoteUnreadableFile(data / "config.json");
         fs::create_directories(data / "config.json.bak" / "in the way");
         return std::string();
     },
     [](const fs::path&, const fs::path& data) { fs::remove_all(data / "config.json.bak"); },
     [] {
         Port port;
         port.uniqueId = 42;
         port.name = "Stage piano";
         port.direction = PortDirection_Source;
         MasterPortList.push_back(port);
     },
     [](const fs::path&, const fs::path& data) {
         return "it could not be read, and no copy of it could be kept as " + (data / "config.json.bak").string();
     },
     [](const fs::path&, const fs::path& data) {
         EXPECT_EQ(ReadText(data / "config.json.bak"), "[broken");
         EXPECT_EQ(ReadJsonFile(data / "config.json")["ports"][0]["name"], "Stage piano");
     }},
    // The layout is saved when the library asks (here at once), then the
    // window is hidden, its GUI context gone: the looks still try it.
    {"ui.ini behind a dangling link", "ui.ini",
     [](const fs::path& root, const fs::path& data) {
         fs::create_symlink(root / "gone" / "ui.ini", data / "ui.ini");
         return std::string();
     },
     [](const fs::path& root, const fs::path&) { MakeFile(root / "gone" / "ui.ini", ""); },
     [] {
         UiHarness ui({.setupUi = false});
         ui.draw = [] {
             ImGui::SetNextWindowPos(ImVec2(123, 45));
             ImGui::Begin("Gig");
             ImGui::End();
         };
         ui.Step();
         EXPECT_FALSE(SaveUiIniFile());
     },
     [](const fs::path& root, const fs::path&) {
         return "it is a link to " + (root / "gone" / "ui.ini").string() + ", which cannot be reached";
     },
     [](const fs::path& root, const fs::path&) {
         EXPECT_NE(ReadText(root / "gone" / "ui.ini").find("[Window][Gig]\nPos=123,45\n"), std::string::npos);
     }},
};

void PrintTo(const SaveFailure& failure, std::ostream* out)
{
    *out << failure.cause;
}

class StateFileFailureTest : public StateFilesTest, public testing::WithParamInterface<SaveFailure> {
protected:
    void TearDown() override
    {
        MasterPortList.clear();
        GetRemoteControlConfig() = RemoteControlConfig{};
        // An undone change's case ends with its cause still held: a folder it
        // locked is unlocked, so that the test's home can be removed.
        if (geteuid() != 0) {
            LockFolder(root / "dotfiles", false);
            LockFolder(DataDir(), false);
        }
        UnmountSmallFilesystem(root / "dotfiles");
        UnmountSmallFilesystem(DataDir());
        StateFilesTest::TearDown();
    }
    static std::vector<LogRecord> Said()
    {
        std::vector<LogRecord> said;
        while (auto record = LogQueue().TryPop())
            said.push_back(std::move(*record));
        return said;
    }

    // Makes the case's cause, notes what the file held and starts the looks:
    // empty, or why the cause cannot be made here.
    std::string HoldCause()
    {
        const SaveFailure& c = GetParam();
        fs::create_directories(DataDir());
        if (std::string cannot = c.hold(root, DataDir()); !cannot.empty())
            return cannot;
        existed = fs::exists(FilePath());
        before = existed ? ReadText(FilePath()) : std::string();
        Said();
        StartWatchingStateFiles(kStart);
        return {};
    }
    fs::path FilePath() const { return DataDir() / GetParam().file; }
    // What was said since: one ERROR naming the file and why (returned).
    std::string ExpectOneError() const
    {
        const std::vector<LogRecord> said = Said();
        if (said.size() != 1u) {
            ADD_FAILURE() << said.size() << " records";
            return {};
        }
        EXPECT_EQ(said[0].level, ERROR);
        EXPECT_NE(said[0].message.find(" to " + FilePath().string() + ": " + GetParam().why(root, DataDir())),
                  std::string::npos)
            << said[0].message;
        return said[0].message;
    }
    void ExpectFileAsBefore() const
    {
        EXPECT_EQ(fs::exists(FilePath()), existed);
        if (existed) {
            EXPECT_EQ(ReadText(FilePath()), before);
        }
    }
    bool existed = false;
    std::string before;
};

TEST_P(StateFileFailureTest, IsTriedAgainAndToldOnceWhenItStartsAndOnceWhenItEnds)
{
    const SaveFailure& c = GetParam();
    const fs::path data = DataDir();
    const fs::path path = FilePath();
    if (std::string cannot = HoldCause(); !cannot.empty())
        GTEST_SKIP() << "cannot make a " << c.cause << " here: " << cannot;

    c.change();
    EXPECT_EQ(RunLoop(kStart, kStart + 12'000), 0);
    const std::string error = ExpectOneError();
    EXPECT_NE(error.find(". It is tried again every half second until it is written."), std::string::npos) << error;
    ExpectFileAsBefore();

    c.clear(root, data);
    EXPECT_EQ(RunLoop(kStart + 12'010, kStart + 12'500), 1) << "at the next look";
    std::vector<LogRecord> said = Said();
    std::vector<std::string> infos;
    for (const LogRecord& record : said) {
        if (record.level == INFO)
            infos.push_back(record.message);
        else // the .bak copy kept at last is told as such
            EXPECT_NE(record.message.find("it was kept as " + path.string() + ".bak"), std::string::npos)
                << record.message;
    }
    EXPECT_EQ(infos, std::vector<std::string>{path.string() + " is written again."});
    c.check(root, data);

    EXPECT_EQ(RunLoop(kStart + 12'510, kStart + 20'000), 0) << "once";
    EXPECT_TRUE(Said().empty());
}

std::string CauseName(const testing::TestParamInfo<SaveFailure>& info)
{
    std::string name;
    for (const char* c = info.param.cause; *c; ++c)
        if (std::isalnum(static_cast<unsigned char>(*c)))
            name += *c;
    return name;
}

INSTANTIATE_TEST_SUITE_P(EachCause, StateFileFailureTest, testing::ValuesIn(kSaveFailures), CauseName);

// What the watched files are written from, to undo a change with.
struct WatchedState {
    AppSettings settings = GlobalAppSettings;
    EditorState editor = GetEditorState();
    RemoteControlConfig remoteControl = GetRemoteControlConfig();
    std::vector<Port> ports = MasterPortList;
    std::optional<WindowState> window = GetStateFiles().window;

    void Restore() const
    {
        GlobalAppSettings = settings;
        GetEditorState() = editor;
        GetRemoteControlConfig() = remoteControl;
        MasterPortList = ports;
        GetStateFiles().window = window;
    }
};

// The files watched for what they hold; ui.ini is written when the GUI
// library asks for it.
std::vector<SaveFailure> WatchedFileFailures()
{
    std::vector<SaveFailure> watched;
    for (const SaveFailure& failure : kSaveFailures)
        if (std::string_view(failure.file) != "ui.ini")
            watched.push_back(failure);
    return watched;
}

using UndoneChangeTest = StateFileFailureTest;

// A change undone while its file cannot be written: the file holds what the
// program holds again, so its failing ends with one INFO and nothing is
// written; the next change that cannot be written is told again, and ends
// the same way.
TEST_P(UndoneChangeTest, EndsTheFailingWithOneInfoAndTheNextFailureIsToldAgain)
{
    const SaveFailure& c = GetParam();
    if (std::string cannot = HoldCause(); !cannot.empty())
        GTEST_SKIP() << "cannot make a " << c.cause << " here: " << cannot;
    const WatchedState unchanged;

    for (uint64_t now : {kStart, kStart + 30'000}) {
        SCOPED_TRACE(now == kStart ? "first failing" : "second failing");
        c.change();
        EXPECT_EQ(RunLoop(now, now + 12'000), 0);
        ExpectOneError();

        unchanged.Restore();
        EXPECT_EQ(RunLoop(now + 12'010, now + 25'000), 0);
        const std::vector<LogRecord> said = Said();
        ASSERT_EQ(said.size(), 1u);
        EXPECT_EQ(said[0].level, INFO);
        EXPECT_EQ(said[0].message,
                  FilePath().string() + " needs no writing any more: the change that could not be saved was undone.");
        ExpectFileAsBefore();
    }
}

INSTANTIATE_TEST_SUITE_P(EachCause, UndoneChangeTest, testing::ValuesIn(WatchedFileFailures()), CauseName);

} // namespace
