// Handing addresses and folders to the desktop (xdg-open).
#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <thread>

#include "core/platform/platform.h"
#include "core/ui_turn.h"

extern char** environ;

namespace Tarnwick::Platform {
namespace {

bool HasControlCharacter(std::string_view text)
{
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F)
            return true;
    }
    return false;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i])
            return false;
    }
    return true;
}

// Starts xdg-open with the target as its single argument (an argv vector, no
// shell) and reaps it on a detached thread.
bool LaunchDesktopApplication(std::string_view target)
{
    if (target.empty())
        return false;
    std::string argument(target);
    char program[] = "xdg-open";
    char* argv[] = {program, argument.data(), nullptr};

    // Descriptors above 2 (sockets, the sequencer, open files) stay ours.
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0)
        return false;
    posix_spawnattr_t attributes;
    if (posix_spawnattr_init(&attributes) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return false;
    }
    // SIGPIPE is ignored in this program only (GuardStandardStreams):
    // xdg-open's shell pipelines and what it starts expect its default.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pid_t child = 0;
    int error = EINVAL;
    if (posix_spawn_file_actions_addclosefrom_np(&actions, 3) == 0 &&
        posix_spawnattr_setsigdefault(&attributes, &pipe) == 0 &&
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF) == 0)
        error = posix_spawnp(&child, program, &actions, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        return false;

    auto reap = [child] {
        while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
        }
    };
    try {
        std::thread(reap).detach();
    } catch (const std::system_error&) {
        // No thread to wait on it: reap here rather than leave a zombie.
        // xdg-open hands over to the application and returns quickly; the
        // UI turn is let go meanwhile all the same (core/ui_turn.h).
        UiTurnPause reaping;
        reap();
    }
    return true;
}

} // namespace

bool IsOpenableUrl(std::string_view address)
{
    if (HasControlCharacter(address))
        return false;
    for (std::string_view scheme : {std::string_view("http://"), std::string_view("https://")})
        if (StartsWithNoCase(address, scheme) && address.size() > scheme.size())
            return true;
    return false;
}

bool IsOpenableFolder(const std::filesystem::path& path)
{
    if (path.empty() || !path.is_absolute() || HasControlCharacter(path.native()))
        return false;
    std::error_code ec;
    return std::filesystem::is_directory(path, ec);
}

bool OpenUrl(std::string_view address)
{
    if (!IsOpenableUrl(address))
        return false;
    return LaunchDesktopApplication(address);
}

bool OpenPath(const std::filesystem::path& path)
{
    if (!IsOpenableFolder(path))
        return false;
    return LaunchDesktopApplication(path.native());
}

} // namespace Tarnwick::Platform
