#include "core/ending_clock.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "core/futex_wait.h"

namespace {

std::atomic<int64_t> DeadlineNs{0}; // steady clock; 0 = no ending
constexpr int kMaxNoted = 8;
std::atomic<const char*> NotAnswering[kMaxNoted] = {};
std::atomic<int> NotAnsweringCount{0};

int64_t SteadyNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

void StartEndingClock()
{
    int64_t none = 0;
    DeadlineNs.compare_exchange_strong(none, SteadyNs() + int64_t(kEndingLimitMs) * 1'000'000);
}

int EndingMsLeft()
{
    const int64_t deadline = DeadlineNs.load();
    if (deadline == 0)
        return -1;
    const int64_t left = deadline - SteadyNs();
    return left > 0 ? static_cast<int>((left + 999'999) / 1'000'000) : 0;
}

int EndingWaitMs(int limitMs)
{
    const int left = EndingMsLeft();
    return left < 0 ? -1 : std::min(left, limitMs);
}

void NoteDidNotAnswer(const char* what)
{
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

void ThreadEnd::Set()
{
    ended.store(1);
    FutexWake(ended);
}

bool ThreadEnd::WaitUntil(int64_t steadyDeadlineNs)
{
    for (int64_t left; ended.load() == 0 && (left = steadyDeadlineNs - SteadyNs()) > 0;)
        FutexWaitFor(ended, 0, left);
    return ended.load() != 0;
}

bool JoinWithinEnding(std::thread& thread, ThreadEnd& end, const char* what, int limitMs)
{
    if (!thread.joinable())
        return true;
    const int waitMs = EndingWaitMs(limitMs);
    if (waitMs < 0) {
        thread.join();
        return true;
    }
    if (!end.WaitUntil(SteadyNs() + int64_t(waitMs) * 1'000'000)) {
        thread.detach();
        NoteDidNotAnswer(what);
        return false;
    }
    thread.join();
    return true;
}

void FlushStandardOutputWithinEnding()
{
    bool locked = false;
    const int64_t until = SteadyNs() + int64_t(std::max(EndingWaitMs(200), 0)) * 1'000'000;
    while (!(locked = ftrylockfile(stdout) == 0) && SteadyNs() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    if (!locked) {
        NoteDidNotAnswer("standard output");
        return;
    }
    fflush_unlocked(stdout);
    funlockfile(stdout);
}
