#pragma once
// A folder on a small filesystem of its own (a tmpfs), to fill up or to make
// read-only: what a full disk or a read-only mount does to a save, for real,
// root included. Mounting needs root, as the tests run on the developers'
// machines and in CI; elsewhere the test skips what needs it. The mount is
// made in a mount namespace of this thread, so it never reaches the system,
// even when the test dies half-way.
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

// Mounts a tmpfs of `bytes` at `dir` (made when missing). Empty when it is
// there, else why it could not be.
inline std::string MountSmallFilesystem(const std::filesystem::path& dir, size_t bytes)
{
    static const std::string privateMounts = [] {
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return std::string("no mount namespace of its own: ") + std::strerror(errno);
        return std::string();
    }();
    if (!privateMounts.empty())
        return privateMounts;
    std::filesystem::create_directories(dir);
    const std::string size = "size=" + std::to_string(bytes);
    if (::mount("tmpfs", dir.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, size.c_str()) != 0)
        return std::string("no tmpfs: ") + std::strerror(errno);
    return {};
}

inline bool SetSmallFilesystemReadOnly(const std::filesystem::path& dir, bool readOnly)
{
    return ::mount(nullptr, dir.c_str(), nullptr, MS_REMOUNT | MS_NOSUID | MS_NODEV | (readOnly ? MS_RDONLY : 0),
                   nullptr) == 0;
}

// Writes `file` until the filesystem has no room left.
inline void FillSmallFilesystem(const std::filesystem::path& file)
{
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const std::vector<char> block(4096, 'x');
    while (fd >= 0 && ::write(fd, block.data(), block.size()) > 0) {
    }
    if (fd >= 0)
        ::close(fd);
}

inline void UnmountSmallFilesystem(const std::filesystem::path& dir)
{
    ::umount2(dir.c_str(), MNT_DETACH);
}
