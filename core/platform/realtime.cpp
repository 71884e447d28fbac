// Real-time scheduling: SCHED_FIFO where the rlimit or privilege allows it,
// else RealtimeKit over the system bus. libdbus on a private connection that
// is closed after the call: no helper thread or main loop stays behind, and
// core/ needs no GLib.
#include "core/platform/realtime.h"

#include <dbus/dbus.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

#include "core/log.h"

namespace Tarnwick::Platform {

namespace {

constexpr const char* kRtkitName = "org.freedesktop.RealtimeKit1";
constexpr const char* kRtkitPath = "/org/freedesktop/RealtimeKit1";
// RealtimeKit starts on demand; a thread start should not hang on a dead bus.
constexpr int kRtkitTimeoutMs = 1000;
// The thread looks at its sleeps every eighth of the limit and rests when it
// saw none since the last look: at most a quarter of the limit, plus one round
// of its loop, passes between two sleeps. Under a busy emulator a round of the
// input thread took up to 20 ms.
constexpr int64_t kRestChecksPerLimit = 8;
// How long before the hard run limit the soft one comes: two kernel ticks at 100 Hz.
constexpr rlim_t kSignalBeforeKillUs = 20'000;
// Without a limit it looks again this often, for one set on the running program.
constexpr int64_t kUnlimitedCheckIntervalNs = 1'000'000'000;

std::atomic<bool> RefusalWarned{false};
std::atomic<bool> LimitSignalGuarded{false};
thread_local bool RealtimeThread = false; // this thread was granted real-time scheduling
thread_local std::string RealtimeThreadName;
thread_local volatile sig_atomic_t DemotedBySignal = 0;
thread_local int64_t NextRestCheckNs = 0; // CLOCK_MONOTONIC
thread_local long LastVoluntarySwitches = -1;

int64_t Ns(const timespec& t)
{
    return int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

int64_t ClockNs(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return Ns(now);
}

// The worker looks once per task. The coarse clock costs a fifth of the
// precise one (6 against 28 ns here, a few percent of a message's routing)
// and is behind it by at most its resolution, one tick: only within that of
// the next look does the precise clock decide.
const int64_t CoarseClockLagNs = [] {
    timespec resolution{};
    return clock_getres(CLOCK_MONOTONIC_COARSE, &resolution) == 0 ? Ns(resolution)
                                                                   : INT64_MAX / 2; // always the precise clock
}();

struct SystemBus {
    DBusConnection* connection = nullptr;
    DBusError error;
    SystemBus()
    {
        dbus_error_init(&error);
        connection = dbus_bus_get_private(DBUS_BUS_SYSTEM, &error);
        if (connection)
            dbus_connection_set_exit_on_disconnect(connection, FALSE);
    }
    ~SystemBus()
    {
        if (connection) {
            dbus_connection_close(connection);
            dbus_connection_unref(connection);
        }
        dbus_error_free(&error);
    }
    // Takes the message; the reply or null (then `error` says why).
    DBusMessage* Call(DBusMessage* message)
    {
        if (!message)
            return nullptr;
        DBusMessage* reply = dbus_connection_send_with_reply_and_block(connection, message, kRtkitTimeoutMs, &error);
        dbus_message_unref(message);
        return reply;
    }
};

// A RealtimeKit property of integer type (its interface has int32 and int64 ones).
std::optional<int64_t> RtkitProperty(SystemBus& bus, const char* name)
{
    DBusMessage* call = dbus_message_new_method_call(kRtkitName, kRtkitPath, "org.freedesktop.DBus.Properties", "Get");
    const char* interfaceName = kRtkitName;
    if (call)
        dbus_message_append_args(call, DBUS_TYPE_STRING, &interfaceName, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID);
    DBusMessage* reply = bus.Call(call);
    if (!reply)
        return std::nullopt;
    std::optional<int64_t> value;
    DBusMessageIter outer;
    DBusMessageIter variant;
    if (dbus_message_iter_init(reply, &outer) && dbus_message_iter_get_arg_type(&outer) == DBUS_TYPE_VARIANT) {
        dbus_message_iter_recurse(&outer, &variant);
        int type = dbus_message_iter_get_arg_type(&variant);
        if (type == DBUS_TYPE_INT32) {
            dbus_int32_t v = 0;
            dbus_message_iter_get_basic(&variant, &v);
            value = v;
        } else if (type == DBUS_TYPE_INT64) {
            dbus_int64_t v = 0;
            dbus_message_iter_get_basic(&variant, &v);
            value = v;
        }
    }
    dbus_message_unref(reply);
    return value;
}

// The priority granted, or nullopt with `why` filled.
std::optional<int> AskRealtimeKit(int priority, std::string& why)
{
    SystemBus bus;
    if (!bus.connection) {
        why = bus.error.message ? bus.error.message : "no system bus";
        return std::nullopt;
    }
    std::optional<int64_t> maxPriority = RtkitProperty(bus, "MaxRealtimePriority");
    std::optional<int64_t> maxRunTimeUs = maxPriority ? RtkitProperty(bus, "RTTimeUSecMax") : std::nullopt;
    if (!maxPriority || !maxRunTimeUs || *maxPriority < 1 || *maxRunTimeUs <= 0) {
        why = bus.error.message ? bus.error.message : "RealtimeKit gave no limits";
        return std::nullopt;
    }
    // RealtimeKit only serves a process whose RLIMIT_RTTIME is within its maximum.
    rlimit runTime{};
    getrlimit(RLIMIT_RTTIME, &runTime);
    const rlim_t maxUs = static_cast<rlim_t>(*maxRunTimeUs);
    if (runTime.rlim_max == RLIM_INFINITY || runTime.rlim_max > maxUs) {
        rlimit lowered{std::min<rlim_t>(runTime.rlim_cur, maxUs), maxUs};
        if (setrlimit(RLIMIT_RTTIME, &lowered) != 0) {
            why = std::string("cannot set RLIMIT_RTTIME: ") + std::strerror(errno);
            return std::nullopt;
        }
    }
    const int granted = static_cast<int>(std::min<int64_t>(priority, *maxPriority));
    DBusMessage* call = dbus_message_new_method_call(kRtkitName, kRtkitPath, kRtkitName, "MakeThreadRealtime");
    dbus_uint64_t thread = static_cast<dbus_uint64_t>(syscall(SYS_gettid));
    dbus_uint32_t asked = static_cast<dbus_uint32_t>(granted);
    if (call)
        dbus_message_append_args(call, DBUS_TYPE_UINT64, &thread, DBUS_TYPE_UINT32, &asked, DBUS_TYPE_INVALID);
    DBusMessage* reply = bus.Call(call);
    if (!reply) {
        why = bus.error.message ? bus.error.message : "RealtimeKit refused";
        return std::nullopt;
    }
    dbus_message_unref(reply);
    return granted;
}

// With the soft limit at the hard one, the kernel sends SIGKILL at once and
// no SIGXCPU comes to catch. So the soft limit is kept below the hard one: a
// thread that overruns is warned, and moved to normal scheduling, while there
// is still time. The kernel counts a thread's run in ticks (up to 10 ms) and
// looks at the limits one tick after the soft one has passed, so the gap is
// two ticks at least, and never more than half the limit. The kernel raises
// the soft limit by a second at each SIGXCPU, past the hard one, so the
// handler calls this again. Plain system calls only (the signal handler uses
// it). Returns the limit a thread must rest within, in microseconds; 0 when
// there is none.
int64_t KeepSoftLimitBelowHard()
{
    rlimit runTime{};
    if (getrlimit(RLIMIT_RTTIME, &runTime) != 0)
        return 0;
    if (runTime.rlim_max != RLIM_INFINITY) {
        rlimit lowered = runTime;
        const rlim_t hard = runTime.rlim_max;
        lowered.rlim_cur = hard > 2 * kSignalBeforeKillUs ? hard - kSignalBeforeKillUs : hard / 2;
        if (runTime.rlim_cur > lowered.rlim_cur && setrlimit(RLIMIT_RTTIME, &lowered) == 0)
            runTime = lowered;
    }
    const rlim_t limit = std::min(runTime.rlim_cur, runTime.rlim_max);
    return limit == RLIM_INFINITY ? 0 : static_cast<int64_t>(std::min<rlim_t>(limit, INT64_MAX));
}

// On the thread that reached the soft limit (the kernel signals the running
// thread): normal scheduling at once, the WARNING later from the thread itself.
// Only async-signal-safe calls here.
void OnRealtimeLimitSignal(int)
{
    const int savedErrno = errno;
    const int policy = sched_getscheduler(0);
    if (policy == SCHED_FIFO || policy == SCHED_RR) {
        sched_param normal{};
        sched_setscheduler(0, SCHED_OTHER, &normal);
        DemotedBySignal = 1;
    }
    KeepSoftLimitBelowHard(); // for the next thread that overruns
    errno = savedErrno;
}

void MarkRealtime(const std::string& name)
{
    RealtimeThread = true;
    RealtimeThreadName = name;
    DemotedBySignal = 0;
    NextRestCheckNs = 0;
    LastVoluntarySwitches = -1;
    GuardAgainstRealtimeLimitSignal();
    KeepSoftLimitBelowHard();
}

} // namespace

RealtimeGrant MakeCurrentThreadRealtime(std::string_view threadName, int priority)
{
    const std::string name(threadName);
    rlimit rtprio{};
    if (getrlimit(RLIMIT_RTPRIO, &rtprio) == 0 && rtprio.rlim_cur != RLIM_INFINITY && rtprio.rlim_cur > 0)
        priority = std::min(priority, static_cast<int>(rtprio.rlim_cur));
    priority = std::clamp(priority, 1, sched_get_priority_max(SCHED_FIFO));

    sched_param param{};
    param.sched_priority = priority;
    if (pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0) {
        MarkRealtime(name);
        LogMessage(INFO, name + " runs with real-time priority " + std::to_string(priority) + " (SCHED_FIFO).");
        return RealtimeGrant::Fifo;
    }
    std::string why;
    if (std::optional<int> granted = AskRealtimeKit(priority, why)) {
        MarkRealtime(name);
        LogMessage(INFO, name + " runs with real-time priority " + std::to_string(*granted) + " (RealtimeKit).");
        return RealtimeGrant::RealtimeKit;
    }
    LogMessage(INFO, name + " runs without real-time priority (" + why + ").");
    if (!RefusalWarned.exchange(true))
        LogWarning("Real-time scheduling is not allowed (no RLIMIT_RTPRIO, no RealtimeKit): MIDI timing may "
                   "suffer while the computer is busy.");
    return RealtimeGrant::Refused;
}

int64_t RealtimeRunLimitUs()
{
    return KeepSoftLimitBelowHard();
}

void GuardAgainstRealtimeLimitSignal()
{
    if (LimitSignalGuarded.exchange(true))
        return;
    struct sigaction action{};
    action.sa_handler = OnRealtimeLimitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGXCPU, &action, nullptr);
}

void RestIfBusyTooLong()
{
    if (!RealtimeThread)
        return;
    if (DemotedBySignal) {
        RealtimeThread = false;
        // The library keeps its own note of the thread's policy: bring it in line.
        sched_param normal{};
        pthread_setschedparam(pthread_self(), SCHED_OTHER, &normal);
        LogWarning(RealtimeThreadName + " ran for the whole real-time limit (RLIMIT_RTTIME) without a pause and " +
                   "now runs with normal priority.");
        return;
    }
    if (ClockNs(CLOCK_MONOTONIC_COARSE) < NextRestCheckNs - CoarseClockLagNs)
        return;
    const int64_t now = ClockNs(CLOCK_MONOTONIC);
    if (now < NextRestCheckNs)
        return;
    const int64_t limitUs = RealtimeRunLimitUs();
    if (limitUs == 0) {
        NextRestCheckNs = now + kUnlimitedCheckIntervalNs;
        LastVoluntarySwitches = -1;
        return;
    }
    NextRestCheckNs = now + std::max<int64_t>(limitUs / kRestChecksPerLimit, 1) * 1000;
    // A voluntary context switch is a sleep, which starts the kernel's count
    // again. A sleep so short that its timer fired before the thread left the
    // processor is no sleep: try a longer one.
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    for (int tries = 0; usage.ru_nvcsw == LastVoluntarySwitches && tries < 3; ++tries) {
        std::this_thread::sleep_for(std::chrono::microseconds(20 << (3 * tries)));
        getrusage(RUSAGE_THREAD, &usage);
    }
    LastVoluntarySwitches = usage.ru_nvcsw;
}

} // namespace Tarnwick::Platform
