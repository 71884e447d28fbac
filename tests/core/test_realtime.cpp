#include <gtest/gtest.h>

#include <linux/capability.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "core/log.h"
#include "core/platform/realtime.h"
#include "tests/support/realtime.h"

namespace {

namespace P = Tarnwick::Platform;
using TestSupport::CanRunRealtime;
using TestSupport::HasSysNice;

std::vector<LogRecord> TakeLogRecords()
{
    std::vector<LogRecord> records;
    while (auto record = LogQueue().TryPop())
        records.push_back(std::move(*record));
    return records;
}

// Capabilities are per thread: only the calling thread loses CAP_SYS_NICE.
bool DropSysNiceForThisThread()
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (syscall(SYS_capget, &header, data) != 0)
        return false;
    data[CAP_SYS_NICE / 32].effective &= ~(1u << (CAP_SYS_NICE % 32));
    return syscall(SYS_capset, &header, data) == 0;
}

struct ThreadOutcome {
    P::RealtimeGrant grant = P::RealtimeGrant::Refused;
    int policy = -1;
    int priority = -1;
};

ThreadOutcome RunInThread(const char* name, bool dropPrivilege)
{
    ThreadOutcome outcome;
    std::thread([&] {
        if (dropPrivilege) {
            ASSERT_TRUE(DropSysNiceForThisThread());
        }
        outcome.grant = P::MakeCurrentThreadRealtime(name);
        sched_param param{};
        pthread_getschedparam(pthread_self(), &outcome.policy, &param);
        outcome.priority = param.sched_priority;
        P::RestIfBusyTooLong(); // a thread without RLIMIT_RTTIME never rests
    }).join();
    return outcome;
}

} // namespace

// Neither the rlimit, nor privilege, nor a system bus: both threads carry on
// as they were, each says so once, and the warning comes once per run.
TEST(RealtimeTest, RefusedThreadsKeepTheirSchedulingAndWarnOnce)
{
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_RTPRIO, &saved), 0);
    rlimit none{0, saved.rlim_max};
    ASSERT_EQ(setrlimit(RLIMIT_RTPRIO, &none), 0);
    const char* savedBus = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
    const std::string savedBusValue = savedBus ? savedBus : "";
    setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/tarnwick-test-bus", 1);
    TakeLogRecords();

    ThreadOutcome input = RunInThread("The input thread", true);
    ThreadOutcome worker = RunInThread("The worker", true);

    setrlimit(RLIMIT_RTPRIO, &saved);
    if (savedBus)
        setenv("DBUS_SYSTEM_BUS_ADDRESS", savedBusValue.c_str(), 1);
    else
        unsetenv("DBUS_SYSTEM_BUS_ADDRESS");

    for (const ThreadOutcome& o : {input, worker}) {
        EXPECT_EQ(o.grant, P::RealtimeGrant::Refused);
        EXPECT_EQ(o.policy, SCHED_OTHER);
    }
    int warnings = 0;
    std::vector<std::string> infos;
    for (const LogRecord& r : TakeLogRecords()) {
        if (r.level == WARNING) {
            ++warnings;
            EXPECT_NE(r.message.find("Real-time scheduling is not allowed"), std::string::npos) << r.message;
        } else if (r.level == INFO) {
            infos.push_back(r.message);
        }
    }
    EXPECT_EQ(warnings, 1);
    ASSERT_EQ(infos.size(), 2u);
    EXPECT_EQ(infos[0].rfind("The input thread runs without real-time priority", 0), 0u) << infos[0];
    EXPECT_EQ(infos[1].rfind("The worker runs without real-time priority", 0), 0u) << infos[1];
}

// Where the rlimit or privilege allows it (root in the sequencer VM), the
// thread gets SCHED_FIFO at the modest priority, lowered to the rlimit.
TEST(RealtimeTest, AllowedThreadGetsFifoWithinTheLimit)
{
    rlimit rtprio{};
    ASSERT_EQ(getrlimit(RLIMIT_RTPRIO, &rtprio), 0);
    if (!HasSysNice() && rtprio.rlim_cur == 0)
        GTEST_SKIP() << "neither CAP_SYS_NICE nor RLIMIT_RTPRIO here";
    int expected = P::kModestRealtimePriority;
    if (rtprio.rlim_cur != RLIM_INFINITY && rtprio.rlim_cur > 0)
        expected = std::min(expected, static_cast<int>(rtprio.rlim_cur));
    TakeLogRecords();

    ThreadOutcome outcome = RunInThread("The worker", false);

    EXPECT_EQ(outcome.grant, P::RealtimeGrant::Fifo);
    EXPECT_EQ(outcome.policy, SCHED_FIFO);
    EXPECT_EQ(outcome.priority, expected);
    std::vector<LogRecord> records = TakeLogRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].level, INFO);
    EXPECT_EQ(records[0].message,
              "The worker runs with real-time priority " + std::to_string(expected) + " (SCHED_FIFO).");
}

