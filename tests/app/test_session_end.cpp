// The ending watch: a quit signal or the display's connection closing ends
// the program while the UI thread is still in the middle of a frame (a
// software renderer can take seconds), and the ending waits for the UI
// thread to let go of what it owns before it saves.
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <chrono>
#include <cstdio>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include "app/platform/session_end.h"
#include "core/ending_clock.h"
#include "core/ending_report.h"
#include "core/log.h"
#include "core/ui_turn.h"

// From Xlib (its header's macros clash with the test library's names).
extern "C" int XFlush(struct _XDisplay* display);

namespace {

namespace P = Tarnwick::Platform;

std::atomic<bool> UiLetGo{false};

// As the program's ending: the turn first, then what the UI thread owns.
void NoteTheEnding(int signal)
{
    const bool took = TakeUiTurnWithin(60'000);
    std::fprintf(stderr, "ended on %s; the UI had let go: %d; the turn taken: %d\n",
                 signal == 0 ? "the display" : P::QuitSignalName(signal), UiLetGo.load() ? 1 : 0, took ? 1 : 0);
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

void CrashInOurOwnCode()
{
    volatile int* volatile nowhere = nullptr;
    *nowhere = 1;
}

// A display library crashing on the X server's replies that never came
// (Mesa's GLX while SDL makes the window).
void CrashInXlib()
{
    XFlush(reinterpret_cast<_XDisplay*>(16));
}

// A breakpoint left in a library: the handler returns past it, so the trap
// must be raised again or the program would go on.
void TrapInOurOwnCode()
{
#if defined(__x86_64__) || defined(__i386__)
    asm volatile("int3");
#elif defined(__aarch64__)
    asm volatile("brk #0");
#else
    raise(SIGTRAP);
#endif
}

struct CrashCase {
    const char* name;
    bool displayGone;
    bool onAnotherThread;
    void (*crash)();
    bool makingTheWindow = false;
};

// The UI thread holds the turn and watches a display of its own; the crash
// comes on it or on another thread, with the display there or gone, while
// it makes the window or not.
void Crash(const CrashCase& c)
{
    const int server = WatchTheEndingHoldingTheTurn();
    UiLetGo.store(true);
    if (c.displayGone)
        close(server);
    std::optional<P::MakingDisplayObjectsScope> making;
    if (c.makingTheWindow)
        making.emplace();
    if (c.onAnotherThread)
        std::thread(c.crash).join();
    else
        c.crash();
    std::_Exit(3);
}

void CrashDuringAnEnding()
{
    WatchTheEndingHoldingTheTurn();
    raise(SIGTERM);
    std::thread(CrashInOurOwnCode).join(); // while the ending waits for the turn
    std::_Exit(3);
}

} // namespace

// Only the UI thread's crash in a display library once the display has gone
// is left to the ending, which then saves nothing the UI thread was changing.
TEST(SessionEndTest, ACrashInADisplayLibraryOnceTheDisplayHasGoneIsLeftToTheEnding)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (bool making : {false, true}) {
        SCOPED_TRACE(making ? "while the window is made" : "in a frame");
        EXPECT_EXIT(Crash({"xlib", true, false, CrashInXlib, making}), ::testing::ExitedWithCode(0),
                    "SIGSEGV in libX11.*as the display went.*ended on the display; the UI had let go: 1; "
                    "the turn taken: 0");
    }
}

// Any other crash takes its course at once, with one line saying so.
TEST(SessionEndTest, EveryOtherCrashTakesItsCourse)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const CrashCase cases[] = {
        {"xlib with the display there", false, false, CrashInXlib},
        {"xlib making the window, the display there", false, false, CrashInXlib, true},
        {"our own code, the display gone", true, false, CrashInOurOwnCode},
        {"xlib on another thread, the display gone", true, true, CrashInXlib},
        {"our own code on another thread", false, true, CrashInOurOwnCode},
    };
    for (const CrashCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(Crash(c), ::testing::KilledBySignal(SIGSEGV),
                    "SIGSEGV in the thread \"[^\"]*\" \\([0-9]+\\).*: the program crashed and ends here");
    }
    EXPECT_EXIT(CrashDuringAnEnding(), ::testing::KilledBySignal(SIGSEGV), "the program crashed and ends here");
    EXPECT_EXIT(Crash({"abort on another thread", true, true, [] { std::abort(); }}),
                ::testing::KilledBySignal(SIGABRT), "SIGABRT raised by the program itself in the thread");
    EXPECT_EXIT(Crash({"a breakpoint", false, false, TrapInOurOwnCode}), ::testing::KilledBySignal(SIGTRAP),
                "SIGTRAP in the thread \"[^\"]*\" \\([0-9]+\\).*: the program crashed and ends here");
}

