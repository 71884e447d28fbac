#include "app/platform/session_end.h"

#include <SDL.h>
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

#include "core/ending_clock.h"
#include "core/ending_report.h"
#include "core/log.h"
#include "core/platform/platform.h"
#include "core/ui_turn.h"

namespace Tarnwick::Platform {

namespace {

// The last resort fires this long after the ending's own limit, leaving the
// system time to end the process within 3 s of the signal.
constexpr int kOverdueMarginMs = 600;
std::atomic<int> PendingQuitSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "set from a signal handler");
void (*AtQuitSignal)() = nullptr;
int WakePipe[2] = {-1, -1}; // the handler writes a byte; the ending watch reads

void NoteQuitSignal(int signal)
{
    const int savedErrno = errno;
    if (AtQuitSignal)
        AtQuitSignal();
    PendingQuitSignal.store(signal);
    if (WakePipe[1] >= 0)
        (void)!write(WakePipe[1], "", 1);
    errno = savedErrno;
}

void (*EndFunction)(int) = nullptr;
// Who ends the program: nobody yet, an ending (a quit signal, the display's
// loss) or the UI thread's own quit. The first to come keeps it.
constexpr int kNobodyEnds = 0, kEndingEnds = 1, kQuitEnds = 2;
std::atomic<int> EndOwner{kNobodyEnds};
// The quit signal that came during the UI thread's quit (-1 for the
// display's loss), for the last resort's line; 0 = none.
std::atomic<int> SignalDuringQuit{0};
// When the ending, the quit or that signal came, on CLOCK_MONOTONIC: the
// last resort says how long it was given.
std::atomic<int64_t> EndingBeganNs{0};
// How far the quit or the ending is: saving, past its saves (its last line
// and the teardown), or ended by the last resort. The step from saving is
// taken once, by whichever comes first: the last line or the last resort's,
// so neither contradicts the other.
constexpr int kSaving = 0, kTearingDown = 1, kOverdue = 2;
std::atomic<int> QuitStep{kSaving};
std::atomic<int64_t> TeardownBeganNs{0};
// The moment a signal's ending (or the display's loss) must be over by, its
// last resort's: set when one begins, or comes during the quit; 0 = none.
// Whatever the teardown does, the process is gone by then.
std::atomic<int64_t> SignalEndNs{0};
std::atomic<pid_t> EndingThread{0};
std::atomic<pid_t> UiThread{0};
std::atomic<bool> WatchRunning{false};
std::atomic<bool> DisplayWatched{false};
std::atomic<int> WatchedDisplayFd{-1};
std::atomic<int> MakingDisplayObjects{0};
// application.log, opened at start-up for the crash line, which goes there
// only once the file is known to be this copy's (core/log.h).
int CrashLogFd = -1;

int64_t MonotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

bool EndingStarted()
{
    return EndOwner.load() == kEndingEnds;
}

// Not in a signal handler: a thread that met the display's loss while
// another thread ends the program.
[[noreturn]] void WaitForTheEnding()
{
    // The ending may need the turn to save.
    LeaveUiTurn();
    for (;;)
        pause();
}

// [SECTION] The crash line: built and written with async-signal-safe calls only.

struct CrashLine {
    char text[1024];
    size_t size = 0;
    void Add(const char* part)
    {
        while (*part && size < sizeof text - 1)
            text[size++] = *part++;
    }
    void AddNumber(long value, int digits = 1)
    {
        char reversed[24];
        int n = 0;
        const bool negative = value < 0;
        unsigned long rest = negative ? 0ul - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
        do {
            reversed[n++] = static_cast<char>('0' + rest % 10);
            rest /= 10;
        } while (rest != 0 || n < digits);
        if (negative)
            Add("-");
        while (n > 0 && size < sizeof text - 1)
            text[size++] = reversed[--n];
    }
    // "YYYY-MM-DD HH:MM:SS [ERROR] ", as the log's other lines begin, in UTC.
    void AddStamp()
    {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        const long seconds = now.tv_sec;
        long days = seconds / 86400;
        const long ofDay = seconds % 86400;
        // Civil date from days since 1970-01-01 (proleptic Gregorian).
        days += 719468;
        const long era = days / 146097;
        const long dayOfEra = days - era * 146097;
        const long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
        const long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
        const long mp = (5 * dayOfYear + 2) / 153;
        const long day = dayOfYear - (153 * mp + 2) / 5 + 1;
        const long month = mp < 10 ? mp + 3 : mp - 9;
        const long year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
        AddNumber(year, 4), Add("-"), AddNumber(month, 2), Add("-"), AddNumber(day, 2), Add(" ");
        AddNumber(ofDay / 3600, 2), Add(":"), AddNumber(ofDay / 60 % 60, 2), Add(":"), AddNumber(ofDay % 60, 2);
        Add(" [ERROR] ");
    }
    void AddThread(pid_t thread)
    {
        char name[32] = {};
        const int fd = open("/proc/thread-self/comm", O_RDONLY | O_CLOEXEC);
        ssize_t n = fd >= 0 ? read(fd, name, sizeof name - 1) : -1;
        if (fd >= 0)
            close(fd);
        while (n > 0 && (name[n - 1] == '\n' || name[n - 1] == '\0'))
            name[--n] = '\0';
        Add("the thread \""), Add(n > 0 ? name : "?"), Add("\" ("), AddNumber(thread), Add(")");
        if (thread == UiThread.load())
            Add(", the window's");
    }
    // One write per descriptor, the line and its newline together.
    void Write()
    {
        text[size] = '\n'; // Add leaves room for it
        const size_t length = size + 1;
        // A reader of standard error that has gone fails the write (EPIPE).
        for (int fd : {STDERR_FILENO, LogFileIsOurs() ? CrashLogFd : -1}) {
            for (size_t done = 0; fd >= 0 && done < length;) {
                const ssize_t n = write(fd, text + done, length - done);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    break;
                done += static_cast<size_t>(n);
            }
        }
    }
};

const char* CrashSignalName(int signal)
{
    switch (signal) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGABRT: return "SIGABRT";
    case SIGILL: return "SIGILL";
    case SIGFPE: return "SIGFPE";
    case SIGQUIT: return "SIGQUIT";
    case SIGTRAP: return "SIGTRAP";
    case SIGALRM: return "SIGALRM";
    default: return "a signal";
    }
}