namespace {

void Spin(std::chrono::microseconds time)
{
    const auto end = std::chrono::steady_clock::now() + time;
    while (std::chrono::steady_clock::now() < end) {
    }
}

// Busy on a real-time thread for `ms`, resting when due between slices of
// work of about 0.2 ms, as the program's loops do between rounds.
void BusyOnRealtimeThread(int ms)
{
    std::thread([&] {
        P::MakeCurrentThreadRealtime("The busy thread");
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            Spin(std::chrono::microseconds(200));
            P::RestIfBusyTooLong();
        }
    }).join();
}

// A new real-time thread busy for `ms` without a pause; its scheduling policy
// then. It looks at its rests afterwards, as its loop's next round would.
int PolicyAfterRunningWithoutPause(int ms)
{
    int policy = -1;
    std::thread([&] {
        P::MakeCurrentThreadRealtime("The busy thread");
        Spin(std::chrono::milliseconds(ms));
        policy = sched_getscheduler(0);
        P::RestIfBusyTooLong();
        P::RestIfBusyTooLong();
    }).join();
    return policy;
}

// A real-time thread that never waits on anything, under a 20 ms limit the
// kernel enforces with SIGKILL, lives through half a second because it rests
// in time; without the rests the child would be killed.
void BusyUnderHardLimit()
{
    rlimit limit{20'000, 20'000};
    setrlimit(RLIMIT_RTTIME, &limit);
    BusyOnRealtimeThread(500);
    std::exit(0);
}

// Past the soft limit (the hard one far off) the kernel sends SIGXCPU: the
// thread moves to normal scheduling instead of the process ending, and says
// so once, from the thread itself.
void BusyPastSoftLimit()
{
    rlimit limit{};
    getrlimit(RLIMIT_RTTIME, &limit);
    limit.rlim_cur = 20'000;
    setrlimit(RLIMIT_RTTIME, &limit);
    TakeLogRecords();
    const int policyAfter = PolicyAfterRunningWithoutPause(300);
    int warnings = 0;
    for (const LogRecord& r : TakeLogRecords())
        if (r.level == WARNING && r.message.find("The busy thread ran for the whole real-time limit") == 0)
            ++warnings;
    std::exit(policyAfter == SCHED_OTHER && warnings == 1 ? 0 : 1);
}

// Soft and hard limit equal (`prlimit --rttime`) leave the kernel nothing to
// send but SIGKILL. Two threads in turn run past it without a pause, the
// second after the kernel has raised the soft limit for the first's SIGXCPU:
// each is moved to normal scheduling, and the process lives.
void BusyPastEqualLimits()
{
    rlimit limit{40'000, 40'000};
    setrlimit(RLIMIT_RTTIME, &limit);
    const bool allDemoted =
        PolicyAfterRunningWithoutPause(200) == SCHED_OTHER && PolicyAfterRunningWithoutPause(200) == SCHED_OTHER;
    rlimit after{};
    getrlimit(RLIMIT_RTTIME, &after);
    std::exit(allDemoted && after.rlim_cur < after.rlim_max ? 0 : 1);
}

} // namespace

TEST(RealtimeTest, BusyThreadRestsBeforeTheRunLimit)
{
    if (!CanRunRealtime())
        GTEST_SKIP() << "neither CAP_SYS_NICE nor RLIMIT_RTPRIO here";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(BusyUnderHardLimit(), ::testing::ExitedWithCode(0), "");
}

TEST(RealtimeTest, SoftLimitSignalMovesTheThreadToNormalScheduling)
{
    if (!CanRunRealtime())
        GTEST_SKIP() << "neither CAP_SYS_NICE nor RLIMIT_RTPRIO here";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(BusyPastSoftLimit(), ::testing::ExitedWithCode(0), "");
}

TEST(RealtimeTest, EqualSoftAndHardLimitsStillMoveTheThreadInsteadOfKilling)
{
    if (!CanRunRealtime())
        GTEST_SKIP() << "neither CAP_SYS_NICE nor RLIMIT_RTPRIO here";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(BusyPastEqualLimits(), ::testing::ExitedWithCode(0), "");
}
