#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "core/data_file.h"
#include "core/file_io.h"
#include "core/log.h"
#include "core/settings.h"
#include "support/temp_home.h"

namespace {

using FileIoTest = TempHome;

TEST_F(FileIoTest, AtomicWriteReplacesTheFileAndLeavesNoTemporary)
{
    std::filesystem::path path = root / "settings.json";
    ASSERT_TRUE(WriteFileAtomically(path, "first"));
    ASSERT_TRUE(WriteFileAtomically(path, std::string("sec\0nd", 6)));
    EXPECT_EQ(ReadFile(path), std::string("sec\0nd", 6));
    EXPECT_FALSE(std::filesystem::exists(root / "settings.json.tmp"));
    ASSERT_TRUE(WriteFileAtomically(path, ""));
    EXPECT_EQ(ReadFile(path), "");
}

TEST_F(FileIoTest, FailedWriteReportsFailureAndKeepsTheOldFile)
{
    EXPECT_FALSE(WriteFileAtomically(root / "missing" / "file.json", "x"));
    if (geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders";
    std::filesystem::path dir = root / "locked";
    std::filesystem::create_directories(dir);
    ASSERT_TRUE(WriteFileAtomically(dir / "file.json", "old"));
    chmod(dir.c_str(), 0500);
    EXPECT_FALSE(WriteFileAtomically(dir / "file.json", "new"));
    chmod(dir.c_str(), 0700);
    EXPECT_EQ(ReadFile(dir / "file.json"), "old");
}

// A file the musician made read-only is not replaced behind their back.
TEST_F(FileIoTest, AReadOnlyFileIsNotReplaced)
{
    std::filesystem::path path = root / "Gig.routes.json";
    ASSERT_TRUE(WriteFileAtomically(path, "kept"));
    chmod(path.c_str(), 0444);
    EXPECT_FALSE(WriteFileAtomically(path, "new"));
    EXPECT_EQ(ReadFile(path), "kept");
    EXPECT_FALSE(std::filesystem::exists(root / "Gig.routes.json.tmp"));
    chmod(path.c_str(), 0644);
    EXPECT_TRUE(WriteFileAtomically(path, "new"));
    EXPECT_EQ(ReadFile(path), "new");
}

TEST_F(FileIoTest, ReadingAMissingFileGivesNothing)
{
    EXPECT_EQ(ReadDataFile(root / "missing.json", FileLimits::Settings).status, DataFileStatus::Missing);
}

// The copy is told; a copy that failed is not (its caller's failure line
// says why), so that a save tried again does not say it at every try.
TEST_F(FileIoTest, UnreadableFileIsCopiedWithAWarning)
{
    testing::internal::CaptureStderr();
    DrainLogQueue();
    testing::internal::GetCapturedStderr();
    LogHistory = {};
    WriteFile(root / "config.json", "{broken");
    EXPECT_TRUE(KeepUnreadableFileCopy(root / "config.json"));
    EXPECT_EQ(ReadFile(root / "config.json.bak"), "{broken");
    std::string why;
    EXPECT_FALSE(KeepUnreadableFileCopy(root / "absent.json", &why));
    EXPECT_EQ(why.rfind("it could not be read, and no copy of it could be kept as " + (root / "absent.json.bak").string(),
                        0),
              0u)
        << why;
    testing::internal::CaptureStderr();
    DrainLogQueue();
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(LogHistory.entries.size(), 1u);
    EXPECT_EQ(LogHistory.entries[0].level, WARNING);
}

// A settings.json kept as a link (dotfile managers do that) stays a link:
// the file it leads to gets the new text, its temporary file beside it.
TEST_F(FileIoTest, SavingThroughALinkReplacesItsTargetAndKeepsTheLink)
{
    const std::filesystem::path dotfiles = root / "dotfiles";
    WriteFile(dotfiles / "tarnwick" / "settings.json", "{\"settings\": {}}");
    const std::filesystem::path settings = DataDir() / "settings.json";
    std::filesystem::create_directories(settings.parent_path());
    // A relative link to a second link: both are followed.
    std::filesystem::create_symlink(dotfiles / "tarnwick" / "settings.json", dotfiles / "current.json");
    std::filesystem::create_symlink(std::filesystem::relative(dotfiles / "current.json", settings.parent_path()),
                                    settings);
    GlobalAppSettings = AppSettings{};
    GlobalAppSettings.uiScale = 1.5f;
    ASSERT_TRUE(SaveAppSettings());
    EXPECT_TRUE(std::filesystem::is_symlink(settings));
    EXPECT_TRUE(std::filesystem::is_symlink(dotfiles / "current.json"));
    EXPECT_NE(ReadFile(dotfiles / "tarnwick" / "settings.json").find("\"uiScale\": 1.5"), std::string::npos);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
    GlobalAppSettings = AppSettings{};
}

// A link that leads nowhere, or to a file in a folder that cannot be
// written: the save fails with a reason naming the link's target, nothing is
// logged (the caller tells it), and nothing is lost or made.
TEST_F(FileIoTest, ALinkThatCannotBeSavedThroughFailsClearly)
{
    while (LogQueue().TryPop()) {
    }
    const std::filesystem::path dangling = root / "settings.json";
    std::filesystem::create_symlink(root / "gone" / "settings.json", dangling);
    std::string why;
    EXPECT_FALSE(WriteFileAtomically(dangling, "new", ".tmp", &why));
    EXPECT_TRUE(std::filesystem::is_symlink(dangling));
    EXPECT_FALSE(std::filesystem::exists(root / "gone"));
    EXPECT_FALSE(std::filesystem::exists(root / "settings.json.tmp"));
    EXPECT_EQ(why.rfind("it is a link to " + (root / "gone" / "settings.json").string() + ", which cannot be reached",
                        0),
              0u)
        << why;
    EXPECT_FALSE(LogQueue().TryPop());

    if (geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders";
    const std::filesystem::path locked = root / "locked";
    WriteFile(locked / "editor.json", "old");
    std::filesystem::create_symlink(locked / "editor.json", root / "editor.json");
    chmod(locked.c_str(), 0500);
    EXPECT_FALSE(WriteFileAtomically(root / "editor.json", "new", ".tmp", &why));
    chmod(locked.c_str(), 0700);
    EXPECT_TRUE(std::filesystem::is_symlink(root / "editor.json"));
    EXPECT_EQ(ReadFile(locked / "editor.json"), "old");
    EXPECT_EQ(why, "its link target " + (locked / "editor.json").string() + " cannot be written (permission denied)");
    EXPECT_FALSE(LogQueue().TryPop());
}

} // namespace