// [SECTION] The crash guard

// The server has closed the watch's connection (a poll that does not wait).
bool DisplayHasGone()
{
    const int fd = WatchedDisplayFd.load();
    pollfd display{fd, POLLRDHUP, 0};
    return fd >= 0 && DisplayWatched.load() && poll(&display, 1, 0) > 0 &&
           (display.revents & (POLLHUP | POLLRDHUP | POLLERR)) != 0;
}

uintptr_t FaultAddress(void* context)
{
    const auto* uc = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
    return static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
    return static_cast<uintptr_t>(uc->uc_mcontext.pc);
#else
    (void)uc;
    return 0;
#endif
}

bool StartsWith(const char* text, const char* prefix)
{
    while (*prefix && *text == *prefix)
        ++text, ++prefix;
    return *prefix == '\0';
}

bool Contains(const char* text, const char* part)
{
    for (; *text; ++text)
        if (StartsWith(text, part))
            return true;
    return false;
}

// The libraries that talk to the display: X, XCB, GLX and Mesa's drivers,
// GDK and GTK (the tray), SDL.
bool IsDisplayLibrary(const char* name)
{
    for (const char* prefix : {"libGL", "libEGL", "libgl", "libgallium", "libdrm", "libLLVM", "libX", "libxcb",
                               "libxshmfence", "libgdk", "libgtk", "libepoxy", "libcairo", "libSDL2", "libvulkan"})
        if (StartsWith(name, prefix))
            return true;
    return Contains(name, "_dri");
}

// The file name of the mapping `line` of /proc/self/maps ("low-high perms
// offset device inode path") when it holds `address`, or null.
const char* MappingNameAt(const char* line, uintptr_t address)
{
    auto hex = [&line] {
        uintptr_t value = 0;
        for (; (*line >= '0' && *line <= '9') || (*line >= 'a' && *line <= 'f'); ++line)
            value = value * 16 + static_cast<uintptr_t>(*line <= '9' ? *line - '0' : *line - 'a' + 10);
        return value;
    };
    const char* whole = line;
    const uintptr_t low = hex();
    if (*line++ != '-')
        return nullptr;
    const uintptr_t high = hex();
    if (address < low || address >= high)
        return nullptr;
    const char* name = "";
    for (const char* p = whole; *p; ++p)
        if (*p == '/')
            name = p + 1;
    return name;
}

