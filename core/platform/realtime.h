#pragma once
#include <cstdint>
#include <string_view>

// Real-time scheduling for the threads whose timing the player hears (MIDI
// input, the MIDI worker, audio). Asking is optional: a refusal leaves the
// thread as it was and the program works as before, only more at the mercy
// of the rest of the system.
namespace Tarnwick::Platform {

enum class RealtimeGrant {
    Fifo,        // SCHED_FIFO set by the thread itself (RLIMIT_RTPRIO or privilege)
    RealtimeKit, // granted by RealtimeKit on the system bus
    Refused,     // neither is allowed; the thread keeps its scheduling
};

// Well below what audio servers take, and within RealtimeKit's default maximum (20).
inline constexpr int kModestRealtimePriority = 10;

// For the calling thread: SCHED_FIFO at `priority` (lowered to RLIMIT_RTPRIO
// when that is set and lower); when refused, the same through RealtimeKit
// (which needs RLIMIT_RTTIME, so that is set to RealtimeKit's maximum). Logs
// one INFO line naming the thread and what it got; when neither is allowed,
// one WARNING per run as well.
RealtimeGrant MakeCurrentThreadRealtime(std::string_view threadName, int priority = kModestRealtimePriority);

// A real-time thread that runs for RLIMIT_RTTIME without sleeping is killed by
// the kernel (RealtimeKit insists on that limit). The loops of such a thread
// call this once per round: when the thread has not slept for an eighth of the
// limit (read from getrlimit, so a limit set on the running program counts
// too) it sleeps a moment, so it never runs for more than about a quarter of
// the limit in one go. Costs a clock read; nothing on threads that are not
// real-time. On a thread that the SIGXCPU guard moved to normal scheduling it
// logs that WARNING, once.
void RestIfBusyTooLong();

// The limit on a real-time thread's run between two sleeps: RLIMIT_RTTIME's
// soft value in microseconds, 0 when there is none. A soft value closer to
// the hard one than 20 ms (or half of it) is first lowered, so that SIGXCPU
// comes well before the kernel's SIGKILL.
int64_t RealtimeRunLimitUs();

// Should a real-time thread reach the soft limit all the same, the kernel
// sends SIGXCPU, which would end the process: instead the thread that got it
// moves to normal scheduling. Installed by the first real-time grant.
void GuardAgainstRealtimeLimitSignal();

} // namespace Tarnwick::Platform
