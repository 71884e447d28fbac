/*
 * Checks the platform layer against a temporary home: where the data directory lands, how locale
 * and GTK theme settings are read, thread naming, error and time formatting, which addresses and
 * folders may be opened and how xdg-open is started, and that error boxes are recorded instead of
 * drawn. The fixture clears every locale variable after the base setup, so each test sets only
 * what it needs. Tests that change PATH, TZ or the tray flag put them back before they end,
 * because later tests run in the same process.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <sstream>
#include <thread>

#include "core/platform/platform.h"
#include "support/private_servers.h"
#include "support/temp_home.h"

namespace P = Tarnwick::Platform;

namespace {

class PlatformTest : public TempHome {
protected:
    void SetUp() override
    {
        TempHome::SetUp();
        // Runs after the base setup so a locale from the machine running the tests cannot decide
        // any result below.
        for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANGUAGE", "LANG"})
            unsetenv(name);
    }
};

TEST_F(PlatformTest, DataDirectoryFollowsXdgThenHomeAndIsCreated)
{
    // The expected paths assume the fixture points XDG_DATA_HOME at root/data and HOME at
    // root/home; the call also creates the Tarnwick folder, which the next line checks.
    EXPECT_EQ(GetAppDataDirectory(), root / "data" / "Tarnwick");
    EXPECT_TRUE(std::filesystem::is_directory(root / "data" / "Tarnwick"));
    unsetenv("XDG_DATA_HOME");
    // Without XDG_DATA_HOME the folder falls back to HOME/.local/share.
    EXPECT_EQ(GetAppDataDirectory(), root / "home" / ".local" / "share" / "Tarnwick");
    unsetenv("HOME");
    // With neither variable set there is no base to build on, so the result is an empty path.
    EXPECT_TRUE(GetAppDataDirectory().empty());
    // A data home that cannot hold a folder.
    WriteFile(root / "file", "x");
    setenv("XDG_DATA_HOME", (root / "file").c_str(), 1);
    // XDG_DATA_HOME names a regular file, so no Tarnwick folder can be made under it, and an empty
    // path comes back rather than one that does not exist.
    EXPECT_TRUE(GetAppDataDirectory().empty());
}

TEST_F(PlatformTest, ExecutableDirectoryHoldsTheRunningProgram)
{
    std::filesystem::path dir = P::GetExecutableDirectory();
    ASSERT_FALSE(dir.empty());
    EXPECT_TRUE(std::filesystem::is_directory(dir));
}

TEST_F(PlatformTest, LocaleComesFromTheFirstVariableSet)
{
    // The cases show the mapping: a language takes its one supported code whatever the region
    // (pt_PT gives pt-BR, zh_TW gives zh-CN, de_AT gives de-DE), case is ignored (KO_KR), codeset
    // and @modifier are dropped (ja_JP.eucJP@x), a hyphen instead of an underscore (de-DE) or an
    // unsupported language (it_IT, C) falls back to en-US, and LANGUAGE uses only its first
    // colon-separated entry, so :de gives en-US.
    struct Case {
        const char* variable;
        const char* value;
        const char* code;
    } cases[] = {
        {"LANG", "pt_PT.UTF-8", "pt-BR"}, {"LANG", "zh_TW", "zh-CN"},      {"LANG", "es_ES.UTF-8", "es-419"},
        {"LANGUAGE", "fr:de", "fr-FR"},    {"LANGUAGE", ":de", "en-US"},    {"LANG", "de-DE", "en-US"},
        {"LANG", "ja_JP.eucJP@x", "ja-JP"}, {"LANG", "KO_KR", "ko-KR"},     {"LANG", "C", "en-US"},
        {"LANG", "it_IT.UTF-8", "en-US"},  {"LC_MESSAGES", "de_AT", "de-DE"},
    };
    // Each variable is unset after its case so the next case starts with none set.
    for (const Case& c : cases) {
        setenv(c.variable, c.value, 1);
        EXPECT_EQ(P::DetectSystemLocale(), c.code) << c.variable << "=" << c.value;
        unsetenv(c.variable);
    }
    // With every variable unset the default is en-US.
    EXPECT_EQ(P::DetectSystemLocale(), "en-US");

    // The first variable set wins even when it maps to nothing; empty ones do not count.
    setenv("LANG", "de_DE.UTF-8", 1);
    setenv("LC_ALL", "C", 1);
    // LC_ALL=C is looked at before LANG and maps to nothing, yet LANG is not tried.
    EXPECT_EQ(P::DetectSystemLocale(), "en-US");
    setenv("LC_ALL", "", 1);
    // An empty LC_ALL is skipped, so LANG decides.
    EXPECT_EQ(P::DetectSystemLocale(), "de-DE");
}

TEST_F(PlatformTest, GtkSettingsDecideTheLightTheme)
{
    // A light theme needs gtk-application-prefer-dark-theme=false inside [Settings]: the value
    // must be lowercase false (False and 0 do not count), spaces around = and a trailing # comment
    // are allowed, a later section header ends [Settings], lines ending in \r\n do not match, a
    // key without = does not count, the last line needs no newline, and a true is not undone by a
    // later false.
    struct Case {
        const char* ini;
        bool light;
    } cases[] = {
        {"[Settings]\ngtk-application-prefer-dark-theme=false\n", true},
        {"[Settings]\ngtk-application-prefer-dark-theme=0\n", false},
        {"[Settings]\ngtk-application-prefer-dark-theme=true\n", false},
        {"[Settings]\ngtk-application-prefer-dark-theme=False\n", false},
        {"[Settings]\ngtk-application-prefer-dark-theme = false # light please\n", true},
        {"[Settings]\ngtk-application-prefer-dark-theme=1 # false\n", false},
        {"[Other]\ngtk-application-prefer-dark-theme=false\n", false},
        {"[Settings]\n[Other]\ngtk-application-prefer-dark-theme=false\n", false},
        {"[Settings]\r\ngtk-application-prefer-dark-theme=false\r\n", false},
        {"[Settings]\ngtk-application-prefer-dark-theme\n", false},
        {"[Settings]\n\ngtk-theme-name=Adwaita\ngtk-application-prefer-dark-theme=false", true},
        {"[Settings]\ngtk-application-prefer-dark-theme=true\ngtk-application-prefer-dark-theme=false\n", false},
        {"", false},
    };
    for (const Case& c : cases) {
        std::istringstream in(c.ini);
        EXPECT_EQ(P::GtkSettingsPreferLightTheme(in), c.light) << c.ini;
    }
}

TEST_F(PlatformTest, LightThemeReadsTheConfigFolder)
{
    // No settings.ini exists yet under either config folder, so the answer is false.
    EXPECT_FALSE(P::SystemPrefersLightTheme()); // no file
    WriteFile(root / "home" / ".config" / "gtk-3.0" / "settings.ini",
              "[Settings]\ngtk-application-prefer-dark-theme=false\n");
    // The file sits under HOME/.config, but XDG_CONFIG_HOME, set by the fixture to another folder,
    // is looked at instead, so this file is not read.
    EXPECT_FALSE(P::SystemPrefersLightTheme()); // XDG_CONFIG_HOME wins
    unsetenv("XDG_CONFIG_HOME");
    // Without XDG_CONFIG_HOME the lookup falls back to HOME/.config/gtk-3.0/settings.ini.
    EXPECT_TRUE(P::SystemPrefersLightTheme());
    unsetenv("HOME");
    EXPECT_FALSE(P::SystemPrefersLightTheme());
}

TEST_F(PlatformTest, ThreadNameIsCutToFifteenBytes)
{
    std::string seen;
    std::thread([&] {
        P::SetCurrentThreadName("Tarnwick Playback");
        char name[32] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        seen = name;
        P::RaiseCurrentThreadPriority(); // may fail without privilege; must not matter
    }).join();
    // Linux keeps at most 16 bytes including the terminator, so the 17-character name is cut to
    // its first 15 characters rather than refused.
    EXPECT_EQ(seen, "Tarnwick Playba");
}

TEST_F(PlatformTest, LastErrorMessageNamesErrno)
{
    errno = 0;
    // errno 0 gives an empty string; otherwise the text is Error, the number, a colon and
    // strerror's wording.
    EXPECT_EQ(P::LastErrorMessage(), "");
    errno = 2;
    EXPECT_EQ(P::LastErrorMessage(), std::string("Error 2: ") + std::strerror(2));
    errno = 0;
}

TEST_F(PlatformTest, LocalTimeFormatting)
{
    // With TZ=UTC local time equals UTC, so second 0 is midnight and 86399, one second short of a
    // day, is 23:59:59 on 1970-01-01.
    setenv("TZ", "UTC", 1);
    tzset();
    EXPECT_EQ(P::FormatLocalTime(0, "%H:%M:%S"), "00:00:00");
    EXPECT_EQ(P::FormatLocalTime(86399, "%Y-%m-%d %H:%M:%S"), "1970-01-01 23:59:59");
    // A 127-character result is kept whole while 128 gives an empty string: the output holds at
    // most 127 characters plus the terminator and is dropped, not cut, when it would not fit.
    EXPECT_EQ(P::FormatLocalTime(0, std::string(127, 'x').c_str()), std::string(127, 'x'));
    EXPECT_EQ(P::FormatLocalTime(0, std::string(128, 'x').c_str()), "");
    // TZ is removed and tzset called again so later tests format in the machine's zone.
    unsetenv("TZ");
    tzset();
}

TEST_F(PlatformTest, TrayFlag)
{
    // The flag starts false and is set back to false at the end because it outlives this test.
    EXPECT_FALSE(P::IsSystemTrayAvailable());
    P::SetSystemTrayAvailable(true);
    EXPECT_TRUE(P::IsSystemTrayAvailable());
    P::SetSystemTrayAvailable(false);
}

TEST_F(PlatformTest, OnlyPlainWebAddressesAndExistingFoldersAreOpened)
{
    // Accepted: http or https in any letter case, with something after ://.
    for (const char* ok : {"https://tarnwick.app", "http://example.org/a?b=c", "HTTPS://EXAMPLE.ORG"})
        EXPECT_TRUE(P::IsOpenableUrl(ok)) << ok;
    // Rejected: empty text, a scheme with nothing after it, other schemes, text not starting with
    // a scheme (a leading dash or space), and addresses holding a newline or an escape character.
    for (const char* bad : {"", "https://", "file:///etc/passwd", "--help", "javascript:alert(1)",
                            "https://a.org/\nsecond", "https://a.org/\x1b[2J", "ftp://a.org", " https://a.org"})
        EXPECT_FALSE(P::IsOpenableUrl(bad)) << bad;
    EXPECT_FALSE(P::OpenUrl("file:///etc/passwd"));

    // A folder must be an absolute path to an existing directory; empty, relative, missing and
    // regular-file paths are refused, and OpenPath returns false for a missing one.
    EXPECT_TRUE(P::IsOpenableFolder(root));
    EXPECT_FALSE(P::IsOpenableFolder(""));
    EXPECT_FALSE(P::IsOpenableFolder("relative/folder"));
    EXPECT_FALSE(P::IsOpenableFolder(root / "missing"));
    WriteFile(root / "file.txt", "x");
    EXPECT_FALSE(P::IsOpenableFolder(root / "file.txt"));
    EXPECT_FALSE(P::OpenPath(root / "missing"));
}

// A stand-in xdg-open records its arguments and the descriptors it inherited.
TEST_F(PlatformTest, OpenUrlStartsXdgOpenWithOneArgumentAndNoInheritedDescriptors)
{
    std::filesystem::path bin = root / "bin";
    std::filesystem::path out = root / "out.txt";
    // The script named xdg-open writes its argument count, each argument followed by |, and a
    // listing of its open descriptors to partial.txt, then renames it to out.txt, so the file the
    // test waits for appears only once complete.
    WriteFile(bin / "xdg-open", "#!/bin/sh\n{ printf '%s|' \"$#\" \"$@\"; echo; ls -l /proc/$$/fd; } > " +
                                    (root / "partial.txt").string() + "\nmv " + (root / "partial.txt").string() +
                                    " " + out.string() + "\n");
    std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
    std::string oldPath = getenv("PATH") ? getenv("PATH") : "";
    // bin goes first on PATH so this xdg-open is found before any installed one.
    setenv("PATH", (bin.string() + ":" + oldPath).c_str(), 1);

    // A descriptor without close-on-exec, as a library might leave one.
    WriteFile(root / "secret.marker", "x");
    // Opened without O_CLOEXEC, this descriptor stays inheritable unless the launcher closes it in
    // the child, and the listing must not show secret.marker.
    int fd = ::open((root / "secret.marker").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);

    // The address holds a space, a semicolon and $(...): if a shell parsed it, pwned would be
    // created and the count would not be 1.
    std::string address = "https://example.org/a b;$(touch " + (root / "pwned").string() + ")";
    bool started = P::OpenUrl(address);
    ::close(fd);
    // PATH is put back before the assertion so a failed start does not leave it changed.
    setenv("PATH", oldPath.c_str(), 1);
    ASSERT_TRUE(started);

    // out.txt may not exist yet when OpenUrl returns, so the test polls up to 500 times at 10 ms,
    // about five seconds.
    for (int i = 0; i < 500 && !std::filesystem::exists(out); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::string text = ReadFile(out);
    // 1| then the whole address then | shows exactly one argument, passed unchanged.
    EXPECT_TRUE(text.starts_with("1|" + address + "|\n")) << text;
    EXPECT_EQ(text.find("secret.marker"), std::string::npos) << text;
    EXPECT_FALSE(std::filesystem::exists(root / "pwned"));

    // A folder goes the same way, as one argument however it is named.
    std::filesystem::path folder = root / "My Presets; rm -rf x";
    std::filesystem::create_directories(folder);
    // The old out.txt is removed so the wait below sees only the new run.
    std::filesystem::remove(out);
    setenv("PATH", (bin.string() + ":" + oldPath).c_str(), 1);
    started = P::OpenPath(folder);
    setenv("PATH", oldPath.c_str(), 1);
    ASSERT_TRUE(started);
    for (int i = 0; i < 500 && !std::filesystem::exists(out); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(ReadFile(out).starts_with("1|" + folder.string() + "|\n")) << ReadFile(out);
}

TEST_F(PlatformTest, OpenFailsWhenXdgOpenIsMissing)
{
    std::string oldPath = getenv("PATH") ? getenv("PATH") : "";
    // PATH names a folder that holds no xdg-open, so both calls report failure.
    setenv("PATH", (root / "empty").c_str(), 1);
    EXPECT_FALSE(P::OpenUrl("https://example.org"));
    EXPECT_FALSE(P::OpenPath(root));
    setenv("PATH", oldPath.c_str(), 1);
}

// A private X server and a watch on it: `drawn` is set, and the server
// ended (so that a box waiting there for a click ends too), as soon as a box
// shows on it.
struct WatchedDisplay {
    pid_t xvfb = -1;
    pid_t search = -1;
    std::string display; // ":N", empty when no Xvfb or xdotool is here
    std::atomic<bool> drawn{false};
    std::thread watch;

    explicit WatchedDisplay(const std::filesystem::path& dir)
    {
        // std::system returns 0 only when both programs are found; otherwise display stays empty
        // and only the other displays are tried.
        if (std::system("command -v Xvfb >/dev/null 2>&1 && command -v xdotool >/dev/null 2>&1") != 0)
            return;
        const std::string number = StartXvfb(dir, 640, 480, xvfb);
        if (number.empty())
            return;
        display = ":" + number;
        // exec makes xdotool replace the shell, so search is xdotool's own pid and killing it ends
        // the search; --sync keeps it waiting until a visible window whose name matches Tarnwick
        // appears.
        const std::string script = "DISPLAY=" + display +
                                   " exec xdotool search --sync --onlyvisible --name Tarnwick >/dev/null 2>&1";
        const char* argv[] = {"/bin/sh", "-c", script.c_str(), nullptr};
        // search is reset to -1 so the destructor neither kills nor joins.
        if (posix_spawn(&search, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
            search = -1;
            return;
        }
        watch = std::thread([this] {
            int status = 0;
            // Only a normal exit with status 0 means a window was found; when the destructor kills
            // xdotool with SIGKILL, WIFEXITED is false and drawn stays false.
            if (waitpid(search, &status, 0) == search && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
                drawn.store(true);
                std::fprintf(stderr, "A box was drawn on the test's display %s.\n", display.c_str());
                kill(xvfb, SIGKILL);
            }
        });
    }
    ~WatchedDisplay()
    {
        // xdotool is killed first so the watch thread's waitpid returns; joining first would wait
        // forever when no window ever shows.
        if (search > 0) {
            kill(search, SIGKILL);
            watch.join();
        }
        if (xvfb > 0) {
            kill(xvfb, SIGKILL);
            // The server is reaped so it does not stay behind as a zombie.
            waitpid(xvfb, nullptr, 0);
        }
    }
};

// A test program has no box form: whatever DISPLAY holds, a real one among
// them, no box is drawn that would wait for a click. The message goes to
// standard error and the box is kept, in order, for the test to read.
TEST_F(PlatformTest, AProgramWithoutTheBoxFormKeepsItsBoxesInsteadOfShowingThem)
{
    WatchedDisplay real(root);
    std::vector<std::string> displays = {"", ":0", ":97"};
    if (!real.display.empty())
        displays.push_back(real.display);
    else
        std::fprintf(stderr, "No Xvfb or xdotool here: boxes are not looked for on a real display.\n");
    for (const std::string& display : displays) {
        SCOPED_TRACE(display);
        setenv("DISPLAY", display.c_str(), 1);
        testing::internal::CaptureStderr();
        P::ShowErrorMessageBox("Tarnwick 1.9.0-za410v6", "Something failed.");
        P::ShowErrorMessageBox("Tarnwick 1.9.0-za410v6", "Something else failed.");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "Something failed.\nSomething else failed.\n");
        // Taking the boxes empties the record, so the second take is empty and the next display
        // starts from none.
        const std::vector<P::RecordedErrorBox> boxes = P::TakeRecordedErrorBoxes();
        ASSERT_EQ(boxes.size(), 2u);
        EXPECT_EQ(boxes[0].title, "Tarnwick 1.9.0-za410v6");
        EXPECT_EQ(boxes[0].message, "Something failed.");
        EXPECT_EQ(boxes[1].message, "Something else failed.");
        EXPECT_TRUE(P::TakeRecordedErrorBoxes().empty());
    }
    EXPECT_FALSE(real.drawn.load());
    // Showing the boxes writes no application.log in the data folder.
    EXPECT_FALSE(std::filesystem::exists(root / "data" / "Tarnwick" / "application.log"));
}

} // namespace
