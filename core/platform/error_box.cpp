// The error box, shown by a process of its own: this program started again
// in its box form. SDL's X11 box forks a child of the caller that keeps every
// descriptor of the program (the sequencer client, the instance lock, the X
// connection) and outlives it; a fresh process holds none of them, and goes
// with the program however it ends.
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <SDL2/SDL.h>
#include <fmt/format.h>

#include "core/log.h"
#include "core/platform/platform.h"
#include "core/ui_turn.h"

extern char** environ;

namespace Tarnwick::Platform {
namespace {

// Set in the box's environment to the program's process id: it marks the
// start as the box's, and the box ends at once when its program has gone.
constexpr const char* kBoxParentVariable = "TARNWICK_ERROR_BOX_PARENT";
constexpr int kBoxShown = 0;
constexpr int kBoxNotShown = 1;

bool ServesBoxes = false;           // this executable's main calls ServeErrorBoxes
std::atomic<pid_t> OpenBoxGroup{0}; // the box's process group while it is open

pid_t BoxProcess = 0;

// The boxes of a program without the box form, in the order asked for.
std::mutex RecordedBoxesLock;
std::vector<RecordedErrorBox> RecordedBoxes;

// In the box process, which signals nobody: the group it is in may not be
// its own (a shell that exec's it under setsid leaves it leading the shell's
// group, the shell's other jobs in it). The child SDL forked to draw the box
// goes with it by the kernel's hand (NoteBoxParentDeath).
void EndBox(int)
{
    _exit(kBoxNotShown);
}

// In each child the box process forks (SDL's, to draw the box): it ends with
// the box process, however that ends, and never outlives it on the screen.
void NoteBoxParentDeath()
{
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != BoxProcess)
        _exit(kBoxNotShown);
}

// A box nobody saw: its message where the user can still find it, on
// standard error as it is and in application.log with why.
void TellUnseenBox(const std::string& message, const std::string& why)
{
    WriteStderrLine(message);
    LogRecord record;
    record.level = ERROR;
    record.message = fmt::format("An error could not be shown in a box ({}): {}", why, message);
    record.timestamp = std::chrono::duration_cast<std::chrono::nanoseconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
    AppendLogFileLine(record);
}

// Why a box process that has ended showed nothing; empty when it was shown.
std::string WhyBoxUnseen(int waited, const siginfo_t& ended)
{
    if (waited != 0)
        return "its process could not be waited for";
    if (ended.si_code == CLD_EXITED) {
        if (ended.si_status == kBoxShown)
            return {};
        if (ended.si_status == kBoxNotShown)
            return "the desktop could not show it";
        return fmt::format("its process ended with status {}", ended.si_status);
    }
    return fmt::format("its process ended on signal {} ({})", ended.si_status, strsignal(ended.si_status));
}

// Starts the box process in a process group of its own, with no descriptor
// of the program but the standard three; 0 when it cannot be started, with
// the error in `error`.
pid_t StartBoxProcess(const std::string& title, const std::string& message, int& error)
{
    const std::string prefix = std::string(kBoxParentVariable) + "=";
    std::string parent = prefix + std::to_string(getpid());
    std::vector<char*> env;
    for (char** e = environ; e && *e; ++e)
        if (std::string_view(*e).rfind(prefix, 0) != 0)
            env.push_back(*e);
    env.push_back(parent.data());
    env.push_back(nullptr);
    std::string name = "tarnwick-error-box";
    std::string titleArgument = title;
    std::string messageArgument = message;
    char* argv[] = {name.data(), titleArgument.data(), messageArgument.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    if (posix_spawn_file_actions_init(&actions) != 0)
        return 0;
    if (posix_spawnattr_init(&attributes) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return 0;
    }
    sigset_t none;
    sigemptyset(&none);
    sigset_t quitSignals;
    sigemptyset(&quitSignals);
    for (int signal : {SIGTERM, SIGHUP, SIGINT, SIGPIPE})
        sigaddset(&quitSignals, signal);
    pid_t child = 0;
    error = 0;
    if (posix_spawn_file_actions_addclosefrom_np(&actions, 3) == 0 && posix_spawnattr_setpgroup(&attributes, 0) == 0 &&
        posix_spawnattr_setsigmask(&attributes, &none) == 0 &&
        posix_spawnattr_setsigdefault(&attributes, &quitSignals) == 0 &&
        posix_spawnattr_setflags(&attributes,
                                 POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) == 0)
        error = posix_spawn(&child, "/proc/self/exe", &actions, &attributes, argv, env.data());
    else
        error = EINVAL; // the spawn's own settings were refused
    if (error != 0)
        child = 0;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return child;
}

} // namespace

void ServeErrorBoxes(int argc, char** argv)
{
    const char* parent = std::getenv(kBoxParentVariable);
    if (!parent || argc != 3) {
        ServesBoxes = true;
        return;
    }
    BoxProcess = getpid();
    pthread_atfork(nullptr, nullptr, NoteBoxParentDeath);
    // The box goes with its program: at the program's end (PR_SET_PDEATHSIG
    // covers a crash or SIGKILL too), or when it closes the box.
    struct sigaction end{};
    end.sa_handler = EndBox;
    sigemptyset(&end.sa_mask);
    for (int signal : {SIGTERM, SIGHUP, SIGINT})
        sigaction(signal, &end, nullptr);
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (std::to_string(getppid()) != parent)
        _exit(kBoxNotShown); // the program ended before the line above
    const int shown = SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, argv[1], argv[2], nullptr);
    _exit(shown == 0 ? kBoxShown : kBoxNotShown);
}

void ShowErrorMessageBox(const std::string& title, const std::string& message)
{
    // Waits for a person: the UI turn is let go meanwhile (core/ui_turn.h).
    if (!ServesBoxes) {
        // A program without the box form (a test, a tool) could only draw
        // the box in its own process and wait there for a click: it draws
        // none, whatever display there is, and keeps what it would show.
        WriteStderrLine(message);
        const std::lock_guard lock(RecordedBoxesLock);
        RecordedBoxes.push_back({title, message});
        return;
    }
    UiTurnPause answering;
    int error = 0;
    const pid_t box = StartBoxProcess(title, message, error);
    if (box == 0) {
        TellUnseenBox(message, fmt::format("its process could not be started: {}", std::strerror(error)));
        return;
    }
    OpenBoxGroup.store(box);
    // Seen ended but not reaped yet, so that its id is not taken by another
    // process while an ending may still kill its group.
    siginfo_t ended{};
    int waited = 0;
    while ((waited = waitid(P_PID, static_cast<id_t>(box), &ended, WEXITED | WNOWAIT)) < 0 && errno == EINTR) {
    }
    // An ending closed it: the program is going, and the box was seen.
    const bool closedByEnding = OpenBoxGroup.exchange(0) != box;
    while (waitpid(box, nullptr, 0) < 0 && errno == EINTR) {
    }
    // One that could not start (a library gone after an upgrade: status 127),
    // crashed or was killed was not seen, nor was its message.
    if (const std::string why = WhyBoxUnseen(waited, ended); !closedByEnding && !why.empty())
        TellUnseenBox(message, why);
}

std::vector<RecordedErrorBox> TakeRecordedErrorBoxes()
{
    const std::lock_guard lock(RecordedBoxesLock);
    return std::exchange(RecordedBoxes, {});
}

void CloseErrorBoxes()
{
    if (const pid_t group = OpenBoxGroup.exchange(0); group > 0)
        kill(-group, SIGKILL);
}

} // namespace Tarnwick::Platform
