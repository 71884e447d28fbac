#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/platform/platform.h"

namespace Tarnwick::Platform {

std::filesystem::path GetUserDataDirectory()
{
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        return xdg;
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::filesystem::path(home) / ".local" / "share";
    return {};
}

std::filesystem::path GetExecutableDirectory()
{
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        return {};
    return exe.parent_path();
}

int WriteStderrLine(std::string_view text)
{
    std::string line(text);
    line += '\n';
    // Straight to the descriptor: stderr's lock may be held by a thread that
    // never lets go, and an ending's lines must still come out.
    for (size_t done = 0; done < line.size();) {
        const ssize_t n = ::write(STDERR_FILENO, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            return EIO;
        done += static_cast<size_t>(n);
    }
    return 0;
}

void GuardStandardStreams()
{
    struct sigaction ignore{};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        // The lowest free number: this one, as the lower ones are open.
        const int null = ::open("/dev/null", O_RDWR);
        if (null >= 0 && null != fd)
            ::close(null);
    }
}

void SetCurrentThreadName(std::string_view name)
{
    // The kernel keeps 15 bytes of a thread name.
    std::string cut(name.substr(0, 15));
    pthread_setname_np(pthread_self(), cut.c_str());
}

int RaiseCurrentThreadPriority()
{
    // Needs CAP_SYS_NICE or a raised RLIMIT_NICE; failing is fine.
    return setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), -10);
}

std::string LastErrorMessage()
{
    int error = errno;
    if (error == 0)
        return {};
    return "Error " + std::to_string(error) + ": " + std::strerror(error);
}

} // namespace Tarnwick::Platform

std::filesystem::path GetAppDataDirectory()
{
    std::filesystem::path base = Tarnwick::Platform::GetUserDataDirectory();
    if (base.empty())
        return {};
    std::filesystem::path dir = base / "Tarnwick";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec)
        return {};
    return dir;
}
