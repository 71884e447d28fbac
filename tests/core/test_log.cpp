/*
 * Tests the logging path from LogMessage, LogWarning, LogDebug and ReportError through a queue
 * that DrainLogQueue empties into standard error, application.log, an in-memory history, toasts
 * and the error box. The fixture swaps the box handler for RecordBox, which also snapshots the log
 * file. Before each test it empties the queue, history, toasts and boxes, so leftovers from
 * earlier tests do not count. DrainLogQueueAtEnding takes a narrower path that writes only
 * standard error and the file. The toast tests at the end drive ageing, fading and expiry with
 * explicit nanosecond times instead of a clock.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/app_info.h"
#include "core/log.h"
#include "core/platform/platform.h"
#include "support/temp_home.h"

namespace {

struct ShownBox {
    std::string title;
    std::string text;
    std::string fileBefore; // application.log while the box was up
};
std::vector<ShownBox> shownBoxes;
void RecordBox(const std::string& title, const std::string& text)
{
    // Read while the handler runs, so a test sees what had reached the file before the box came
    // up.
    std::ifstream file(LogFilePath());
    std::stringstream before;
    before << file.rdbuf();
    shownBoxes.push_back({title, text, before.str()});
}

class LogTest : public TempHome {
protected:
    void SetUp() override
    {
        TempHome::SetUp();
        // Installed before the leftover queue is drained, so nothing drained here reaches the
        // handler the program had.
        LogErrorBoxHandler = &RecordBox;
        // Standard error is captured only to throw away what the leftover drain prints.
        testing::internal::CaptureStderr();
        DrainLogQueue(); // whatever earlier tests left behind
        testing::internal::GetCapturedStderr();
        LogHistory = {};
        ToastList.clear();
        shownBoxes.clear();
    }
    void TearDown() override
    {
        // Put back so that a test that held back or refused the file does not stop later tests
        // from writing it.
        SetLogFileOurs(true);
        LogErrorBoxHandler = foundBoxHandler;
        TempHome::TearDown();
    }

    std::vector<std::string> LogFileLines() const
    {
        std::vector<std::string> lines;
        std::istringstream in(ReadFile(DataDir() / "application.log"));
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    // A member initialiser runs when the fixture is constructed, before SetUp replaces the
    // handler, so this keeps the original handler for TearDown to restore.
    ErrorBoxFunction foundBoxHandler = LogErrorBoxHandler;

    // Drains and returns what went to standard error.
    static std::string Drain()
    {
        testing::internal::CaptureStderr();
        DrainLogQueue();
        return testing::internal::GetCapturedStderr();
    }
};

int64_t UtcNs(int year, int month, int day, int hour, int minute, int second, int64_t extraNs)
{
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // timegm reads the fields as UTC whatever the local time zone, so expected lines do not depend
    // on the machine; the sub-second part is added in nanoseconds.
    return static_cast<int64_t>(timegm(&tm)) * 1'000'000'000 + extraNs;
}

// The file gets every record; the history keeps the newest, with the
// counts the status bar reads following what it holds.
TEST_F(LogTest, FullQueueWritesEveryQueuedRecordThenOneDropWarning)
{
    LogWarning("the first, soon only in the file");
    for (int i = 1; i < 5000; ++i)
        LogMessage(INFO, "record " + std::to_string(i));
    // The first warning and records 1 to 4095 fill the queue's 4096 places; records 4096 to 4999,
    // 904 of them, are refused and counted.
    std::string err = Drain();

    // The history keeps the newest 1000: records 3097 to 4095 are 999 of them, and the drop
    // warning is the last.
    ASSERT_EQ(LogHistory.entries.size(), kLogHistoryCapacity);
    EXPECT_EQ(LogHistory.entries[0].message, "record 3097");
    EXPECT_EQ(LogHistory.entries[998].message, "record 4095");
    EXPECT_EQ(LogHistory.entries[999].level, WARNING);
    EXPECT_EQ(LogHistory.entries[999].message, "904 log entries were dropped because the queue was full.");
    // The count follows what the history holds: the first warning fell out of it, so only the drop
    // warning is counted.
    EXPECT_EQ(LogHistory.warnings, 1u) << "the first warning left with its entry";
    EXPECT_EQ(LogHistory.errors, 0u);
    // Writing the drop warning sets the dropped counter back to zero.
    EXPECT_EQ(LogDroppedCount.load(), 0u);

    std::vector<std::string> lines = LogFileLines();
    // The 4096 queued records plus the drop warning.
    ASSERT_EQ(lines.size(), 4097u);
    EXPECT_TRUE(lines.front().ends_with(" [WARNING] the first, soon only in the file"));
    EXPECT_TRUE(lines[4095].ends_with(" [INFO] record 4095"));
    EXPECT_TRUE(lines.back().ends_with(" [WARNING] 904 log entries were dropped because the queue was full."));
    EXPECT_NE(err.find("[INFO] record 4095\n"), std::string::npos);

    // The next drain has nothing more to say.
    Drain();
    EXPECT_EQ(LogHistory.entries.size(), kLogHistoryCapacity);
    EXPECT_EQ(LogFileLines().size(), 4097u);
}

// An ending without the UI turn, from another thread: the lines queued
// before its own reach standard error and the file in order; what the UI
// thread owns (history, toasts, boxes) is left alone.
TEST_F(LogTest, AnEndingWritesWhatIsQueuedToTheFileOnly)
{
    LogMessage(INFO, "queued during start-up");
    ReportError("a box nobody is there to answer");
    LogMessage(INFO, "Quit on SIGTERM while starting up.");
    testing::internal::CaptureStderr();
    // Run from a thread other than the one that queued, with standard error captured around it so
    // its output can be compared with the file line by line.
    std::thread([] { DrainLogQueueAtEnding(); }).join();
    const std::string err = testing::internal::GetCapturedStderr();

    const std::vector<std::string> lines = LogFileLines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(lines[0].ends_with(" [INFO] queued during start-up"));
    EXPECT_TRUE(lines[1].ends_with(" [ERROR] a box nobody is there to answer"));
    EXPECT_TRUE(lines[2].ends_with(" [INFO] Quit on SIGTERM while starting up."));
    EXPECT_EQ(err, lines[0] + "\n" + lines[1] + "\n" + lines[2] + "\n");
    // The ERROR record is written, but its history entry, toast and box are skipped.
    EXPECT_TRUE(LogHistory.entries.empty());
    EXPECT_TRUE(ToastList.empty());
    EXPECT_TRUE(shownBoxes.empty());
}

TEST_F(LogTest, LineShowsUtcTimeCutToWholeSeconds)
{
    LogRecord record{WARNING, "MIDI processing queue is full; MIDI events may be dropped.",
                     UtcNs(2026, 3, 1, 23, 59, 59, 999'999'999), "", false};
    // 999999999 ns past the second is cut, not rounded, so the line still shows :59.
    EXPECT_EQ(FormatLogLine(record),
              "2026-03-01 23:59:59 [WARNING] MIDI processing queue is full; MIDI events may be dropped.");
}

TEST_F(LogTest, UnknownLevelHasAnEmptyNameAndStillMakesAToast)
{
    LogRecord record{7, "odd", UtcNs(2026, 1, 2, 3, 4, 5, 0), "", false};
    // Level 7 has no name, so its brackets are empty.
    EXPECT_EQ(FormatLogLine(record), "2026-01-02 03:04:05 [] odd");
    Drain();
    // A level the formatter does not name still makes a toast.
    WriteLogEntry(record);
    ASSERT_EQ(ToastList.size(), 1u);
    EXPECT_EQ(ToastList[0].level, 7);
}

TEST_F(LogTest, DebugRecordIsWrittenEverywhereButMakesNoToast)
{
    LogDebug("quiet detail");
    LogWarning("loud detail");
    std::string err = Drain();
    EXPECT_NE(err.find("[DEBUG] quiet detail\n"), std::string::npos);
    ASSERT_EQ(LogHistory.entries.size(), 2u);
    ASSERT_EQ(LogFileLines().size(), 2u);
    // Both records reach history and file, but only the warning becomes a toast, which starts at
    // age zero and not paused.
    ASSERT_EQ(ToastList.size(), 1u);
    EXPECT_EQ(ToastList[0].message, "loud detail");
    EXPECT_EQ(ToastList[0].visibleAge, 0);
    EXPECT_FALSE(ToastList[0].paused);
    EXPECT_TRUE(shownBoxes.empty());
}

// A port name from another program must not forge a log line or reach the
// terminal as an escape sequence; the history keeps the text as it came.
TEST_F(LogTest, ControlCharactersAreEscapedInTheFileAndOnStandardError)
{
    std::string name = "Synth\n2026-01-01 00:00:00 [ERROR] forged\x1b[31m\r\x7f\xc2\x9b" "2J\tend é";
    LogWarning("Port " + name);
    std::string err = Drain();

    std::vector<std::string> lines = LogFileLines();
    ASSERT_EQ(lines.size(), 1u);
    // Newline, carriage return, escape, DEL and the two-byte C1 control U+009B are written as
    // escapes, while tab and é pass through, so the forged timestamp stays inside one line.
    EXPECT_TRUE(lines[0].ends_with(
        "[WARNING] Port Synth\\n2026-01-01 00:00:00 [ERROR] forged\\x1b[31m\\r\\x7f\\u009b2J\tend é"))
        << lines[0];
    EXPECT_EQ(err, lines[0] + "\n");
    // The history keeps the raw text.
    EXPECT_EQ(LogHistory.entries.at(0).message, "Port " + name);
}

TEST_F(LogTest, ReportErrorShowsTheSystemErrorInTheBoxOnly)
{
    // errno 0 adds nothing; errno 2 appends its number and system message to the box text only,
    // while the file line ends at the message.
    errno = 0;
    ReportError("Could not open the file.");
    errno = 2;
    ReportError("Could not open the other file.");
    errno = 0;
    std::string err = Drain();

    ASSERT_EQ(shownBoxes.size(), 2u);
    // The box waits for the user: its line is in the file already.
    EXPECT_TRUE(shownBoxes[1].fileBefore.ends_with("[ERROR] Could not open the other file.\n"));
    EXPECT_EQ(shownBoxes[0].title, "Tarnwick 1.9.0-za410v6");
    EXPECT_EQ(shownBoxes[0].text, "Could not open the file.");
    EXPECT_EQ(shownBoxes[1].text, "Could not open the other file.\n\nError 2: No such file or directory");
    std::vector<std::string> lines = LogFileLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[1].ends_with("[ERROR] Could not open the other file.")) << lines[1];
}

TEST_F(LogTest, WithoutDataDirectoryTheLogGoesToTheWorkingDirectory)
{
    // With neither variable set there is no data directory, so the log falls back to the working
    // directory, here root.
    unsetenv("XDG_DATA_HOME");
    unsetenv("HOME");
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(root.c_str()), 0);
    LogMessage(INFO, "nowhere else to go");
    Drain();
    std::string text = ReadFile(root / "application.log");
    // The working directory comes back before the expectation, so a failure cannot leave later
    // tests running in root.
    ASSERT_EQ(chdir(previous), 0);
    EXPECT_TRUE(text.ends_with("[INFO] nowhere else to go\n")) << text;
}

// Started as `tarnwick 2>&1 | tee log` and the reader gone: the program goes
// on, and so do the lines in the file, which says once why they are not on
// standard error.
TEST_F(LogTest, AStandardErrorNobodyReadsIsToldOnceAndTheFileGoesOn)
{
    struct sigaction before{};
    // The SIGPIPE action is saved and later put back, so whatever GuardStandardStreams sets does
    // not outlast the test.
    ASSERT_EQ(sigaction(SIGPIPE, nullptr, &before), 0);
    Tarnwick::Platform::GuardStandardStreams();
    int readerGone[2];
    ASSERT_EQ(pipe(readerGone), 0);
    // With the read end closed, every write to this pipe fails with a broken pipe.
    close(readerGone[0]);
    const int saved = dup(STDERR_FILENO);
    // Standard error now points at the dead pipe, and saved keeps the real one to put back.
    dup2(readerGone[1], STDERR_FILENO);
    close(readerGone[1]);
    LogMessage(INFO, "first");
    DrainLogQueue();
    LogMessage(INFO, "second");
    DrainLogQueueAtEnding();
    dup2(saved, STDERR_FILENO);
    close(saved);
    sigaction(SIGPIPE, &before, nullptr);
    LogMessage(INFO, "third");
    const std::string err = Drain();

    EXPECT_EQ(err.find("first"), std::string::npos);
    EXPECT_NE(err.find("[INFO] third"), std::string::npos) << err;
    const std::vector<std::string> lines = LogFileLines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_TRUE(lines[0].ends_with("[INFO] first")) << lines[0];
    // The warning follows the first failed write and is said once: "second", also refused by
    // standard error, reaches the file with no new warning.
    EXPECT_TRUE(lines[1].ends_with("[WARNING] Standard error could not be written (Broken pipe); the log goes on in "
                                   "this file only."))
        << lines[1];
    EXPECT_TRUE(lines[2].ends_with("[INFO] second")) << lines[2];
    // Once standard error is restored, "third" reaches both again.
    EXPECT_TRUE(lines[3].ends_with("[INFO] third")) << lines[3];
}

// application.log is the copy's that holds the instance lock: until that is
// known the lines reach standard error only, and a copy refused by the lock
// never writes the file, whichever way its lines come.
TEST_F(LogTest, TheFileIsWrittenOnlyOnceItIsOurs)
{
    // Until ownership is known, lines reach standard error only, and the file is not even created.
    HoldBackLogFile();
    LogMessage(INFO, "before the lock is known");
    std::string err = Drain();
    EXPECT_NE(err.find("before the lock is known"), std::string::npos) << err;
    EXPECT_FALSE(std::filesystem::exists(LogFilePath()));

    SetLogFileOurs(false);
    // A copy refused by the lock still shows its box; only the file is withheld.
    ReportError("Another copy of the program is running.");
    err = Drain();
    LogMessage(INFO, "Quit on SIGTERM while starting up.");
    testing::internal::CaptureStderr();
    DrainLogQueueAtEnding();
    // Even a direct append to the file is refused.
    AppendLogFileLine({ERROR, "A box nobody saw.", 0, {}, false});
    err += testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Another copy of the program is running."), std::string::npos) << err;
    EXPECT_NE(err.find("Quit on SIGTERM while starting up."), std::string::npos) << err;
    EXPECT_FALSE(std::filesystem::exists(LogFilePath()));
    EXPECT_EQ(shownBoxes.size(), 1u);

    SetLogFileOurs(true);
    LogMessage(INFO, "ours");
    Drain();
    const std::vector<std::string> lines = LogFileLines();
    // Lines from while the file was held back are not written later; only the line after ownership
    // is there.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].ends_with("[INFO] ours")) << lines[0];
}

TEST_F(LogTest, ToastsKeepOnlyTheNewestWhileTheyPileUp)
{
    for (int i = 0; i < 100; ++i)
        LogWarning("warning " + std::to_string(i));
    Drain();
    EXPECT_EQ(LogHistory.entries.size(), 100u);
    // The history keeps all 100 warnings, but toasts are capped at kMaxToasts with the oldest
    // dropped, leaving warnings 36 to 99.
    ASSERT_EQ(ToastList.size(), kMaxToasts);
    EXPECT_EQ(ToastList.front().message, "warning 36");
    EXPECT_EQ(ToastList.back().message, "warning 99");
}

// [SECTION] toasts: explicit time, no clock

constexpr int64_t kSecond = 1'000'000'000;

TEST(Toasts, FadeIsOpaqueForFiveSecondsThenSmoothstepsOut)
{
    struct Case {
        int64_t age;
        bool hovered;
        float alpha;
    } cases[] = {
        {0, false, 1.0f},
        {5 * kSecond, false, 1.0f},
        {5 * kSecond + 350'000'000, false, 0.5f},
        {5 * kSecond + 700'000'000, false, 0.0f},
        {9 * kSecond, false, 0.0f},
        {5 * kSecond + 350'000'000, true, 1.0f},
    };
    // Halfway through the 0.7 s fade, 0.35 s, alpha is 0.5; from 5.7 s on it is 0; hovered it
    // stays 1.
    for (const Case& c : cases)
        EXPECT_NEAR(ToastFadeAlpha(c.age, c.hovered), c.alpha, 1e-6) << c.age << " hovered " << c.hovered;
    // A quarter into the fade, t = 0.25, the smoothstep t²(3 − 2t) is 0.0625 × 2.5 = 0.15625, so
    // alpha is 0.84375.
    EXPECT_NEAR(ToastFadeAlpha(5 * kSecond + 175'000'000, false), 1.0 - 0.25 * 0.25 * 2.5, 1e-6);
}

TEST(Toasts, ExpireAtFivePointSevenSecondsKeepingTheOrderOfTheRest)
{
    std::vector<ToastEntry> toasts = {
        {INFO, "a", 0, kToastLifetimeNs - 1, false},
        {INFO, "b", 0, kToastLifetimeNs, false},
        {INFO, "c", 0, 0, false},
        {INFO, "d", 0, 10 * kSecond, true},
    };
    // Expiry goes by visible age alone: a toast at exactly kToastLifetimeNs goes, one a nanosecond
    // younger stays, the 10 s toast goes although its last field is set, and survivors keep their
    // order.
    ExpireToasts(toasts);
    ASSERT_EQ(toasts.size(), 2u);
    EXPECT_EQ(toasts[0].message, "a");
    EXPECT_EQ(toasts[1].message, "c");
}

TEST(Toasts, HoverHoldsAFadingToastAtFullOpacityUntilTheMouseLeaves)
{
    std::vector<ToastEntry> toasts = {{WARNING, "hover me", 0, 0, false}};
    int64_t now = 0;
    // One frame as the UI runs it: age by the elapsed time, expire, take alpha from the age before
    // the hover is recorded, then record it.
    auto frame = [&](int64_t step, bool hovered) {
        now += step;
        AgeToasts(toasts, now);
        ExpireToasts(toasts);
        if (toasts.empty())
            return -1.0f;
        float alpha = ToastFadeAlpha(toasts[0].visibleAge, hovered);
        SetToastHovered(toasts[0], hovered);
        return alpha;
    };

    EXPECT_LT(frame(5 * kSecond + 500'000'000, false), 1.0f); // 5.5 s: fading
    EXPECT_FLOAT_EQ(frame(0, true), 1.0f);                      // hovered: opaque
    // Hovering during the fade sets the visible age back to the fade's start, 5 s.
    EXPECT_EQ(toasts[0].visibleAge, 5 * kSecond);
    EXPECT_FLOAT_EQ(frame(30 * kSecond, true), 1.0f); // time does not count while hovered
    EXPECT_EQ(toasts[0].visibleAge, 5 * kSecond);
    // With the age held at 5 s, the first frame without hover is still opaque.
    EXPECT_FLOAT_EQ(frame(0, false), 1.0f); // the frame the mouse leaves
    EXPECT_NEAR(frame(350'000'000, false), 0.5f, 1e-6);
    // 5.7 s less one nanosecond: still shown.
    EXPECT_GE(frame(349'999'999, false), 0.0f);
    EXPECT_EQ(frame(1, false), -1.0f); // 5.7 s of visible time: gone
}

} // namespace