// Sent by kill, even while the display has gone: the signal's own end, the
// guard still in place for the second.
TEST(SessionEndTest, ACrashSignalSentToTheProgramEndsItAtOnce)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (int signal : {SIGSEGV, SIGBUS, SIGABRT, SIGQUIT, SIGTRAP}) {
        SCOPED_TRACE(signal);
        EXPECT_EXIT(
            {
                std::signal(SIGQUIT, SIG_DFL); // as from a terminal, not a script's background job
                close(WatchTheEndingHoldingTheTurn());
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                kill(getpid(), signal);
                for (;;)
                    pause();
            },
            ::testing::KilledBySignal(signal), "sent by process [0-9]+ to the thread .*: the program ends as");
    }
}

namespace {

// An ending whose thread never ends: waited for within the ending's time,
// then named, and the process ends with 1.
void EndWhileAThreadIsStuck(bool stdoutHeld)
{
    alarm(60);
    P::CatchQuitSignals();
    TakeUiTurn();
    P::StartEndingWatch(
        [](int) {
            static ThreadEnd never;
            std::thread stuck([] {
                for (;;)
                    pause();
            });
            JoinWithinEnding(stuck, never, "the stuck thread", 60'000);
            FlushStandardOutputWithinEnding();
            std::fprintf(stderr, "not answering: %s; ms left %d\n", WhatDidNotAnswer().c_str(), EndingMsLeft());
        },
        -1);
    if (stdoutHeld)
        std::thread([] {
            flockfile(stdout);
            for (;;)
                pause();
        }).detach();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    raise(SIGTERM);
    UiTurnPause drawing;
    for (;;)
        pause();
}

} // namespace

TEST(SessionEndTest, AnEndingDoesNotWaitForAThreadThatNeverEnds)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(EndWhileAThreadIsStuck(false), ::testing::ExitedWithCode(1),
                "not answering: the stuck thread; ms left 0");
    EXPECT_EXIT(EndWhileAThreadIsStuck(true), ::testing::ExitedWithCode(1),
                "not answering: the stuck thread and standard output; ms left 0");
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

// Started with SIGHUP, SIGINT and SIGQUIT ignored (nohup, a script's
// background job), SIGTERM too: the first three stay ignored, SIGTERM is taken.
void CatchWithEverySignalIgnored()
{
    for (int signal : {SIGTERM, SIGHUP, SIGINT, SIGQUIT})
        std::signal(signal, SIG_IGN);
    P::CatchQuitSignals();
    raise(SIGHUP);
    raise(SIGINT);
    const int ignored = P::TakeQuitSignal();
    raise(SIGTERM);
    const int taken = P::TakeQuitSignal();
    P::StartEndingWatch([](int) {}, -1);
    raise(SIGQUIT);
    std::fprintf(stderr, "ignored %d, taken %s\n", ignored, P::QuitSignalName(taken));
    std::_Exit(0);
}

// Ctrl+\ in the terminal the program runs in: the kernel sends SIGQUIT to
// the terminal's foreground group, the program's.
void QuitKeyInTheTerminal()
{
    std::signal(SIGQUIT, SIG_DFL);
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0 || setsid() < 0)
        std::_Exit(2);
    // The first terminal a session's leader opens becomes its own.
    const int terminal = open(ptsname(master), O_RDWR);
    termios settings{};
    if (terminal < 0 || tcgetattr(terminal, &settings) != 0)
        std::_Exit(2);
    settings.c_lflag |= ISIG;
    tcsetattr(terminal, TCSANOW, &settings);
    WatchTheEndingHoldingTheTurn();
    (void)!write(master, &settings.c_cc[VQUIT], 1);
    for (;;)
        pause();
}

} // namespace

namespace {

// The UI thread's quit releases the notes, then its second save takes
// `saveMs` (-1: for good) and it ends the process; a SIGTERM comes as that
// save begins.
void SigtermDuringAQuit(int saveMs)
{
    WatchTheEndingHoldingTheTurn();
    P::BeginQuit();
    NoteEndingNotesReleased(true);
    for (const char* name : {"window.json", "ui.ini", "config.json"})
        PlanEndingFile(name);
    NoteEndingFileDone("window.json", true);
    NoteEndingFileWriting("ui.ini");
    raise(SIGTERM);
    if (saveMs < 0)
        for (;;)
            pause();
    std::this_thread::sleep_for(std::chrono::milliseconds(saveMs));
    std::fprintf(stderr, "the quit saved everything\n");
    std::exit(0);
}

} // namespace

// A quit signal during a quit lets the quit finish its saves, within the
// ending's time; a quit that does not finish by then is ended, not with 0,
// by a line that says how far it got.
TEST(SessionEndTest, ASignalDuringAQuitLetsItsSavesFinish)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(SigtermDuringAQuit(1000), ::testing::ExitedWithCode(0), "the quit saved everything");
    EXPECT_EXIT(SigtermDuringAQuit(-1), ::testing::ExitedWithCode(1),
                "\\[ERROR\\] SIGTERM came during a quit that did not finish within 2[0-9]{3} ms, waiting on writing "
                "ui.ini; saved window.json; not saved ui.ini and config.json; the notes had been released. The "
                "program ends here.");
}

