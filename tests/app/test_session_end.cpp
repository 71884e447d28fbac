// The ending watch: a quit signal or the display's connection closing ends
// the program while the UI thread is still in the middle of a frame (a
// software renderer can take seconds), and the ending waits for the UI
// thread to let go of what it owns before it saves.
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include <gtest/gtest.h>

#include "app/platform/session_end.h"

namespace {

namespace P = Tarnwick::Platform;

std::atomic<bool> UiLetGo{false};

// As the program's ending: the turn first, then what the UI thread owns.
void NoteTheEnding(int signal)
{
    P::TakeUiTurn();
    std::fprintf(stderr, "ended on %s; the UI had let go: %d\n",
                 signal == 0 ? "the display" : P::QuitSignalName(signal), UiLetGo.load() ? 1 : 0);
}

// The UI thread: busy with its own state for a moment after the ending came,
// then in a frame that never finishes. The ending must end the process.
void EndWhileDrawing(int signal)
{
    alarm(60); // a watch that never ends the process fails the test, not the run
    P::CatchQuitSignals();
    int display[2] = {-1, -1};
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, display) != 0)
        std::_Exit(2);
    P::TakeUiTurn();
    P::StartEndingWatch(NoteTheEnding, display[0]);
    if (signal != 0)
        raise(signal);
    else
        close(display[1]); // the X server has gone
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    UiLetGo.store(true);
    P::UiTurnPause drawing;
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
