// The ending watch: a quit signal or the display's connection closing ends
// the program while the UI thread is still in the middle of a frame (a
// software renderer can take seconds), and the ending waits for the UI
// thread to let go of what it owns before it saves.
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <chrono>
#include <cstdio>
#include <thread>

#include <gtest/gtest.h>

#include "app/platform/session_end.h"
#include "core/log.h"
#include "core/ui_turn.h"

namespace {

namespace P = Tarnwick::Platform;

std::atomic<bool> UiLetGo{false};

// As the program's ending: the turn first, then what the UI thread owns.
void NoteTheEnding(int signal)
{
    TakeUiTurn();
    std::fprintf(stderr, "ended on %s; the UI had let go: %d\n",
                 signal == 0 ? "the display" : P::QuitSignalName(signal), UiLetGo.load() ? 1 : 0);
}

// The UI thread with the turn and the ending watched on a display of its
// own; the end a test closes for the X server going away is returned.
int WatchTheEndingHoldingTheTurn()
{
    alarm(60); // a watch that never ends the process fails the test, not the run
    P::CatchQuitSignals();
    int display[2] = {-1, -1};
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, display) != 0)
        std::_Exit(2);
    TakeUiTurn();
    P::StartEndingWatch(NoteTheEnding, display[0]);
    return display[1];
}

// The UI thread: busy with its own state for a moment after the ending came,
// then in a frame that never finishes. The ending must end the process.
void EndWhileDrawing(int signal)
{
    const int server = WatchTheEndingHoldingTheTurn();
    if (signal != 0)
        raise(signal);
    else
        close(server); // the X server has gone
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    UiLetGo.store(true);
    UiTurnPause drawing;
    for (;;)
        pause();
}

} // namespace

TEST(SessionEndTest, EndingsDoNotWaitForTheFrameButForTheUiToLetGo)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (int signal : {SIGTERM, SIGHUP, SIGINT, 0}) {
        const std::string name = signal == 0 ? "the display" : P::QuitSignalName(signal);
        SCOPED_TRACE(name);
        EXPECT_EXIT(EndWhileDrawing(signal), ::testing::ExitedWithCode(0),
                    "ended on " + name + "; the UI had let go: 1");
    }
}

namespace {

// A library crashing on the X server's replies that never came (Mesa's GLX
// while SDL makes the window), right as the server goes: the ending still
// comes and the process exits 0. With the server still there a crash is a
// crash.
void CrashInALibrary(bool displayGone)
{
    const int server = WatchTheEndingHoldingTheTurn();
    UiLetGo.store(true);
    if (displayGone)
        close(server);
    volatile int* volatile nowhere = nullptr;
    *nowhere = 1;
    std::_Exit(3);
}

} // namespace

TEST(SessionEndTest, ACrashOnceTheDisplayHasGoneIsLeftToTheEnding)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(CrashInALibrary(true), ::testing::ExitedWithCode(0), "ended on the display; the UI had let go: 1");
    EXPECT_EXIT(CrashInALibrary(false), ::testing::KilledBySignal(SIGSEGV), "");
}

namespace {

// An error box nobody answers: the ending comes while it is open.
void EndDuringAnErrorBox()
{
    alarm(60);
    P::CatchQuitSignals();
    TakeUiTurn();
    P::StartEndingWatch(NoteTheEnding, -1);
    LogErrorBoxHandler = [](const std::string&, const std::string&) {
        UiLetGo.store(true);
        raise(SIGTERM);
        for (;;)
            pause();
    };
    LogMessage(ERROR, "The port list could not be read.", "The port list could not be read.", true);
    DrainLogQueue();
}

// Started with SIGHUP and SIGINT ignored (nohup, a script's background job),
// SIGTERM too: the first two stay ignored, SIGTERM is taken.
void CatchWithEverySignalIgnored()
{
    for (int signal : {SIGTERM, SIGHUP, SIGINT})
        std::signal(signal, SIG_IGN);
    P::CatchQuitSignals();
    raise(SIGHUP);
    raise(SIGINT);
    const int ignored = P::TakeQuitSignal();
    raise(SIGTERM);
    const int taken = P::TakeQuitSignal();
    std::fprintf(stderr, "ignored %d, taken %s\n", ignored, P::QuitSignalName(taken));
    std::_Exit(0);
}

} // namespace

TEST(SessionEndTest, AnErrorBoxLetsTheEndingThrough)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(EndDuringAnErrorBox(), ::testing::ExitedWithCode(0), "ended on SIGTERM; the UI had let go: 1");
}

TEST(SessionEndTest, SignalsTheLauncherIgnoresStayIgnoredButSigtermIsTaken)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(CatchWithEverySignalIgnored(), ::testing::ExitedWithCode(0), "ignored 0, taken SIGTERM");
}

TEST(SessionEndTest, AnEndingGivesUpWaitingForAUiThreadThatNeverLetsGo)
{
    std::atomic<bool> holding{false}, letGo{false};
    std::thread ui([&] {
        TakeUiTurn();
        holding = true;
        while (!letGo)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        LeaveUiTurn();
    });
    while (!holding)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_FALSE(TakeUiTurnWithin(50));
    EXPECT_FALSE(HoldingUiTurn());
    letGo = true;
    EXPECT_TRUE(TakeUiTurnWithin(5000));
    EXPECT_TRUE(HoldingUiTurn());
    LeaveUiTurn();
    ui.join();
}