namespace {

void WaitUntil(bool (*condition)())
{
    while (!condition())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

// What a quit or an ending does once its saves are over: its line, then a
// teardown (SDL's end, the exit handlers) that runs `teardownMs` past the
// moment the last resort of the saves would have ended it, or hangs (-1).
void SayTheQuitAndTearDown(int teardownMs)
{
    P::BeginQuitTeardown();
    LogMessage(INFO, "Quit with every note released; saved window.json, ui.ini and config.json.");
    DrainLogQueue();
    EndingWait closing("SDL's end");
    if (teardownMs < 0)
        for (;;)
            pause();
    WaitUntil([] { return EndingMsLeft() == 0; });
    std::this_thread::sleep_for(std::chrono::milliseconds(600 + teardownMs));
    std::exit(0);
}

// The three files written one after the other until the ending's time has
// nearly run out (a slow disk).
void SaveUntilTheTimeNearlyRunsOut()
{
    NoteEndingNotesReleased(true);
    const char* files[] = {"window.json", "ui.ini", "config.json"};
    for (const char* name : files)
        PlanEndingFile(name);
    NoteEndingFileWriting(files[0]);
    WaitUntil([] { return EndingMsLeft() >= 0 && EndingMsLeft() <= 300; });
    for (const char* name : files) {
        NoteEndingFileWriting(name);
        NoteEndingFileDone(name, true);
    }
}

// The UI thread's quit on a slow disk, with a SIGTERM as it begins or
// without; then its teardown.
void QuitWhoseTeardownIsSlow(bool sigterm, int teardownMs)
{
    SetLogFileOurs(false); // the lines on standard error only
    WatchTheEndingHoldingTheTurn();
    // Without the signal, the user's quit has 10 s for its saves: 1 s here,
    // as an ending clock already running leaves it.
    if (!sigterm)
        StartEndingClock(1000);
    P::BeginQuit();
    if (sigterm) {
        raise(SIGTERM);
        // The watch has given the quit the signal's time.
        WaitUntil([] { return EndingMsLeft() <= kEndingLimitMs; });
    }
    SaveUntilTheTimeNearlyRunsOut();
    SayTheQuitAndTearDown(teardownMs);
}

// A SIGTERM's ending on the watch's thread, as the program's: its saves take
// nearly all of its time, and its teardown hangs.
void EndingWhoseTeardownHangs()
{
    SetLogFileOurs(false);
    alarm(60);
    P::CatchQuitSignals();
    TakeUiTurn();
    P::StartEndingWatch(
        [](int) {
            SaveUntilTheTimeNearlyRunsOut();
            SayTheQuitAndTearDown(-1);
        },
        -1);
    raise(SIGTERM);
    for (;;)
        pause();
}

} // namespace

// Once a quit has saved and said so, its teardown cannot contradict it: a
// user's quit whose saves took nearly all of their time gives its teardown
// its own, and one that runs slow ends with 0, the quit's line last; one
// that hangs is ended, by a line naming it, what it waited on and what was
// saved. A signal's ending, or a quit a signal came to, is gone by the
// signal's own time (3 s at most), its teardown or not: the line then tells
// of less than the teardown's own 3 s.
TEST(SessionEndTest, AQuitsTeardownDoesNotContradictItsLine)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string quitLine =
        "\\[INFO\\] Quit with every note released; saved window.json, ui.ini and config.json\\.\n";
    const std::string after = " ms of its last line, waiting on SDL's end; saved window.json, ui.ini and config.json; "
                              "the notes had been released. The program ends here.\n$";
    const std::string withinTheSignalsTime = "([0-9]{1,3}|[12][0-9]{3})";
    EXPECT_EXIT(QuitWhoseTeardownIsSlow(false, 400), ::testing::ExitedWithCode(0), quitLine + "$");
    EXPECT_EXIT(QuitWhoseTeardownIsSlow(false, -1), ::testing::ExitedWithCode(1),
                quitLine + "[0-9 :-]+ \\[ERROR\\] The quit's teardown did not finish within 3[0-9]{3}" + after);
    EXPECT_EXIT(QuitWhoseTeardownIsSlow(true, -1), ::testing::ExitedWithCode(1),
                quitLine + "[0-9 :-]+ \\[ERROR\\] The quit's teardown did not finish within " +
                    withinTheSignalsTime + after);
    EXPECT_EXIT(EndingWhoseTeardownHangs(), ::testing::ExitedWithCode(1),
                quitLine + "[0-9 :-]+ \\[ERROR\\] The ending's teardown did not finish within " +
                    withinTheSignalsTime + after);
}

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

TEST(SessionEndTest, TheTerminalsQuitKeyIsToldAndTakesItsCourse)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(QuitKeyInTheTerminal(), ::testing::KilledBySignal(SIGQUIT),
                "SIGQUIT from the terminal's quit key .* to the thread .*: the program ends as the signal asks");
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
