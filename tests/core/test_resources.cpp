/*
 * Checks how resource ids map to file names and how their bytes are found and cached. Each test
 * gives LoadResourceFrom its own ResourceStore and a fresh executable folder under root, so the
 * search order (exeDir/resources first, then exeDir/../share/tarnwick/resources) and the cache can
 * be watched without the shipped files. The last test uses LoadResource, which searches beside the
 * test program itself.
 */
#include <gtest/gtest.h>

#include "core/resources.h"
#include "support/temp_home.h"

namespace {

// Each test builds its own executable folder and cache, so files can come and
// go without touching the shipped resources.
class ResourcesTest : public TempHome {
protected:
    void SetUp() override
    {
        TempHome::SetUp();
        exeDir = root / "prefix" / "bin";
        std::filesystem::create_directories(exeDir);
    }
    std::filesystem::path exeDir;
    // A fresh cache per test; its entries stay empty until a file with bytes is read.
    ResourceStore store;
};

// Copies the bytes into a string so expectations can compare text.
std::string AsText(std::span<const uint8_t> bytes) { return std::string(bytes.begin(), bytes.end()); }

TEST_F(ResourcesTest, OnlyTheFirstExistingFolderIsSearched)
{
    WriteFile(exeDir / "resources" / "piano.sf2", "first");
    WriteFile(root / "prefix" / "share" / "tarnwick" / "resources" / "piano.sf2", "second");
    WriteFile(root / "prefix" / "share" / "tarnwick" / "resources" / "velocity_profiles.json", "[]");
    EXPECT_EQ(AsText(LoadResourceFrom(store, kResourcePianoBank, exeDir)), "first");
    // The first folder exists, so the second is never searched, even for a file only it holds.
    EXPECT_TRUE(LoadResourceFrom(store, kResourceVelocityProfiles, exeDir).empty());
}

TEST_F(ResourcesTest, AFileNamedResourcesIsNotAFolder)
{
    WriteFile(exeDir / "resources", "not a folder");
    WriteFile(root / "prefix" / "share" / "tarnwick" / "resources" / "locales" / "de-DE.json", "{}");
    EXPECT_EQ(AsText(LoadResourceFrom(store, kResourceLocaleDeDe, exeDir)), "{}");
    // The path is returned as built, with .. left in rather than normalised.
    EXPECT_EQ(FindResourceFolder(exeDir), exeDir / "../share/tarnwick/resources");
}

TEST_F(ResourcesTest, UnknownIdsReturnNothing)
{
    WriteFile(exeDir / "resources" / "piano.sf2", "x");
    // Only ids 102 to 119 name files here; 0, 101, 120 and -1 give an empty span even with files
    // present.
    for (ResourceId id : {0, 101, 120, -1})
        EXPECT_TRUE(LoadResourceFrom(store, id, exeDir).empty()) << id;
    EXPECT_EQ(ResourceFileName(0), nullptr);
    EXPECT_TRUE(LoadResource(0).empty());
}

TEST_F(ResourcesTest, MissingAndEmptyFilesAreNotCached)
{
    std::filesystem::create_directories(exeDir / "resources");
    EXPECT_TRUE(LoadResourceFrom(store, kResourcePianoBank, exeDir).empty());
    WriteFile(exeDir / "resources" / "piano.sf2", "");
    EXPECT_TRUE(LoadResourceFrom(store, kResourcePianoBank, exeDir).empty());
    // Neither a missing nor an empty file leaves an entry, so a later call reads the disk again.
    EXPECT_TRUE(store.entries.empty());

    WriteFile(exeDir / "resources" / "piano.sf2", "bank");
    std::span<const uint8_t> first = LoadResourceFrom(store, kResourcePianoBank, exeDir);
    EXPECT_EQ(AsText(first), "bank");

    // Read once: a later change on disk is not seen, and the bytes stay put.
    WriteFile(exeDir / "resources" / "piano.sf2", "changed");
    std::span<const uint8_t> again = LoadResourceFrom(store, kResourcePianoBank, exeDir);
    // Once cached, the same bytes at the same address come back and the changed file is not read.
    EXPECT_EQ(again.data(), first.data());
    EXPECT_EQ(AsText(again), "bank");
}

TEST_F(ResourcesTest, NoFolderAtAllGivesNothing)
{
    // Neither candidate folder exists, so the search gives an empty path.
    EXPECT_TRUE(FindResourceFolder(exeDir).empty());
    EXPECT_TRUE(LoadResourceFrom(store, kResourceLocaleEnUs, exeDir).empty());
}

TEST_F(ResourcesTest, AnEmptyExecutableDirectorySearchesTheWorkingDirectory)
{
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    WriteFile(root / "resources" / "aftertouch_profiles.json", "[]");
    ASSERT_EQ(chdir(root.c_str()), 0);
    // An empty executable directory makes the search relative to the working directory, which is
    // restored before the comparison so a failure does not leave later tests running in root.
    std::string text = AsText(LoadResourceFrom(store, kResourceAftertouchProfiles, {}));
    ASSERT_EQ(chdir(previous), 0);
    EXPECT_EQ(text, "[]");
}

// The test program finds the shipped resources beside itself, as the program does.
TEST_F(ResourcesTest, ShippedResourcesAreFoundBesideTheExecutable)
{
    for (ResourceId id = 102; id <= 119; ++id) {
        ASSERT_NE(ResourceFileName(id), nullptr) << id;
        EXPECT_FALSE(LoadResource(id).empty()) << ResourceFileName(id);
    }
    // LoadResource keeps its own cache, so two calls return the same address.
    EXPECT_EQ(LoadResource(kResourceFontInter).data(), LoadResource(kResourceFontInter).data());
}

} // namespace
