#pragma once
// Whether a test thread may take real-time scheduling here: CAP_SYS_NICE
// (root, as in the sequencer VM) or an RLIMIT_RTPRIO above 0.
#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <string_view>

namespace TestSupport {

inline bool HasSysNice()
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    return syscall(SYS_capget, &header, data) == 0 &&
           (data[CAP_SYS_NICE / 32].effective & (1u << (CAP_SYS_NICE % 32))) != 0;
}

inline bool CanRunRealtime()
{
    rlimit rtprio{};
    getrlimit(RLIMIT_RTPRIO, &rtprio);
    return HasSysNice() || rtprio.rlim_cur > 0;
}

// What a thread's start logs of its real-time priority: granted or not, and
// once a process the warning that it is not allowed. It depends on the
// machine's rights, not on what a test checks.
inline bool IsRealtimeReport(std::string_view message)
{
    return message.find(" runs with real-time priority ") != std::string_view::npos ||
           message.find(" runs without real-time priority ") != std::string_view::npos ||
           message.starts_with("Real-time scheduling is not allowed");
}

} // namespace TestSupport
