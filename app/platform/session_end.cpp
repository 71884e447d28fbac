#include "app/platform/session_end.h"

#include <SDL.h>
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

#include "core/platform/platform.h"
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
std::atomic<pid_t> EndingThread{0};
std::atomic<bool> WatchRunning{false};
std::atomic<bool> DisplayWatched{false};
std::atomic<int> WatchedDisplayFd{-1};

[[noreturn]] void WaitForTheEnding()
{
    // Another thread ends the program, and may need the turn to save.
    LeaveUiTurn();
    for (;;)
        pause();
}

[[noreturn]] void RunEnding(int signal)
{
    if (EndingStarted.exchange(true))
        WaitForTheEnding();
    EndingThread.store(gettid());
    if (EndFunction)
        EndFunction(signal);
    // An error box open on the UI thread goes with the program.
    CloseErrorBoxes();
    std::fflush(nullptr);
    _exit(0);
}

int OnDisplayLoss(Display*)
{
    // Never back into Xlib, whose exit() would run with the threads going.
    RunEnding(0);
}

// The server has closed the watch's connection (a poll that does not wait).
bool DisplayHasGone()
{
    const int fd = WatchedDisplayFd.load();
    pollfd display{fd, POLLRDHUP, 0};
    return fd >= 0 && DisplayWatched.load() && poll(&display, 1, 0) > 0 &&
           (display.revents & (POLLHUP | POLLRDHUP | POLLERR)) != 0;
}

// Mesa's GLX reads the server's replies over XCB, without Xlib's I/O error
// path: when the server goes away while it starts (SDL making the OpenGL
// window, GDK opening its display for the tray), it reads a reply that never
// came and crashes, before or while the ending releases the notes. A crash
// once the display has gone, or while the ending runs on another thread, is
// left to the ending: the thread waits for it. Any other crash takes its
// course, a core dump.
void OnCrash(int signal)
{
    const int savedErrno = errno;
    if (WatchRunning.load() && EndingThread.load() != gettid() && (EndingStarted.load() || DisplayHasGone()))
        WaitForTheEnding();
    struct sigaction fallback{};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    errno = savedErrno;
    // The faulting instruction runs again, now without the handler.
}

using IoErrorSetter = XIOErrorHandler (*)(XIOErrorHandler);

IoErrorSetter XlibSetIoErrorHandler()
{
    static const auto setter = reinterpret_cast<IoErrorSetter>(dlsym(RTLD_NEXT, "XSetIOErrorHandler"));
    return setter;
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
    if (const IoErrorSetter xlib = XlibSetIoErrorHandler())
        xlib(OnDisplayLoss);
    if (WatchRunning.load() || WakePipe[0] < 0)
        return;
    DisplayWatched.store(displayFd >= 0);
    WatchedDisplayFd.store(displayFd);
    try {
        std::thread(WatchForTheEnd, displayFd).detach();
        WatchRunning.store(true);
        struct sigaction crash{};
        crash.sa_handler = OnCrash;
        sigemptyset(&crash.sa_mask);
        for (int signal : {SIGSEGV, SIGBUS})
            sigaction(signal, &crash, nullptr);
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

} // namespace Tarnwick::Platform

// In place of Xlib's own for every library linked to it: GDK sets a handler
// that calls _exit(1) when it starts (a tray made at any moment starts it),
// with the MIDI threads running and the notes held. Once the ending watch is
// in force nobody's handler replaces ours; the caller is told ours is there.
// Exported from the executable (CMakeLists.txt), so it comes before Xlib's.
// The only other setter is Xlib's first XOpenDisplay (SDL's, before the
// watch), which puts in Xlib's default.
extern "C" XIOErrorHandler XSetIOErrorHandler(XIOErrorHandler handler)
{
    using namespace Tarnwick::Platform;
    const IoErrorSetter xlib = XlibSetIoErrorHandler();
    if (!xlib)
        return nullptr;
    if (EndFunction && handler != OnDisplayLoss)
        return OnDisplayLoss;
    return xlib(handler);
}