// Whether `address` lies in a display library, by /proc/self/maps read
// without allocating; the library's file name is left in `library`.
bool InDisplayLibrary(uintptr_t address, char (&library)[64])
{
    library[0] = '\0';
    const int fd = address != 0 ? open("/proc/self/maps", O_RDONLY | O_CLOEXEC) : -1;
    if (fd < 0)
        return false;
    static char buffer[8192]; // the one guarded crash reads it (the UI thread's)
    size_t held = 0;
    const char* name = nullptr;
    for (bool more = true; more && !name;) {
        const ssize_t n = read(fd, buffer + held, sizeof buffer - 1 - held);
        more = n > 0;
        held += more ? static_cast<size_t>(n) : 0;
        size_t start = 0;
        while (start < held && !name) {
            size_t end = start;
            while (end < held && buffer[end] != '\n')
                ++end;
            if (end == held && more)
                break; // a part line: the rest comes with the next read
            buffer[end] = '\0';
            name = MappingNameAt(buffer + start, address);
            start = end + 1;
        }
        if (name)
            break;
        // The part line goes to the front; one longer than the buffer is skipped.
        const size_t rest = start < held ? held - start : 0;
        for (size_t i = 0; i < rest; ++i)
            buffer[i] = buffer[start + i];
        held = rest < sizeof buffer - 1 ? rest : 0;
    }
    size_t i = 0;
    for (; name && name[i] && i < sizeof library - 1; ++i)
        library[i] = name[i];
    library[i] = '\0';
    close(fd);
    return name && IsDisplayLibrary(library);
}

void Sleep20Ms()
{
    poll(nullptr, 0, 20);
}

// The crash the guard is for: Mesa's GLX reads the server's replies over XCB,
// without Xlib's I/O error path, and when the server goes away while the UI
// thread makes the OpenGL window, the context, or GDK's display for the
// tray, it reads a reply that never came and crashes, sometimes before the
// watch has seen the hang-up. Such a crash is left to the ending, which
// releases the notes: the thread waits for it, and takes its course when no
// ending comes. With the display still there it is a crash like any other.
bool GuardedCrash(int signal, const siginfo_t* info, void* context, pid_t thread, char (&library)[64])
{
    if (!(signal == SIGSEGV || signal == SIGBUS) || !info || info->si_code <= 0 || !WatchRunning.load() ||
        thread != UiThread.load() || !InDisplayLibrary(FaultAddress(context), library))
        return false;
    // The server's connections close one by one as it goes: ours may close a
    // moment after the one the library read, the more so while the window is
    // made, where the library reads many replies in a row.
    const int looks = MakingDisplayObjects.load() > 0 ? 15 : 5;
    for (int look = 0; look < looks; ++look, Sleep20Ms())
        if (DisplayHasGone())
            return true;
    return false;
}

void OnCrash(int signal, siginfo_t* info, void* context)
{
    const int savedErrno = errno;
    const pid_t thread = static_cast<pid_t>(syscall(SYS_gettid));
    char library[64];
    CrashLine line;
    line.AddStamp();
    line.Add(CrashSignalName(signal));
    const bool sent = !info || info->si_code <= 0;
    // The terminal's quit key (Ctrl+\) is sent by the kernel, not by a process.
    const bool fromTerminal = signal == SIGQUIT && info && info->si_code == SI_KERNEL;
    if (GuardedCrash(signal, info, context, thread, library)) {
        line.Add(" in "), line.Add(library), line.Add(", in "), line.AddThread(thread);
        line.Add(", as the display went: the ending releases the notes and saves nothing of the frame it cut short.");
        line.Write();
        NoteUiTurnHolderCrashed();
        // The watch sees the hang-up within moments, and the ending then ends
        // the process within its time.
        for (int i = 0; i < 50 && !EndingStarted(); ++i)
            Sleep20Ms();
        for (int i = 0; EndingStarted() && i < (kEndingLimitMs + 1000) / 20; ++i)
            Sleep20Ms();
        line.size = 0;
        line.AddStamp();
        line.Add(CrashSignalName(signal));
        line.Add(": no ending came; the crash takes its course.");
    } else if (sent && info && info->si_code == SI_TKILL && info->si_pid == getpid()) {
        // abort(): a failed check, an exception nobody caught.
        line.Add(" raised by the program itself in "), line.AddThread(thread);
        line.Add(": it stopped on an error it could not go on from, and ends here.");
    } else if (sent) {
        line.Add(" sent by process "), line.AddNumber(info ? info->si_pid : 0), line.Add(" to ");
        line.AddThread(thread);
        line.Add(": the program ends as the signal asks.");
    } else if (fromTerminal) {
        line.Add(" from the terminal's quit key (Ctrl+\\) to "), line.AddThread(thread);
        line.Add(": the program ends as the signal asks.");
    } else {
        line.Add(" in "), line.AddThread(thread), line.Add(": the program crashed and ends here.");
    }
    line.Write();
    struct sigaction fallback{};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    // A fault comes again when the instruction runs again; a signal sent to
    // us does not, nor does a trap (its instruction is passed), nor the
    // terminal's quit: it is sent again, and comes once the handler returns.
    if (sent || fromTerminal || signal == SIGABRT || signal == SIGTRAP)
        raise(signal);
    errno = savedErrno;
}

