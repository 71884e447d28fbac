#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

// An ending's limit. From the quit signal or the display's loss, every wait
// the ending makes (the UI turn, the joins of the MIDI worker, of the input
// and of the piano's threads, standard output) ends by one deadline, so the
// process is gone within 3 s whatever a thread does. What did not answer by
// then is named in the ending's last line, and the exit status is not 0.

inline constexpr int kEndingLimitMs = 2000;
// From now on the ending runs: its waits end kEndingLimitMs from now.
void StartEndingClock();
// The ms left to the ending, at least 0; -1 while no ending runs (a quit
// waits for its threads as long as they take).
int EndingMsLeft();
// For one wait of an ending: `limitMs`, or less when the ending's time ends
// sooner, so that one thread that does not answer leaves time for the rest;
// -1 while no ending runs.
int EndingWaitMs(int limitMs);
// `what` (a literal, "the MIDI worker") did not end within the ending's time.
void NoteDidNotAnswer(const char* what);
// "the MIDI worker and the MIDI input thread", or empty when all answered.
std::string WhatDidNotAnswer();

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

// Standard output's buffer written out, unless another thread holds its lock
// for 200 ms (a thread stuck in a printf): then it is noted, not waited for.
void FlushStandardOutputWithinEnding();
