#include "app/platform/session_end.h"

#include <X11/Xlib.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <thread>

namespace Tarnwick::Platform {

namespace {

std::atomic<int> PendingQuitSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "set from a signal handler");
void (*AtQuitSignal)() = nullptr;

void NoteQuitSignal(int signal)
{
    if (AtQuitSignal)
        AtQuitSignal();
    PendingQuitSignal.store(signal);
}

void (*DisplayLossEnd)() = nullptr;
std::thread::id DisplayLossThread;
std::atomic<bool> DisplayLossEnding{false};

int OnDisplayLoss(Display*)
{
    if (std::this_thread::get_id() != DisplayLossThread || DisplayLossEnding.exchange(true)) {
        // The ending runs on its own thread, once; this one must not return
        // into Xlib's exit().
        for (;;)
            pause();
    }
    if (DisplayLossEnd)
        DisplayLossEnd();
    std::fflush(nullptr);
    _exit(0);
}

} // namespace

void CatchQuitSignals(void (*atSignal)())
{
    AtQuitSignal = atSignal;
    struct sigaction action{};
    action.sa_handler = NoteQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGHUP, SIGINT})
        sigaction(signal, &action, nullptr);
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

void EndOnDisplayLoss(void (*end)())
{
    DisplayLossEnd = end;
    DisplayLossThread = std::this_thread::get_id();
    XSetIOErrorHandler(OnDisplayLoss);
}

void KeepEndingOnDisplayLoss()
{
    if (DisplayLossEnd)
        XSetIOErrorHandler(OnDisplayLoss);
}

} // namespace Tarnwick::Platform