void ArmAlarmIn(int ms)
{
    itimerval once{};
    once.it_value.tv_sec = ms / 1000;
    once.it_value.tv_usec = ms % 1000 * 1000;
    setitimer(ITIMER_REAL, &once, nullptr);
}

// The last resort's line ends with how far the ending got; then the end.
[[noreturn]] void EndWithReport(CrashLine& line)
{
    char report[sizeof line.text];
    TellEndingSoFar(report, sizeof report);
    line.Add(report);
    line.Add(". The program ends here.");
    line.Write();
    _exit(1);
}

// The end of the teardown's time: kTeardownLimitMs of its own, or less where
// a signal's ending must be over sooner.
int64_t TeardownEndNs()
{
    const int64_t own = TeardownBeganNs.load() + int64_t(kTeardownLimitMs) * 1'000'000;
    const int64_t signal = SignalEndNs.load();
    return signal != 0 ? std::min(own, signal) : own;
}

// Armed again whenever a signal's end came in while it was armed: the
// quit's thread and the watch may arm it at once.
void ArmTeardownAlarm()
{
    for (int64_t signal = SignalEndNs.load();; signal = SignalEndNs.load()) {
        ArmAlarmIn(static_cast<int>(std::max<int64_t>((TeardownEndNs() - MonotonicNs()) / 1'000'000, 1)));
        if (SignalEndNs.load() == signal)
            return;
    }
}

// The last resort once the quit's last line is written: that line stands,
// and the teardown after it (SDL's end, the libraries' exit handlers) has
// its own time. An alarm armed before for the saves waits for the rest;
// past it, the teardown is named as what hung.
void EndTeardownOverdue()
{
    const int64_t now = MonotonicNs();
    if (now < TeardownEndNs()) {
        ArmTeardownAlarm();
        return;
    }
    const int64_t spentMs = (now - TeardownBeganNs.load()) / 1'000'000;
    CrashLine line;
    line.AddStamp();
    line.Add(EndOwner.load() == kQuitEnds ? "The quit's" : "The ending's");
    line.Add(" teardown did not finish within "), line.AddNumber(spentMs), line.Add(" ms of its last line");
    EndWithReport(line);
}

// The last resort of an ending or a quit that some wait not of its own held
// past its time (a lock inside a library, a disk that does not answer): what
// it knows of how far it got, and the end.
void OnEndingOverdue(int)
{
    // The silence before the limit: a release still under way (the process
    // was stopped meanwhile, say) is given a moment once, its own waits
    // ending at once now that the time is up.
    static std::atomic<bool> graced{false};
    if (!EndingNotesTried() && !graced.exchange(true)) {
        ArmAlarmIn(kOverdueMarginMs);
        return;
    }
    int step = kSaving;
    if (!QuitStep.compare_exchange_strong(step, kOverdue) && step == kTearingDown) {
        EndTeardownOverdue();
        return;
    }
    CrashLine line;
    line.AddStamp();
    const int signal = SignalDuringQuit.load();
    if (EndOwner.load() != kQuitEnds) {
        line.Add("The ending");
    } else if (signal != 0) {
        line.Add(signal > 0 ? QuitSignalName(signal) : "The display's loss");
        line.Add(" came during a quit that");
    } else {
        line.Add("The quit");
    }
    line.Add(" did not finish within "), line.AddNumber((MonotonicNs() - EndingBeganNs.load()) / 1'000'000);
    line.Add(" ms");
    EndWithReport(line);
}

void ArmOverdueAlarmIn(int ms)
{
    struct sigaction overdue{};
    overdue.sa_handler = OnEndingOverdue;
    sigemptyset(&overdue.sa_mask);
    sigaction(SIGALRM, &overdue, nullptr);
    ArmAlarmIn(ms);
}

