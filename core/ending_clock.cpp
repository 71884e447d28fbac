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

bool JoinWithinEnding(std::thread& thread, ThreadEnd& end, const char* what)
{
    if (!thread.joinable())
        return true;
    if (EndingMsLeft() < 0) {
        thread.join();
        return true;
    }
    if (!end.WaitUntil(DeadlineNs.load())) {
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
    while (!(locked = ftrylockfile(stdout) == 0) && EndingMsLeft() > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    if (!locked) {
        NoteDidNotAnswer("standard output");
        return;
    }
    fflush_unlocked(stdout);
    funlockfile(stdout);
}
