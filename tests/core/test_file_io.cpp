#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "core/data_file.h"
#include "core/file_io.h"
#include "core/log.h"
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

TEST_F(FileIoTest, UnreadableFileIsCopiedWithAWarning)
{
    testing::internal::CaptureStderr();
    DrainLogQueue();
    testing::internal::GetCapturedStderr();
    LogHistory.clear();
    WriteFile(root / "config.json", "{broken");
    EXPECT_TRUE(KeepUnreadableFileCopy(root / "config.json"));
    EXPECT_EQ(ReadFile(root / "config.json.bak"), "{broken");
    EXPECT_FALSE(KeepUnreadableFileCopy(root / "absent.json"));
    testing::internal::CaptureStderr();
    DrainLogQueue();
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(LogHistory.size(), 2u);
    EXPECT_EQ(LogHistory[0].level, WARNING);
    EXPECT_EQ(LogHistory[1].level, WARNING);
}

} // namespace
