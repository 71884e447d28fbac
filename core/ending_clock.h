#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

// An ending's limit. From the quit signal, the display's loss or the user's
// quit, every wait the ending makes (the UI turn, the joins of the MIDI
// worker, of the input and of the piano's threads, the piano's device,
// standard output) ends by one deadline, so the process is gone soon after
// whatever a thread or a device does. What did not answer by then is named
// in the ending's last line, and the exit status is not 0.

// A logout or a shutdown waits a few seconds before it kills what is left:
// the process is gone within 3 s of the signal.
inline constexpr int kEndingLimitMs = 2000;
// The user's own quit (the menu, the tray, Ctrl+Q, the window closed). Its
// notes go silent first, in milliseconds, so the time is only for the six
// files it writes: a healthy disk takes milliseconds, a slow one (a USB
// stick, a network home folder, a disk waking up) a second or more for each
// fsync, and a file lost costs the musician more than a few seconds' wait
// with everything silent. Within the sequencer VM's emulation a loaded
// machine's whole quit took up to 3.6 s. A disk that does not answer at all
// is named after 10 s. A signal during the quit shortens its time to the
// signal's own.
inline constexpr int kQuitLimitMs = 10000;
// Once the quit's saves are over and its last line is written, the window's
// and SDL's end and the exit handlers have this long of their own, wherever
// the saves left the user's quit's limit: they can lose nothing, so a slow
// one is let finish, and only one that hangs is ended. A signal's ending
// keeps its own promise above all the same.
inline constexpr int kTeardownLimitMs = 3000;
// From now on the ending runs: its waits end `limitMs` from now, or sooner
// when an ending already running has less time left.
void StartEndingClock(int limitMs = kEndingLimitMs);
// No ending runs, and nothing has been noted (tests).
void ResetEndingClock();
// The ms left to the ending, at least 0; -1 while no ending runs (outside
// one, waits take as long as they take).
int EndingMsLeft();
// For one wait of an ending: `limitMs`, or less when the ending's time ends
// sooner, so that one thread that does not answer leaves time for the rest;
// -1 while no ending runs.
int EndingWaitMs(int limitMs);
// `what` (a literal, "the MIDI worker") did not end within the ending's time.
void NoteDidNotAnswer(const char* what);
// "the MIDI worker and the MIDI input thread", or empty when all answered.
std::string WhatDidNotAnswer();
// For the last resort's line, from a signal handler: how many did not
// answer, and each (null past the count).
int DidNotAnswerCount();
const char* DidNotAnswerAt(int index);

// What an ending waits on now (a literal, "the MIDI worker"), for its last
// resort to tell; null when it waits on nothing in particular. Set for its
// scope; every wait below sets it itself.
struct EndingWait {
    explicit EndingWait(const char* what);
    ~EndingWait();
    EndingWait(const EndingWait&) = delete;
    EndingWait& operator=(const EndingWait&) = delete;
    const char* before;
};
const char* EndingWaitsOn(); // safe in a signal handler
// What the ending waits on from here to its end, past every scope: once
// main returns, the exit handlers.
void EndingWaitsOnFromHere(const char* what);

// Set by a thread as its very last step, so that its end can be waited for
// with a limit (std::thread's join has none).
struct ThreadEnd {
    std::atomic<uint32_t> ended{0};
    void Reset() { ended.store(0); }
    void Set();
    // Sleeps until Set or the steady-clock deadline; true when set.
    bool WaitUntil(int64_t steadyDeadlineNs);
    // The thread body's first line: sets the end however the body leaves.
    struct OnExit {
        ThreadEnd& end;
        ~OnExit() { end.Set(); }
    };
};
// Without an ending, joins the thread. In one, waits for its end for at
// most `limitMs` within the ending's time; past it the thread is let run on
// (detached) and `what` is noted. True when the thread ended.
bool JoinWithinEnding(std::thread& thread, ThreadEnd& end, const char* what, int limitMs);
// Runs `work` (a call that may never return: closing a device that stopped
// answering) on a thread of its own, waited for at most `limitMs` (within an
// ending's time in one); past it the thread is left to it and `what` is
// noted. True when it returned.
bool RunWithin(std::function<void()> work, const char* what, int limitMs);
// The same in an ending; without one, `work` runs here to its end.
bool RunWithinEnding(std::function<void()> work, const char* what, int limitMs);
// Takes the mutex of `lock` (deferred), held by `what`: without an ending,
// waiting as long as it takes; in one, for at most `limitMs` within the
// ending's time; past it `what` is noted. True when taken.
bool LockWithinEnding(std::unique_lock<std::mutex>& lock, const char* what, int limitMs);

// Standard output's buffer written out, unless another thread holds its lock
// for 200 ms (a thread stuck in a printf): then it is noted, not waited for.
void FlushStandardOutputWithinEnding();
