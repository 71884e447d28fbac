/*
 * Tests the autostart entry against a temporary home whose XDG_CONFIG_HOME, as the first
 * expectation shows, points at root/config. The cases cover which folder the entry goes in and how
 * its file name is formed from the app name. They check that odd names are refused and create
 * nothing, that enabling is repeatable and disabling removes the entry, and that a folder at the
 * entry's path is left alone. They also check how the Exec value is quoted and escaped.
 */
#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "app/autostart.h"
#include "core/platform/platform.h"
#include "support/temp_home.h"

namespace {

namespace fs = std::filesystem;
using namespace Tarnwick::Platform;

class Autostart : public TempHome {};

TEST_F(Autostart, PathFollowsXdgConfigHomeThenHome)
{
    // With XDG_CONFIG_HOME set, the entry goes under it. Unset or empty, the path falls back to
    // HOME/.config. The name is lowercased with spaces turned into hyphens, so "My Midi_Tool-2"
    // becomes "my-midi_tool-2.desktop".
    EXPECT_EQ(GetAutostartFilePath("Tarnwick"), root / "config" / "autostart" / "tarnwick.desktop");
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(GetAutostartFilePath("Tarnwick"), root / "home" / ".config" / "autostart" / "tarnwick.desktop");
    setenv("XDG_CONFIG_HOME", "", 1);
    EXPECT_EQ(GetAutostartFilePath("Tarnwick"), root / "home" / ".config" / "autostart" / "tarnwick.desktop");
    EXPECT_EQ(GetAutostartFilePath("My Midi_Tool-2"), root / "home" / ".config" / "autostart" / "my-midi_tool-2.desktop");
    // With neither variable usable there is no path at all, and the empty path is what callers
    // test for.
    unsetenv("HOME");
    EXPECT_TRUE(GetAutostartFilePath("Tarnwick").empty());
}

TEST_F(Autostart, UnsafeNamesWriteNothing)
{
    // Each name is empty or holds a dot, a slash, a byte escape or a tab; all four calls refuse
    // it, and none of them creates the autostart folder.
    for (const char* name : {"", "a.b", "../x", "Caf\xC3\xA9", "a/b", "tab\tname"}) {
        EXPECT_TRUE(GetAutostartFilePath(name).empty()) << name;
        EXPECT_FALSE(SetAutostartEnabled(name, true)) << name;
        EXPECT_FALSE(SetAutostartEnabled(name, false)) << name;
        EXPECT_FALSE(IsAutostartEnabled(name)) << name;
    }
    EXPECT_FALSE(fs::exists(root / "config" / "autostart"));
}

TEST_F(Autostart, EnableWritesTheEntryOnceAndDisableRemovesIt)
{
    fs::path entry = root / "config" / "autostart" / "tarnwick.desktop";
    EXPECT_FALSE(IsAutostartEnabled("Tarnwick"));
    EXPECT_TRUE(SetAutostartEnabled("Tarnwick", false)) << "a missing entry counts as removed";

    // Enabling twice must leave exactly one file with the built entry, and the directory count
    // below also shows that no ".tmp" is left behind by the write.
    ASSERT_TRUE(SetAutostartEnabled("Tarnwick", true));
    ASSERT_TRUE(SetAutostartEnabled("Tarnwick", true));
    EXPECT_TRUE(IsAutostartEnabled("Tarnwick"));
    std::string expected = *BuildAutostartEntry("Tarnwick", (GetExecutableDirectory() / "tarnwick").string());
    EXPECT_EQ(ReadFile(entry), expected);
    EXPECT_EQ(expected.substr(0, 48), "[Desktop Entry]\nType=Application\nName=Tarnwick\nE");
    EXPECT_NE(expected.find("\nTerminal=false\nX-GNOME-Autostart-enabled=true\n"), std::string::npos);
    EXPECT_FALSE(fs::exists(entry.string() + ".tmp"));
    EXPECT_EQ(std::distance(fs::directory_iterator(entry.parent_path()), fs::directory_iterator()), 1);

    EXPECT_TRUE(SetAutostartEnabled("Tarnwick", false));
    EXPECT_FALSE(fs::exists(entry));
    EXPECT_FALSE(IsAutostartEnabled("Tarnwick"));
    EXPECT_TRUE(SetAutostartEnabled("Tarnwick", false));
}

TEST_F(Autostart, DirectoryAtTheEntryPathIsNotAnEntry)
{
    fs::path entry = root / "config" / "autostart" / "tarnwick.desktop";
    fs::create_directories(entry / "inside");
    EXPECT_FALSE(IsAutostartEnabled("Tarnwick"));
    // A folder standing at the entry's path is neither taken as enabled nor removed nor written
    // over, and the folder survives both calls.
    EXPECT_FALSE(SetAutostartEnabled("Tarnwick", false));
    EXPECT_FALSE(SetAutostartEnabled("Tarnwick", true));
    EXPECT_TRUE(fs::is_directory(entry / "inside"));
}

TEST(AutostartExec, QuotedAndEscapedForBothDesktopEntryRules)
{
    struct Case {
        const char* path;
        const char* exec;
    };
    // Each path is wrapped in double quotes. A quote, dollar, backtick or backslash gets a doubled
    // backslash, one for the quoted argument and one for the desktop entry's string escaping, and
    // a percent sign is doubled so it is not read as a field code.
    const Case cases[] = {
        {"/usr/bin/tarnwick", R"("/usr/bin/tarnwick")"},
        {"/opt/my apps/tarnwick", R"("/opt/my apps/tarnwick")"},
        {"/opt/a\"b/tarnwick", R"("/opt/a\\"b/tarnwick")"},
        {"/opt/$HOME/tarnwick", R"("/opt/\\$HOME/tarnwick")"},
        {"/opt/`x`/tarnwick", R"("/opt/\\`x\\`/tarnwick")"},
        {"/opt/a\\b/tarnwick", R"("/opt/a\\\\b/tarnwick")"},
        {"/opt/100%/tarnwick", R"("/opt/100%%/tarnwick")"},
        {"/opt/%f/tarnwick", R"("/opt/%%f/tarnwick")"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BuildAutostartExecValue(c.path).value_or("<refused>"), c.exec) << c.path;
}

TEST(AutostartExec, RefusesControlCharacters)
{
    // A newline could start a new key such as a second Exec line; newline, carriage return, DEL
    // and tab each make the value refused, and the whole entry with it.
    for (const char* path : {"/opt/a\nExec=evil/tarnwick", "/opt/a\rb", "/opt/\x7f", "/opt/\t"})
        EXPECT_FALSE(BuildAutostartExecValue(path).has_value());
    EXPECT_FALSE(BuildAutostartEntry("Tarnwick", "/opt/a\nb").has_value());
}

} // namespace
