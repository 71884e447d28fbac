// A state file's save fails again at every try while its cause lasts: the
// musician is told once per reason until the file is written again.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/log.h"
#include "core/state_file_save.h"
#include "support/temp_home.h"

namespace {

namespace fs = std::filesystem;

using StateFileSaveTest = TempHome;

std::vector<LogRecord> Said()
{
    std::vector<LogRecord> said;
    while (auto record = LogQueue().TryPop())
        said.push_back(std::move(*record));
    return said;
}

// A link whose target goes away, comes back read-only, goes away again and is
// mended: each reason is told once, the last try that writes says so, and a
// failing that starts after that is told anew.
TEST_F(StateFileSaveTest, EachReasonIsToldOncePerRunOfFailures)
{
    const fs::path link = root / "settings.json";
    const fs::path target = root / "dotfiles" / "settings.json";
    fs::create_symlink(target, link);
    Said();
    const auto tryTimes = [&](int times, const std::string& text) {
        int saved = 0;
        for (int i = 0; i < times; ++i)
            saved += SaveStateFile(link, text, "the settings") ? 1 : 0;
        return saved;
    };
    const std::string cannotReach = "Could not save the settings to " + link.string() + ": it is a link to " +
                                    target.string() + ", which cannot be reached (no such file or directory). It is "
                                                      "tried again every half second until it is written.";

    EXPECT_EQ(tryTimes(20, "one"), 0);
    std::vector<LogRecord> said = Said();
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0].level, ERROR);
    EXPECT_EQ(said[0].message, cannotReach);

    WriteFile(target, "old");
    ASSERT_EQ(chmod(target.c_str(), 0444), 0);
    EXPECT_EQ(tryTimes(20, "two"), 0);
    said = Said();
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0].level, ERROR);
    EXPECT_EQ(said[0].message, "Could not save the settings to " + link.string() + ": its link target " +
                                   target.string() +
                                   " cannot be written (the file is read-only). It is tried again every half second "
                                   "until it is written.");

    fs::remove(target);
    EXPECT_EQ(tryTimes(20, "three"), 0);
    EXPECT_TRUE(Said().empty()) << "a reason already told";

    WriteFile(target, "old");
    EXPECT_EQ(tryTimes(3, "four"), 3);
    said = Said();
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0].level, INFO);
    EXPECT_EQ(said[0].message, link.string() + " is written again.");
    EXPECT_EQ(ReadFile(target), "four");
    EXPECT_TRUE(fs::is_symlink(link));

    fs::remove(target);
    EXPECT_EQ(tryTimes(5, "five"), 0);
    said = Said();
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0].message, cannotReach);
}

// The quit's own saves are the last: a failure there promises no retry. The
// quit cannot be taken back within a process, so it happens in a child of
// its own and the tests after this one still save as the running program does.
TEST_F(StateFileSaveTest, AFailureAtTheQuitSaysItIsNotTriedAgain)
{
    const fs::path link = root / "editor.json";
    fs::create_symlink(root / "gone" / "editor.json", link);
    Said();
    EXPECT_EXIT(
        {
            EndStateFileRetries();
            const bool saved = SaveStateFile(link, "{}", "the open windows");
            const std::vector<LogRecord> said = Said();
            for (const LogRecord& record : said)
                fprintf(stderr, "%s %s\n", LogLevelName(record.level), record.message.c_str());
            std::exit(!saved && said.size() == 1 ? 0 : 1);
        },
        testing::ExitedWithCode(0),
        "ERROR Could not save the open windows to .*\\. It is not tried again: the program is quitting\\.");
}

} // namespace
