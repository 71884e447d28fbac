// How far a quit got, as its last resort tells it from a signal handler, and
// the waits that hold a quit to its limit.
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "core/ending_clock.h"
#include "core/ending_report.h"

namespace {

class EndingReportTest : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    static void Reset()
    {
        ResetEndingReport();
        ResetEndingClock();
    }
    static std::string Told()
    {
        char text[1024];
        const size_t size = TellEndingSoFar(text, sizeof text);
        EXPECT_EQ(size, std::strlen(text));
        return text;
    }
    static void PlanTheQuit()
    {
        for (const char* name : {"window.json", "ui.ini", "config.json", "editor.json"})
            PlanEndingFile(name);
    }
};

TEST_F(EndingReportTest, NamesTheFileBeingWrittenTheSavedAndTheUnsaved)
{
    struct Case {
        const char* name;
        void (*steps)();
        const char* told;
    };
    const Case cases[] = {
        {"nothing planned, the notes released", [] { NoteEndingNotesReleased(true); },
         "; the notes had been released"},
        {"stuck writing the first file",
         [] {
             NoteEndingNotesReleased(true);
             PlanTheQuit();
             NoteEndingFileWriting("window.json");
         },
         ", waiting on writing window.json; saved nothing; not saved window.json, ui.ini, config.json and "
         "editor.json; the notes had been released"},
        {"one saved, one failed, stuck on the third",
         [] {
             NoteEndingNotesReleased(true);
             PlanTheQuit();
             NoteEndingFileWriting("window.json");
             NoteEndingFileDone("window.json", true);
             NoteEndingFileDone("ui.ini", false);
             NoteEndingFileWriting("config.json");
         },
         ", waiting on writing config.json; saved window.json; not saved ui.ini, config.json and editor.json; "
         "the notes had been released"},
        {"before the release", [] { PlanEndingFile("ui.ini"); },
         "; saved nothing; not saved ui.ini; the notes had not been released yet"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        c.steps();
        EXPECT_EQ(Told(), c.told);
    }
    // Everything saved, waiting on a lock; two threads did not answer.
    Reset();
    NoteEndingNotesReleased(false);
    PlanEndingFile("settings.json");
    NoteEndingFileDone("settings.json", true);
    NoteDidNotAnswer("the MIDI worker");
    NoteDidNotAnswer("the piano's audio device");
    {
        EndingWait waiting("the sequencer");
        EXPECT_EQ(Told(), ", waiting on the sequencer; saved settings.json; the MIDI worker and the piano's audio "
                          "device did not answer; the notes could not be released");
    }
    EXPECT_EQ(EndingWaitsOn(), nullptr);
}

// A report longer than the room is cut, and still ends with its 0.
TEST_F(EndingReportTest, ALongReportIsCutToTheRoom)
{
    PlanTheQuit();
    char text[24];
    std::memset(text, 'x', sizeof text);
    EXPECT_EQ(TellEndingSoFar(text, sizeof text), sizeof text - 1);
    EXPECT_EQ(text[sizeof text - 1], '\0');
    EXPECT_STREQ(text, "; saved nothing; not sa");
}

// A signal during a quit brings its end closer, never further away.
TEST_F(EndingReportTest, AnEndingDuringAQuitHasTheSoonerOfTheirLimits)
{
    EXPECT_EQ(EndingMsLeft(), -1);
    StartEndingClock(kQuitLimitMs);
    EXPECT_GT(EndingMsLeft(), kEndingLimitMs);
    StartEndingClock(kEndingLimitMs);
    EXPECT_LE(EndingMsLeft(), kEndingLimitMs);
    StartEndingClock(kQuitLimitMs);
    EXPECT_LE(EndingMsLeft(), kEndingLimitMs);
}

TEST_F(EndingReportTest, WithoutAnEndingACallRunsHereToItsEnd)
{
    std::thread::id ranOn;
    EXPECT_TRUE(RunWithinEnding([&] { ranOn = std::this_thread::get_id(); }, "the call", 10));
    EXPECT_EQ(ranOn, std::this_thread::get_id());
}

// A device's close that never returns holds a quit no longer than its wait,
// and is named; one that returns in time is not.
TEST_F(EndingReportTest, InAnEndingACallThatNeverReturnsIsNamedAndLeft)
{
    StartEndingClock(kQuitLimitMs);
    EXPECT_TRUE(RunWithinEnding([] {}, "the quick call", 1000));
    EXPECT_FALSE(RunWithinEnding(
        [] {
            for (;;)
                pause();
        },
        "the stuck device", 50));
    EXPECT_EQ(WhatDidNotAnswer(), "the stuck device");
}

TEST_F(EndingReportTest, InAnEndingALockHeldElsewhereIsWaitedForWithinItsTime)
{
    std::mutex session;
    std::unique_lock held(session);
    std::thread other([&] {
        std::unique_lock lock(session, std::defer_lock);
        StartEndingClock(kQuitLimitMs);
        EXPECT_FALSE(LockWithinEnding(lock, "the sequencer", 30));
        EXPECT_EQ(EndingWaitsOn(), nullptr);
        EXPECT_EQ(WhatDidNotAnswer(), "the sequencer");
        // Missed again (the notes' release, then the shutdown): named once.
        EXPECT_FALSE(LockWithinEnding(lock, "the sequencer", 30));
        EXPECT_EQ(WhatDidNotAnswer(), "the sequencer");
    });
    other.join();
    held.unlock();
    std::unique_lock lock(session, std::defer_lock);
    EXPECT_TRUE(LockWithinEnding(lock, "the sequencer", 30));
}

} // namespace