// Fires kOverdueMarginMs after the ending's own deadline, which a signal
// during a quit may have moved closer.
void ArmOverdueAlarm()
{
    ArmOverdueAlarmIn(std::max(EndingMsLeft(), 0) + kOverdueMarginMs);
}

// A signal's ending (or the display's loss) begins, or comes during the
// quit: the process is gone by its last resort, `limitMs` and the margin
// from now at the latest, whatever is left to do then.
void NoteSignalEnd(int limitMs)
{
    const int64_t at = MonotonicNs() + int64_t(limitMs + kOverdueMarginMs) * 1'000'000;
    for (int64_t current = SignalEndNs.load();
         (current == 0 || at < current) && !SignalEndNs.compare_exchange_weak(current, at);) {
    }
}

// [SECTION] The ending

// A quit signal while the UI thread's quit saves: the quit goes on, its notes
// released already, with no more time than the signal's own ending would
// have; past it the last resort ends the program, not with 0.
[[noreturn]] void WaitForTheQuit(int signal)
{
    // Known before the step is looked at, for a teardown that begins now.
    NoteSignalEnd(kEndingLimitMs);
    if (QuitStep.load() == kSaving) {
        SignalDuringQuit.store(signal != 0 ? signal : -1);
        EndingBeganNs.store(MonotonicNs());
        StartEndingClock(kEndingLimitMs);
        ArmOverdueAlarm();
    } else if (QuitStep.load() == kTearingDown) {
        // Past its saves, the quit has said what it saved; its teardown
        // keeps its own time, within the signal's.
        ArmTeardownAlarm();
    }
    // A box the quit opened waits for nobody now.
    CloseErrorBoxes();
    for (;;)
        pause();
}

[[noreturn]] void RunEnding(int signal)
{
    int owner = kNobodyEnds;
    if (!EndOwner.compare_exchange_strong(owner, kEndingEnds)) {
        const bool quitsThread = static_cast<pid_t>(syscall(SYS_gettid)) == UiThread.load();
        if (owner == kQuitEnds && !quitsThread)
            WaitForTheQuit(signal);
        // The quit itself met the display's loss, and Xlib's handler must not
        // return: the ending goes on from there, on the quit's thread.
        if (owner != kQuitEnds)
            WaitForTheEnding();
    }
    EndingThread.store(static_cast<pid_t>(syscall(SYS_gettid)));
    EndingBeganNs.store(MonotonicNs());
    StartEndingClock();
    NoteSignalEnd(std::max(EndingMsLeft(), 0));
    ArmOverdueAlarm();
    if (EndFunction)
        EndFunction(signal);
    // An error box open on the UI thread goes with the program.
    CloseErrorBoxes();
    _exit(WhatDidNotAnswer().empty() ? 0 : 1);
}

int OnDisplayLoss(Display*)
{
    // Never back into Xlib, whose exit() would run with the threads going.
    RunEnding(0);
}

using IoErrorSetter = XIOErrorHandler (*)(XIOErrorHandler);

IoErrorSetter XlibSetIoErrorHandler()
{
    static const auto setter = reinterpret_cast<IoErrorSetter>(dlsym(RTLD_NEXT, "XSetIOErrorHandler"));
    return setter;
}

void WatchForTheEnd(int displayFd)
{
    for (;;) {
        pollfd fds[2] = {{WakePipe[0], POLLIN, 0}, {DisplayWatched.load() ? displayFd : -1, POLLRDHUP, 0}};
        if (poll(fds, 2, -1) < 0)
            continue; // EINTR
        if (fds[0].revents & POLLIN) {
            char bytes[16];
            while (read(WakePipe[0], bytes, sizeof bytes) > 0) {
            }
            if (const int signal = TakeQuitSignal(); signal != 0)
                RunEnding(signal);
        }
        // The server closed the connection (no need to read it: Xlib's own).
        if ((fds[1].revents & (POLLHUP | POLLRDHUP | POLLERR)) && DisplayWatched.load())
            RunEnding(0);
    }
}

} // namespace

void CatchQuitSignals(void (*atSignal)())
{
    AtQuitSignal = atSignal;
    if (WakePipe[0] < 0 && pipe2(WakePipe, O_CLOEXEC | O_NONBLOCK) != 0)
        WakePipe[0] = WakePipe[1] = -1;
    struct sigaction action{};
    action.sa_handler = NoteQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGHUP, SIGINT}) {
        struct sigaction before{};
        if (signal != SIGTERM && sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN)
            continue;
        sigaction(signal, &action, nullptr);
    }
}

