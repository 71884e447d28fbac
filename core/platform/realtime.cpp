// Real-time scheduling: SCHED_FIFO where the rlimit or privilege allows it,
// else RealtimeKit over the system bus. libdbus on a private connection that
// is closed after the call: no helper thread or main loop stays behind, and
// core/ needs no GLib.
#include "core/platform/realtime.h"

#include <dbus/dbus.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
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
// RealtimeKit's default RLIMIT_RTTIME is 200 ms; a check every 40 ms rests
// within 80 ms of the last sleep.
constexpr auto kRestCheckInterval = std::chrono::milliseconds(40);

std::atomic<bool> RefusalWarned{false};
thread_local bool RunTimeLimited = false;
thread_local std::chrono::steady_clock::time_point LastRestCheck{};
thread_local long LastVoluntarySwitches = -1;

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

bool RunTimeIsLimited()
{
    rlimit runTime{};
    return getrlimit(RLIMIT_RTTIME, &runTime) == 0 && runTime.rlim_max != RLIM_INFINITY;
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
        RunTimeLimited = RunTimeIsLimited();
        LogMessage(INFO, name + " runs with real-time priority " + std::to_string(priority) + " (SCHED_FIFO).");
        return RealtimeGrant::Fifo;
    }
    std::string why;
    if (std::optional<int> granted = AskRealtimeKit(priority, why)) {
        RunTimeLimited = true;
        LogMessage(INFO, name + " runs with real-time priority " + std::to_string(*granted) + " (RealtimeKit).");
        return RealtimeGrant::RealtimeKit;
    }
    LogMessage(INFO, name + " runs without real-time priority (" + why + ").");
    if (!RefusalWarned.exchange(true))
        LogWarning("Real-time scheduling is not allowed (no RLIMIT_RTPRIO, no RealtimeKit): MIDI timing may "
                   "suffer while the computer is busy.");
    return RealtimeGrant::Refused;
}

void RestIfBusyTooLong()
{
    if (!RunTimeLimited)
        return;
    const auto now = std::chrono::steady_clock::now();
    if (now - LastRestCheck < kRestCheckInterval)
        return;
    LastRestCheck = now;
    // A voluntary context switch is a sleep, which starts the kernel's count again.
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    if (usage.ru_nvcsw == LastVoluntarySwitches) {
        std::this_thread::sleep_for(std::chrono::microseconds(20));
        getrusage(RUSAGE_THREAD, &usage);
    }
    LastVoluntarySwitches = usage.ru_nvcsw;
}

} // namespace Tarnwick::Platform
