#pragma once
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
// call this once per round: when the thread has not slept for the last 40 ms
// it sleeps a moment. Costs a clock read; nothing on threads without the limit.
void RestIfBusyTooLong();

} // namespace Tarnwick::Platform
