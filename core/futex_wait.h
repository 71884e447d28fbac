#pragma once
#include <linux/futex.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>

// The kernel's wait on a word: sleeps while `word` holds `expected`, until a
// wake or the timeout, and wakes the moment FutexWake is called (no polling).
// Both are plain system calls, so they are safe in a signal handler.
static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t));

inline void FutexWaitFor(std::atomic<uint32_t>& word, uint32_t expected, int64_t timeoutNs)
{
    if (timeoutNs <= 0)
        return;
    timespec timeout{static_cast<time_t>(timeoutNs / 1'000'000'000), static_cast<long>(timeoutNs % 1'000'000'000)};
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAIT_PRIVATE, expected, &timeout, nullptr, 0);
}

inline void FutexWait(std::atomic<uint32_t>& word, uint32_t expected)
{
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAIT_PRIVATE, expected, nullptr, nullptr, 0);
}

inline void FutexWake(std::atomic<uint32_t>& word, int waiters = 1 << 30)
{
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAKE_PRIVATE, waiters, nullptr, nullptr, 0);
}
