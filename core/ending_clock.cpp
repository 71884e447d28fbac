/*
 * Keeps one process-wide ending deadline on the steady clock and bounds waits during an ending by
 * the time it has left. Joins, runs on helper threads and lock takes are each limited to the
 * smaller of their own limit and what is left. Whatever overruns is detached or given up on, and
 * its name is recorded in a small fixed list for the log. EndingWait records the label of the wait
 * in progress and restores the previous label afterwards. ThreadEnd is a futex flag a thread sets
 * to say it has finished. When no ending is running, the join and lock helpers wait without any
 * limit, while RunWithin still applies its own limit.
 */
#include "core/ending_clock.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <system_error>

#include "core/futex_wait.h"

namespace {

std::atomic<int64_t> DeadlineNs{0}; // steady clock; 0 = no ending
constexpr int kMaxNoted = 8;
// Names are stored as the pointers given, not copied, and the first eight are kept.
std::atomic<const char*> NotAnswering[kMaxNoted] = {};
std::atomic<int> NotAnsweringCount{0};
std::atomic<const char*> WaitingOn{nullptr};

int64_t SteadyNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

void StartEndingClock(int limitMs)
{
    const int64_t deadline = SteadyNs() + int64_t(limitMs) * 1'000'000;
    int64_t current = DeadlineNs.load();
    // Only an earlier deadline replaces the current one. With 300 ms left, StartEndingClock(1000)
    // changes nothing.
    while ((current == 0 || deadline < current) && !DeadlineNs.compare_exchange_weak(current, deadline)) {
    }
}

void ResetEndingClock()
{
    DeadlineNs.store(0);
    for (std::atomic<const char*>& slot : NotAnswering)
        slot.store(nullptr);
    NotAnsweringCount.store(0);
    WaitingOn.store(nullptr);
}

int EndingMsLeft()
{
    const int64_t deadline = DeadlineNs.load();
    if (deadline == 0)
        return -1;
    const int64_t left = deadline - SteadyNs();
    // Rounds up so that any time left reports at least 1 ms: 1.2 ms left gives 2. A passed
    // deadline gives 0 and no ending gives -1.
    return left > 0 ? static_cast<int>((left + 999'999) / 1'000'000) : 0;
}

int EndingWaitMs(int limitMs)
{
    const int left = EndingMsLeft();
    // -1 passes through unchanged and tells callers to wait without any limit.
    return left < 0 ? -1 : std::min(left, limitMs);
}

void NoteDidNotAnswer(const char* what)
{
    // The sequencer's lock missed by the notes' release and by the shutdown
    // after it is one thing that did not answer.
    for (int i = 0; i < DidNotAnswerCount(); ++i)
        if (const char* noted = NotAnswering[i].load(); noted && std::strcmp(noted, what) == 0)
            return;
    // The counter keeps climbing past kMaxNoted; later names are dropped, and readers clamp the
    // count.
    const int slot = NotAnsweringCount.fetch_add(1);
    if (slot < kMaxNoted)
        NotAnswering[slot].store(what);
}

std::string WhatDidNotAnswer()
{
    std::string text;
    const int count = std::min(NotAnsweringCount.load(), kMaxNoted);
    for (int i = 0; i < count; ++i) {
        const char* what = NotAnswering[i].load();
        if (!what)
            continue;
        if (!text.empty())
            text += i + 1 == count ? " and " : ", ";
        text += what;
    }
    return text;
}

int DidNotAnswerCount()
{
    return std::min(NotAnsweringCount.load(), kMaxNoted);
}

const char* DidNotAnswerAt(int index)
{
    return index >= 0 && index < DidNotAnswerCount() ? NotAnswering[index].load() : nullptr;
}

// Keeps the previous label so that nested waits unwind correctly when each one ends.
EndingWait::EndingWait(const char* what) : before(WaitingOn.exchange(what)) {}

EndingWait::~EndingWait()
{
    WaitingOn.store(before);
}

const char* EndingWaitsOn()
{
    return WaitingOn.load();
}

void EndingWaitsOnFromHere(const char* what)
{
    WaitingOn.store(what);
}

void ThreadEnd::Set()
{
    ended.store(1);
    // The flag is stored before the wake so that any waiter woken by it sees 1.
    FutexWake(ended);
}

bool ThreadEnd::WaitUntil(int64_t steadyDeadlineNs)
{
    // The futex wait may return early, so the loop re-reads the flag and recomputes the time left
    // before each wait.
    for (int64_t left; ended.load() == 0 && (left = steadyDeadlineNs - SteadyNs()) > 0;)
        FutexWaitFor(ended, 0, left);
    return ended.load() != 0;
}

namespace {

// Waits `waitMs` for the thread's end; past it the thread is left to run on.
bool JoinWithin(std::thread& thread, ThreadEnd& end, const char* what, int waitMs)
{
    EndingWait waiting(what);
    if (!end.WaitUntil(SteadyNs() + int64_t(waitMs) * 1'000'000)) {
        // A still-running std::thread cannot be destroyed while joinable, so it is detached to run
        // on and is recorded as not answering.
        thread.detach();
        NoteDidNotAnswer(what);
        return false;
    }
    thread.join();
    return true;
}

} // namespace

bool JoinWithinEnding(std::thread& thread, ThreadEnd& end, const char* what, int limitMs)
{
    if (!thread.joinable())
        return true;
    const int waitMs = EndingWaitMs(limitMs);
    // No ending is running, so the join waits as long as the thread takes.
    if (waitMs < 0) {
        thread.join();
        return true;
    }
    return JoinWithin(thread, end, what, waitMs);
}

bool RunWithinEnding(std::function<void()> work, const char* what, int limitMs)
{
    // With no ending running, the work runs on the calling thread with no limit.
    if (EndingWaitMs(limitMs) < 0) {
        work();
        return true;
    }
    return RunWithin(std::move(work), what, limitMs);
}

bool RunWithin(std::function<void()> work, const char* what, int limitMs)
{
    // Shared with the thread, which may outlive the wait.
    auto end = std::make_shared<ThreadEnd>();
    const auto body = [end, work = std::move(work)] {
        ThreadEnd::OnExit ended{*end};
        work();
    };
    std::thread thread;
    try {
        thread = std::thread(body);
    } catch (const std::system_error&) {
        body(); // no thread to be had: here, with no limit but an ending's last resort
        return true;
    }
    const int waitMs = EndingWaitMs(limitMs);
    // With no ending running, limitMs alone bounds the wait.
    return JoinWithin(thread, *end, what, waitMs < 0 ? limitMs : waitMs);
}

namespace {

// A lock with no timed wait of its own, held by `what`: tried every 2 ms for
// `waitMs`; past it `what` is noted. True when taken.
template <typename TryTake>
bool TakeWithin(TryTake tryTake, const char* what, int waitMs)
{
    EndingWait waiting(what);
    const int64_t until = SteadyNs() + int64_t(waitMs) * 1'000'000;
    bool taken = false;
    // Only a try is available, so the lock is polled every 2 ms. A waitMs of 0 gives exactly one
    // try.
    while (!(taken = tryTake()) && SteadyNs() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    if (!taken)
        NoteDidNotAnswer(what);
    return taken;
}

} // namespace

bool LockWithinEnding(std::unique_lock<std::mutex>& lock, const char* what, int limitMs)
{
    const int waitMs = EndingWaitMs(limitMs);
    if (waitMs < 0) {
        lock.lock();
        return true;
    }
    return TakeWithin([&lock] { return lock.try_lock(); }, what, waitMs);
}

void FlushStandardOutputWithinEnding()
{
    // With no ending, EndingWaitMs(200) is -1, which becomes 0 and so a single try. During an
    // ending, the wait is at most 200 ms.
    if (!TakeWithin([] { return ftrylockfile(stdout) == 0; }, "standard output", std::max(EndingWaitMs(200), 0)))
        return;
    // The stream lock is already held, so the unlocked flush is used and the lock is released
    // afterwards.
    fflush_unlocked(stdout);
    funlockfile(stdout);
}