int TakeQuitSignal()
{
    return PendingQuitSignal.exchange(0);
}

const char* QuitSignalName(int signal)
{
    switch (signal) {
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    case SIGINT: return "SIGINT";
    default: return "a signal";
    }
}

void StartEndingWatch(void (*end)(int signal), int displayFd)
{
    EndFunction = end;
    UiThread.store(static_cast<pid_t>(syscall(SYS_gettid)));
    if (CrashLogFd < 0)
        CrashLogFd = open(LogFilePath().c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    // For the whole session, whatever comes.
    struct sigaction crash{};
    crash.sa_sigaction = OnCrash;
    crash.sa_flags = SA_SIGINFO;
    sigemptyset(&crash.sa_mask);
    for (int signal : {SIGSEGV, SIGBUS, SIGABRT, SIGILL, SIGFPE, SIGTRAP, SIGQUIT}) {
        // A SIGQUIT the launcher ignores (a script's background job) is meant
        // for someone else, as SIGHUP and SIGINT are.
        struct sigaction before{};
        if (signal == SIGQUIT && sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN)
            continue;
        sigaction(signal, &crash, nullptr);
    }
    if (const IoErrorSetter xlib = XlibSetIoErrorHandler())
        xlib(OnDisplayLoss);
    if (WatchRunning.load() || WakePipe[0] < 0)
        return;
    DisplayWatched.store(displayFd >= 0);
    WatchedDisplayFd.store(displayFd);
    try {
        std::thread(WatchForTheEnd, displayFd).detach();
        WatchRunning.store(true);
    } catch (const std::system_error&) {
        // Without the watch the main loop takes the signals, and Xlib's
        // handler still ends on the display's loss.
        DisplayWatched.store(false);
    }
}

bool EndingWatchRunning()
{
    return WatchRunning.load();
}

int OpenDisplayToWatch()
{
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::strcmp(driver, "x11") != 0)
        return -1;
    // Never read nor closed: only its hang-up is of use.
    Display* display = XOpenDisplay(nullptr);
    return display ? ConnectionNumber(display) : -1;
}

void BeginQuit()
{
    int owner = kNobodyEnds;
    if (!EndOwner.compare_exchange_strong(owner, kQuitEnds) && owner != kQuitEnds)
        WaitForTheEnding();
    EndingBeganNs.store(MonotonicNs());
    StartEndingClock(kQuitLimitMs);
    ArmOverdueAlarm();
}

void BeginQuitTeardown()
{
    if (EndOwner.load() == kNobodyEnds)
        return;
    // Known before the step is taken, for a last resort that comes at once.
    if (QuitStep.load() == kSaving)
        TeardownBeganNs.store(MonotonicNs());
    int step = kSaving;
    if (QuitStep.compare_exchange_strong(step, kTearingDown)) {
        ArmTeardownAlarm();
        return;
    }
    // The last resort came first and is ending the process, its line the last.
    if (step == kOverdue)
        for (;;)
            pause();
    // Past its saves already: an ending on the quit's own thread (the display
    // lost in its teardown) goes on within the teardown's time.
}

MakingDisplayObjectsScope::MakingDisplayObjectsScope()
{
    MakingDisplayObjects.fetch_add(1);
}

MakingDisplayObjectsScope::~MakingDisplayObjectsScope()
{
    MakingDisplayObjects.fetch_sub(1);
}

void StopWatchingDisplay()
{
    if (!DisplayWatched.exchange(false) || WakePipe[1] < 0)
        return;
    // Out of its poll, which still holds the connection.
    (void)!write(WakePipe[1], "", 1);
}

} // namespace Tarnwick::Platform

// In place of Xlib's own for every library linked to it: GDK sets a handler
// that calls _exit(1) when it starts (a tray made at any moment starts it),
// with the MIDI threads running and the notes held. Once the ending watch is
// in force nobody's handler replaces ours; the caller is told ours is there.
// Exported from the executable (CMakeLists.txt), so it comes before Xlib's.
// The only other setter is Xlib's first XOpenDisplay (SDL's, before the
// watch), which puts in Xlib's default.
extern "C" XIOErrorHandler XSetIOErrorHandler(XIOErrorHandler handler)
{
    using namespace Tarnwick::Platform;
    const IoErrorSetter xlib = XlibSetIoErrorHandler();
    if (!xlib)
        return nullptr;
    if (EndFunction && handler != OnDisplayLoss)
        return OnDisplayLoss;
    return xlib(handler);
}
