#pragma once
// Whether a test thread may take real-time scheduling here: CAP_SYS_NICE
// (root, as in the sequencer VM) or an RLIMIT_RTPRIO above 0.
#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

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

} // namespace TestSupport
