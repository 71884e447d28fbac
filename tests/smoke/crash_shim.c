// Preloaded into the program to crash it for real where a test asks, by the
// word it writes into the file named by TARNWICK_CRASH_MARKER:
//   thread         a segfault in a thread of the shim's own (not the UI thread)
//   term-thread    SIGTERM to the program, then that segfault 50 ms later
//   stdout-thread  the thread takes standard output's lock, then segfaults
//   term-stdout    SIGTERM, the lock taken, then the segfault 50 ms later
//   hold-stdout    the thread takes standard output's lock and never lets go
//   ui             the UI thread, in SDL_PollEvent (holding what the UI owns),
//                  waits for the X server to go, then crashes inside Xlib
//   ui-live        the UI thread crashes inside Xlib at once, the display there
//   making         the UI thread crashes inside Xlib as it makes the program's
//                  window, the display there (written before the start)
//   stuck-send     the next thread to send MIDI (the worker, the input thread)
//                  stops in the sequencer's send for good, holding the session
//   slow-fsync     every fsync and fdatasync from now on takes
//                  TARNWICK_SLOW_FSYNC_MS (8000 when unset): a slow disk
// Each crash says "crash-shim: <word> at <ns>" on standard error first, the
// wall clock in ns since the epoch.
#define _GNU_SOURCE
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <errno.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static char Word[32];
static int Seen; // Word holds the marker's word

static int ReadMarker(void)
{
    const char* path = getenv("TARNWICK_CRASH_MARKER");
    FILE* file = path ? fopen(path, "r") : NULL;
    if (!file)
        return 0;
    int ok = fscanf(file, "%31s", Word) == 1;
    fclose(file);
    return ok;
}

static void Say(void)
{
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    char line[96];
    int n = snprintf(line, sizeof line, "crash-shim: %s at %lld\n", Word,
                     (long long)now.tv_sec * 1000000000LL + now.tv_nsec);
    (void)!write(2, line, (size_t)n);
}

// The whole time, even when a signal comes meanwhile (a disk is not faster
// for a SIGTERM).
static void SleepMs(int ms)
{
    struct timespec t = {ms / 1000, (ms % 1000) * 1000000L};
    while (nanosleep(&t, &t) != 0 && errno == EINTR)
        ;
}

static void Segfault(void)
{
    *(volatile int*)16 = 1;
}

static void* CrashThread(void* unused)
{
    (void)unused;
    pthread_setname_np(pthread_self(), "crash-shim");
    while (!ReadMarker())
        SleepMs(20);
    __atomic_store_n(&Seen, 1, __ATOMIC_RELEASE);
    if (strcmp(Word, "slow-fsync") == 0)
        Say();
    if (strncmp(Word, "ui", 2) == 0 || strcmp(Word, "stuck-send") == 0 || strcmp(Word, "making") == 0 ||
        strcmp(Word, "slow-fsync") == 0)
        return NULL; // the wrappers below act
    Say();
    const int term = strncmp(Word, "term", 4) == 0;
    if (term)
        kill(getpid(), SIGTERM);
    if (strstr(Word, "stdout"))
        flockfile(stdout);
    if (strcmp(Word, "hold-stdout") == 0)
        for (;;)
            pause();
    if (term)
        SleepMs(50);
    Segfault();
    return NULL;
}

static int Asked(const char* word)
{
    return __atomic_load_n(&Seen, __ATOMIC_ACQUIRE) && strncmp(Word, word, strlen(word)) == 0;
}

__attribute__((constructor)) static void Start(void)
{
    if (!getenv("TARNWICK_CRASH_MARKER"))
        return;
    pthread_t thread;
    pthread_create(&thread, NULL, CrashThread, NULL);
    pthread_detach(thread);
}

// The UI thread's first call of every pass.
int SDL_PollEvent(void* event)
{
    static int (*real)(void*) = NULL;
    if (!real)
        real = (int (*)(void*))dlsym(RTLD_NEXT, "SDL_PollEvent");
    if (Asked("ui")) {
        if (strcmp(Word, "ui") == 0) {
            Display* display = XOpenDisplay(NULL);
            struct pollfd gone = {display ? ConnectionNumber(display) : -1, POLLRDHUP, 0};
            while (display && !(poll(&gone, 1, 1000) > 0 && (gone.revents & (POLLHUP | POLLRDHUP | POLLERR))))
                ;
        }
        Say();
        XFlush((Display*)16); // inside Xlib, as Mesa's GLX crashes inside its own
    }
    return real(event);
}

// The program's window, made while the display is there.
void* SDL_CreateWindow(const char* title, int x, int y, int w, int h, unsigned flags)
{
    static void* (*real)(const char*, int, int, int, int, unsigned) = NULL;
    if (!real)
        real = (void* (*)(const char*, int, int, int, int, unsigned))dlsym(RTLD_NEXT, "SDL_CreateWindow");
    if (Asked("making")) {
        Say();
        XFlush((Display*)16);
    }
    return real(title, x, y, w, h, flags);
}

static void StuckInSend(void)
{
    static int said;
    if (!__atomic_exchange_n(&said, 1, __ATOMIC_ACQ_REL))
        Say();
    for (;;)
        pause();
}

// The two ways the program's sends reach the sequencer.
int snd_seq_drain_output(void* seq)
{
    static int (*real)(void*) = NULL;
    if (!real)
        real = (int (*)(void*))dlsym(RTLD_NEXT, "snd_seq_drain_output");
    if (Asked("stuck-send"))
        StuckInSend();
    return real(seq);
}

int snd_seq_event_output_direct(void* seq, void* event)
{
    static int (*real)(void*, void*) = NULL;
    if (!real)
        real = (int (*)(void*, void*))dlsym(RTLD_NEXT, "snd_seq_event_output_direct");
    if (Asked("stuck-send"))
        StuckInSend();
    return real(seq, event);
}

// What a slow disk makes of a save: the data reaches the disk late.
static int OnSlowDisk(const char* name, int fd)
{
    int (*real)(int) = (int (*)(int))dlsym(RTLD_NEXT, name);
    if (Asked("slow-fsync")) {
        const char* ms = getenv("TARNWICK_SLOW_FSYNC_MS");
        SleepMs(ms && *ms ? atoi(ms) : 8000);
    }
    return real(fd);
}

int fsync(int fd)
{
    return OnSlowDisk("fsync", fd);
}

int fdatasync(int fd)
{
    return OnSlowDisk("fdatasync", fd);
}
