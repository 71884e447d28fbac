#include "app/platform/session_end.h"

#include <SDL.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

#include "core/ui_turn.h"

namespace Tarnwick::Platform {

namespace {

std::atomic<int> PendingQuitSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "set from a signal handler");
void (*AtQuitSignal)() = nullptr;
int WakePipe[2] = {-1, -1}; // the handler writes a byte; the ending watch reads

void NoteQuitSignal(int signal)
{
    const int savedErrno = errno;
    if (AtQuitSignal)
        AtQuitSignal();
    PendingQuitSignal.store(signal);
    if (WakePipe[1] >= 0)
        (void)!write(WakePipe[1], "", 1);
    errno = savedErrno;
}

void (*EndFunction)(int) = nullptr;
std::atomic<bool> EndingStarted{false};
std::atomic<bool> WatchRunning{false};
std::atomic<bool> DisplayWatched{false};

[[noreturn]] void RunEnding(int signal)
{
    if (EndingStarted.exchange(true)) {
        // Another thread ends the program, and may need the turn to save.
        LeaveUiTurn();
        for (;;)
            pause();
    }
    if (EndFunction)
        EndFunction(signal);
    std::fflush(nullptr);
    _exit(0);
}

int OnDisplayLoss(Display*)
{
    // Never back into Xlib, whose exit() would run with the threads going.
    RunEnding(0);
}

void WatchForTheEnd(int displayFd)
{
    for (;;) {
        pollfd fds[2] = {{WakePipe[0], POLLIN, 0}, {DisplayWatched.load() ? displayFd : -1, POLLRDHUP, 0}};
        if (poll(fds, 2, -1) < 0)
            continue; // EINTR
        if (fds[0].revents & POLLIN) {
            char bytes[16];
            while (read(WakePipe[0], bytes, sizeof bytes) > 0) {
            }
            if (const int signal = TakeQuitSignal(); signal != 0)
                RunEnding(signal);
        }
        // The server closed the connection (no need to read it: Xlib's own).
        if ((fds[1].revents & (POLLHUP | POLLRDHUP | POLLERR)) && DisplayWatched.load())
            RunEnding(0);
    }
}

} // namespace

void CatchQuitSignals(void (*atSignal)())
{
    AtQuitSignal = atSignal;
    if (WakePipe[0] < 0 && pipe2(WakePipe, O_CLOEXEC | O_NONBLOCK) != 0)
        WakePipe[0] = WakePipe[1] = -1;
    struct sigaction action{};
    action.sa_handler = NoteQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGHUP, SIGINT}) {
        struct sigaction before{};
        if (signal != SIGTERM && sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN)
            continue;
        sigaction(signal, &action, nullptr);
    }
}

int TakeQuitSignal()
{
    return PendingQuitSignal.exchange(0);
}

const char* QuitSignalName(int signal)
{
    switch (signal) {
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    case SIGINT: return "SIGINT";
    default: return "a signal";
    }
}

void StartEndingWatch(void (*end)(int signal), int displayFd)
{
    EndFunction = end;
    XSetIOErrorHandler(OnDisplayLoss);
    if (WatchRunning.load() || WakePipe[0] < 0)
        return;
    DisplayWatched.store(displayFd >= 0);
    try {
        std::thread(WatchForTheEnd, displayFd).detach();
        WatchRunning.store(true);
    } catch (const std::system_error&) {
        // Without the watch the main loop takes the signals, and Xlib's
        // handler still ends on the display's loss.
        DisplayWatched.store(false);
    }
}

bool EndingWatchRunning()
{
    return WatchRunning.load();
}

int OpenDisplayToWatch()
{
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::strcmp(driver, "x11") != 0)
        return -1;
    // Never read nor closed: only its hang-up is of use.
    Display* display = XOpenDisplay(nullptr);
    return display ? ConnectionNumber(display) : -1;
}

void StopWatchingDisplay()
{
    if (!DisplayWatched.exchange(false) || WakePipe[1] < 0)
        return;
    // Out of its poll, which still holds the connection.
    (void)!write(WakePipe[1], "", 1);
}

void KeepEndingOnDisplayLoss()
{
    if (EndFunction)
        XSetIOErrorHandler(OnDisplayLoss);
}

} // namespace Tarnwick::Platform
