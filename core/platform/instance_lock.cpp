// One running copy per data directory: two copies would each write their own
// settings, port list and editor state over the other's at quit.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "core/platform/platform.h"

namespace Tarnwick::Platform {

namespace {

int LockFd = -1;
std::filesystem::path LockPath;

} // namespace

InstanceLock AcquireInstanceLock(const std::filesystem::path& file)
{
    if (LockFd >= 0 && LockPath == file)
        return InstanceLock::Acquired;
    ReleaseInstanceLock();
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return InstanceLock::Unavailable;
    // The kernel drops the lock with the process, however it ends.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int err = errno;
        ::close(fd);
        return err == EWOULDBLOCK ? InstanceLock::HeldElsewhere : InstanceLock::Unavailable;
    }
    LockFd = fd;
    LockPath = file;
    return InstanceLock::Acquired;
}

void ReleaseInstanceLock()
{
    if (LockFd >= 0)
        ::close(LockFd);
    LockFd = -1;
    LockPath.clear();
}

} // namespace Tarnwick::Platform
