// The built-in piano heard live, next to a yardstick player: sends one note
// script to two sequencer ports at once and records what each player makes
// of it from the snd-aloop capture side, on the same clock as the sends, then
// prints the figures (short notes heard, re-strikes heard, silence while
// notes are held, note-on to sound, dropouts: runs of digital silence that
// break off audible sound). With PIANO_LIVE_MIDI_IN=RAWMIDI it also reads what
// a route sends to a virtual MIDI card there and prints each note's way from
// the send to that card. Runs inside the ALSA VM; see run.sh.
//
//   [PIANO_LIVE_MIDI_IN=hw:1,0] piano_live SECONDS_OF_CHORDS NAME=CLIENT:PORT=CAPTURE_PCM...
//   piano_live --port-key CLIENT:PORT source|destination   (the program's key of that port)

#include <alsa/asoundlib.h>
#include <math.h>
#include <poll.h>
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#define RATE 44100
#define MAX_PLAYERS 2
#define MAX_EVENTS 4096

static uint64_t NowNs(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (uint64_t)ts.tv_sec * 1000000000ull + (uint64_t)ts.tv_nsec;
}

static void SleepUntil(uint64_t ns)
{
    struct timespec ts = {(time_t)(ns / 1000000000ull), (long)(ns % 1000000000ull)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, NULL) != 0) {
    }
}

// One player: where its notes go and where its sound comes back.
struct Player {
    const char* name;
    int client, port;
    const char* pcmName;
    snd_pcm_t* pcm;
    snd_pcm_format_t format; // the playback side's: snd-aloop wants both ends alike
    float* samples; // mono, RATE per second
    size_t frames, capacity;
    uint64_t startNs; // clock time of frame 0
    int overrun;
    size_t padded;    // frames of silence put in for frames lost to overruns
    pthread_t thread;
};

static volatile int Recording = 1;

static void* Record(void* arg)
{
    struct Player* p = arg;
    union {
        int16_t s16[256 * 2];
        int32_t s32[256 * 2];
        float f[256 * 2];
    } buffer;
    while (Recording) {
        if (snd_pcm_wait(p->pcm, 200) == 0)
            continue; // nothing came: look at Recording again
        snd_pcm_sframes_t n = snd_pcm_readi(p->pcm, &buffer, 256);
        uint64_t now = NowNs();
        if (n == -EAGAIN)
            continue;
        if (n < 0) {
            p->overrun = 1;
            snd_pcm_recover(p->pcm, (int)n, 1);
            snd_pcm_start(p->pcm);
            continue;
        }
        // The last frame read was captured at about now less what waits to be read.
        snd_pcm_sframes_t avail = snd_pcm_avail(p->pcm);
        if (avail < 0)
            avail = 0;
        const uint64_t lastFrameNs = now - (uint64_t)avail * 1000000000ull / RATE;
        if (p->startNs == 0)
            p->startNs = lastFrameNs - (uint64_t)n * 1000000000ull / RATE;
        // After an overrun (snd-aloop gives one when the player underruns) the
        // frames lost are silence in the recording, so times keep their frames.
        size_t expected = (size_t)((lastFrameNs - p->startNs) * RATE / 1000000000ull);
        size_t pad = p->overrun && expected > p->frames + (size_t)n ? expected - p->frames - (size_t)n : 0;
        p->overrun = 0;
        if (p->frames + pad + (size_t)n > p->capacity) {
            p->capacity = (p->capacity + pad + (size_t)n) * 2;
            p->samples = realloc(p->samples, p->capacity * sizeof(float));
        }
        memset(p->samples + p->frames, 0, pad * sizeof(float));
        p->frames += pad;
        p->padded += pad;
        for (snd_pcm_sframes_t i = 0; i < n; ++i) {
            float left, right;
            if (p->format == SND_PCM_FORMAT_FLOAT_LE) {
                left = buffer.f[2 * i];
                right = buffer.f[2 * i + 1];
            } else if (p->format == SND_PCM_FORMAT_S32_LE) {
                left = (float)(buffer.s32[2 * i] / 2147483648.0);
                right = (float)(buffer.s32[2 * i + 1] / 2147483648.0);
            } else {
                left = buffer.s16[2 * i] / 32768.0f;
                right = buffer.s16[2 * i + 1] / 32768.0f;
            }
            p->samples[p->frames + (size_t)i] = (left + right) / 2;
        }
        p->frames += (size_t)n;
    }
    return NULL;
}

// Opens hw:Loopback,1,N before the players start, so that snd-aloop fits
// their side (through their plug layer) to this one and never stops either.
static int OpenCapture(struct Player* p)
{
    p->format = SND_PCM_FORMAT_S16_LE;
    if (snd_pcm_open(&p->pcm, p->pcmName, SND_PCM_STREAM_CAPTURE, SND_PCM_NONBLOCK) < 0)
        return -1;
    int err = snd_pcm_set_params(p->pcm, p->format, SND_PCM_ACCESS_RW_INTERLEAVED, 2, RATE, 0, 500000);
    return err < 0 ? err : snd_pcm_start(p->pcm);
}

// Waits until each player's device has run (snd-aloop substreams 0 and 1)
// and run.sh says go. Each is looked at on its own: a loaded machine keeps
// one or the other in an underrun most of the time.
static void WaitForPlayers(void)
{
    int seen[2] = {0, 0};
    for (;;) {
        for (int sub = 0; sub < 2; ++sub) {
            char path[96], line[96];
            snprintf(path, sizeof path, "/proc/asound/Loopback/pcm0p/sub%d/status", sub);
            FILE* f = fopen(path, "r");
            while (f && fgets(line, sizeof line, f))
                seen[sub] |= strstr(line, "RUNNING") != NULL || strstr(line, "XRUN") != NULL;
            if (f)
                fclose(f);
        }
        if (seen[0] && seen[1] && access("go", F_OK) == 0)
            return;
        usleep(200000);
    }
}

struct Note {
    uint64_t atNs;  // when sent
    int on, key, velocity, phase;
};
static struct Note Script[MAX_EVENTS];
static int ScriptCount;

// When each note message came out of the route, in arrival order.
static uint64_t Arrived[MAX_EVENTS];
static volatile int ArrivedCount;

static void* ReadRoute(void* arg)
{
    snd_rawmidi_t* in = arg;
    unsigned char bytes[64];
    int status = 0, got = 0; // running status and the data bytes of the message so far
    struct pollfd fds[4];
    int n = snd_rawmidi_poll_descriptors(in, fds, 4);
    while (Recording) {
        if (poll(fds, (nfds_t)n, 200) <= 0)
            continue;
        ssize_t count = snd_rawmidi_read(in, bytes, sizeof bytes);
        uint64_t now = NowNs();
        for (ssize_t i = 0; i < count; ++i) {
            if (bytes[i] & 0x80) {
                status = bytes[i] < 0xf0 ? bytes[i] : status;
                got = 0;
                continue;
            }
            if (++got < 2)
                continue;
            got = 0;
            if ((status & 0xe0) == 0x80 && ArrivedCount < MAX_EVENTS)
                Arrived[ArrivedCount++] = now;
        }
    }
    return NULL;
}

enum { Short = 1, Restrike = 2, Chords = 3 };

static void Add(double ms, int on, int key, int velocity, int phase)
{
    Script[ScriptCount++] = (struct Note){(uint64_t)(ms * 1e6), on, key, velocity, phase};
}

// Eight 8 ms notes 600 ms apart; eight re-strikes 5 ms after the note-off;
// chords of four notes twice a second (eight note-ons a second), held 450 ms.
static double BuildScript(double chordSeconds)
{
    double t = 0;
    for (int k = 0; k < 8; ++k, t += 600) {
        Add(t, 1, 60 + k, 100, Short);
        Add(t + 8, 0, 60 + k, 0, Short);
    }
    for (int k = 0; k < 8; ++k, t += 800) {
        Add(t, 1, 64, 70, Restrike);
        Add(t + 150, 0, 64, 0, Restrike);
        Add(t + 155, 1, 64, 110, Restrike);
        Add(t + 400, 0, 64, 0, Restrike);
    }
    static const int chords[4][4] = {{48, 55, 60, 64}, {45, 52, 57, 60}, {41, 48, 53, 57}, {43, 50, 55, 59}};
    for (int c = 0; c < (int)(chordSeconds * 2); ++c, t += 500) {
        for (int i = 0; i < 4; ++i)
            Add(t + i, 1, chords[c % 4][i], 60 + (c * 7 + i * 13) % 60, Chords);
        for (int i = 0; i < 4; ++i)
            Add(t + 450, 0, chords[c % 4][i], 0, Chords);
    }
    return t + 1500;
}

// The mean square over 1 ms windows of a player's recording, from a clock time.
static double Level(const struct Player* p, uint64_t fromNs, double ms)
{
    if (fromNs < p->startNs)
        return 0;
    size_t first = (size_t)((fromNs - p->startNs) * RATE / 1000000000ull);
    size_t count = (size_t)(ms * RATE / 1000.0);
    if (first + count > p->frames)
        return 0;
    double sum = 0;
    for (size_t i = first; i < first + count; ++i)
        sum += (double)p->samples[i] * p->samples[i];
    return sqrt(sum / (double)count);
}

// The first time after atNs where the level over 10 ms is 1.6 times what it
// was 10 ms before and clearly audible; 0 when none within `withinMs`.
static uint64_t AttackAfter(const struct Player* p, uint64_t atNs, double withinMs)
{
    for (double ms = 0; ms < withinMs; ms += 0.5) {
        uint64_t t = atNs + (uint64_t)(ms * 1e6);
        double now = Level(p, t, 10), before = Level(p, t - 10000000ull, 10);
        if (now > 0.003 && now > 1.6 * before)
            return t;
    }
    return 0;
}

// Where the sound first leaves silence after atNs (the onset of the attack).
static uint64_t SoundAfter(const struct Player* p, uint64_t atNs, double withinMs)
{
    if (atNs < p->startNs)
        return 0;
    size_t first = (size_t)((atNs - p->startNs) * RATE / 1000000000ull);
    size_t last = first + (size_t)(withinMs * RATE / 1000.0);
    for (size_t i = first; i < last && i < p->frames; ++i)
        if (fabsf(p->samples[i]) > 0.003f)
            return p->startNs + (uint64_t)i * 1000000000ull / RATE;
    return 0;
}

static int CompareDoubles(const void* a, const void* b)
{
    double x = *(const double*)a, y = *(const double*)b;
    return x < y ? -1 : x > y;
}

static void Report(const struct Player* p)
{
    int shortHeard = 0, restrikes = 0;
    double latency[16];
    int latencies = 0;
    for (int i = 0; i < ScriptCount; ++i) {
        const struct Note* n = &Script[i];
        if (n->phase == Short && n->on) {
            uint64_t attack = AttackAfter(p, n->atNs, 150);
            shortHeard += attack != 0;
            uint64_t sound = SoundAfter(p, n->atNs, 150);
            if (sound)
                latency[latencies++] = (double)(sound - n->atNs) / 1e6;
        }
        if (n->phase == Restrike && n->on && n->velocity == 110)
            restrikes += AttackAfter(p, n->atNs, 120) != 0;
    }
    qsort(latency, (size_t)latencies, sizeof(double), CompareDoubles);
    double median = latencies ? (latencies % 2 ? latency[latencies / 2]
                                               : (latency[latencies / 2 - 1] + latency[latencies / 2]) / 2)
                              : -1;
    // Silence while held: 1 ms windows at (near) digital silence between a
    // chord's note-on and note-off, both shifted by the player's median latency.
    double silentMs = 0, longestMs = 0, heldMs = 0;
    for (int i = 0; i < ScriptCount; ++i) {
        const struct Note* n = &Script[i];
        if (n->phase != Chords || !n->on || (i > 0 && Script[i - 1].phase == Chords && Script[i - 1].on &&
                                             n->atNs - Script[i - 1].atNs < 10000000ull))
            continue;
        uint64_t off = 0;
        for (int j = i + 1; j < ScriptCount; ++j)
            if (!Script[j].on && Script[j].key == n->key) {
                off = Script[j].atNs;
                break;
            }
        uint64_t shift = (uint64_t)((median > 0 ? median : 0) * 1e6);
        double run = 0;
        for (uint64_t t = n->atNs + shift + 10000000ull; t + 1000000ull <= off + shift; t += 1000000ull) {
            heldMs += 1;
            if (Level(p, t, 1) < 0.0001) {
                silentMs += 1;
                run += 1;
                if (run > longestMs)
                    longestMs = run;
            } else {
                run = 0;
            }
        }
    }
    // Dropouts: from the first note on, runs of at least 1 ms of digital
    // silence right after sound above -60 dBFS (a note dies away, it does
    // not stop dead), the floor under which the program counts a break as
    // unheard; each lasts until sound comes back. snd-aloop moves sound on
    // the kernel's tick, so each is recorded to the nearest 4 ms or so.
    int dropouts = 0;
    double dropoutMs = 0, longestDropoutMs = 0;
    size_t from = Script[0].atNs > p->startNs ? (size_t)((Script[0].atNs - p->startNs) * RATE / 1000000000ull) : 0;
    for (size_t i = from + RATE / 1000; i < p->frames;) {
        size_t end = i;
        while (end < p->frames && p->samples[end] == 0.0f)
            ++end;
        const uint64_t before = p->startNs + (uint64_t)(i - RATE / 1000) * 1000000000ull / RATE;
        if (end - i >= RATE / 1000 && end < p->frames && Level(p, before, 1) > 0.001) {
            double ms = (double)(end - i) * 1000.0 / RATE;
            ++dropouts;
            dropoutMs += ms;
            longestDropoutMs = fmax(longestDropoutMs, ms);
        }
        i = end > i ? end : i + 1;
    }
    float peak = 0;
    for (size_t i = 0; i < p->frames; ++i)
        peak = fmaxf(peak, fabsf(p->samples[i]));
    printf("%-10s recorded %.1f s (%.2f s of it lost to underruns), peak %.3f\n", p->name, p->frames / (double)RATE,
           p->padded / (double)RATE, peak);
    printf("%-10s short notes heard %d/8 | re-strikes heard %d/8 | silence while held %.0f ms of %.0f ms, "
           "longest %.0f ms | note-on to sound median %.1f ms (min %.1f, max %.1f, n %d)\n",
           p->name, shortHeard, restrikes, silentMs, heldMs, longestMs, median, latencies ? latency[0] : -1,
           latencies ? latency[latencies - 1] : -1, latencies);
    printf("%-10s dropouts heard %d, %.1f ms of silence in all, longest %.1f ms\n", p->name, dropouts, dropoutMs,
           longestDropoutMs);
}

// Each note message's way through the route, matched in order with the sends.
static void ReportRoute(void)
{
    static double ms[MAX_EVENTS];
    int n = 0;
    for (int i = 0; i < ArrivedCount && i < ScriptCount; ++i)
        if (Arrived[i] >= Script[i].atNs)
            ms[n++] = (double)(Arrived[i] - Script[i].atNs) / 1e6;
    qsort(ms, (size_t)n, sizeof(double), CompareDoubles);
    printf("route      notes through %d/%d | send to route output median %.3f ms, p99 %.3f ms, max %.3f ms\n",
           ArrivedCount, ScriptCount, n ? ms[n / 2] : -1, n ? ms[(int)(n * 0.99)] : -1, n ? ms[n - 1] : -1);
}

// The program's key of an ALSA port (MurmurHash64A of its endpoint id), so
// that run.sh can write a port list and a route that name the bench's ports.
static uint64_t HashString(const char* text)
{
    const uint64_t m = 0xc6a4a7935bd1e995ull;
    size_t length = strlen(text);
    uint64_t h = 0xc70f6907ull ^ ((uint64_t)length * m);
    const unsigned char* bytes = (const unsigned char*)text;
    for (size_t i = 0; i + 8 <= length; i += 8) {
        uint64_t k = 0;
        for (int b = 7; b >= 0; --b)
            k = (k << 8) | bytes[i + (size_t)b];
        k *= m;
        k ^= k >> 47;
        k *= m;
        h ^= k;
        h *= m;
    }
    size_t rest = length % 8;
    if (rest) {
        uint64_t k = 0;
        for (size_t b = rest; b-- > 0;)
            k = (k << 8) | bytes[length - rest + b];
        h ^= k;
        h *= m;
    }
    h ^= h >> 47;
    h *= m;
    h ^= h >> 47;
    return h;
}

// Recording and reading at FIFO 80, above both players, so that neither
// falls behind; at normal priority where that is refused.
static void StartAboveThePlayers(pthread_t* thread, void* (*run)(void*), void* arg)
{
    pthread_attr_t attr;
    struct sched_param param = {.sched_priority = 80};
    pthread_attr_init(&attr);
    pthread_attr_setinheritsched(&attr, PTHREAD_EXPLICIT_SCHED);
    pthread_attr_setschedpolicy(&attr, SCHED_FIFO);
    pthread_attr_setschedparam(&attr, &param);
    if (pthread_create(thread, &attr, run, arg) != 0)
        pthread_create(thread, NULL, run, arg);
}

int main(int argc, char** argv)
{
    if (argc == 4 && strcmp(argv[1], "--port-key") == 0) {
        int direction = strcmp(argv[3], "source") == 0 ? 1 : 2;
        char id[128];
        int client = 0, port = 0;
        sscanf(argv[2], "%d:%d", &client, &port);
        snprintf(id, sizeof id, "alsa:%s:%d:%d:0:%d", argv[3], client, port, direction);
        printf("%llu\n", (unsigned long long)HashString(id));
        return 0;
    }
    if (argc < 3) {
        fprintf(stderr, "usage: %s SECONDS_OF_CHORDS NAME=CLIENT:PORT=CAPTURE_PCM...\n", argv[0]);
        return 2;
    }
    struct Player players[MAX_PLAYERS] = {0};
    int count = 0;
    for (int i = 2; i < argc && count < MAX_PLAYERS; ++i) {
        struct Player* p = &players[count++];
        char* nameAndPort = strdup(argv[i]);
        p->name = strtok(nameAndPort, "=");
        char* address = strtok(NULL, "=");
        p->pcmName = strtok(NULL, "");
        if (!p->name || !address || !p->pcmName || sscanf(address, "%d:%d", &p->client, &p->port) != 2) {
            fprintf(stderr, "bad player %s\n", argv[i]);
            return 2;
        }
    }
    snd_seq_t* seq;
    if (snd_seq_open(&seq, "default", SND_SEQ_OPEN_OUTPUT, 0) < 0)
        return 1;
    snd_seq_set_client_name(seq, "piano-live");
    int port = snd_seq_create_simple_port(seq, "out", SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ,
                                          SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
    for (int i = 0; i < count; ++i) {
        if (OpenCapture(&players[i]) < 0) {
            fprintf(stderr, "cannot record %s from %s\n", players[i].name, players[i].pcmName);
            return 1;
        }
    }
    snd_rawmidi_t* routeOut = NULL;
    pthread_t routeReader;
    const char* midiIn = getenv("PIANO_LIVE_MIDI_IN");
    if (midiIn && *midiIn && snd_rawmidi_open(&routeOut, NULL, midiIn, SND_RAWMIDI_NONBLOCK) < 0) {
        fprintf(stderr, "cannot read the route's output at %s\n", midiIn);
        return 1;
    }
    WaitForPlayers();
    for (int i = 0; i < count; ++i) {
        int connected = 0; // players that listen on the same port get each note once
        for (int j = 0; j < i; ++j)
            connected |= players[j].client == players[i].client && players[j].port == players[i].port;
        if (!connected && snd_seq_connect_to(seq, port, players[i].client, players[i].port) < 0) {
            fprintf(stderr, "cannot reach %s at %d:%d\n", players[i].name, players[i].client, players[i].port);
            return 1;
        }
        StartAboveThePlayers(&players[i].thread, Record, &players[i]);
    }
    if (routeOut)
        StartAboveThePlayers(&routeReader, ReadRoute, routeOut);
    const double lengthMs = BuildScript(argc > 1 ? atof(argv[1]) : 60);
    struct sched_param param = {.sched_priority = 85}; // the sends keep their times too
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
    const uint64_t origin = NowNs() + 1000000000ull;
    for (int i = 0; i < ScriptCount; ++i) {
        struct Note* n = &Script[i];
        SleepUntil(origin + n->atNs);
        snd_seq_event_t ev;
        snd_seq_ev_clear(&ev);
        snd_seq_ev_set_source(&ev, port);
        snd_seq_ev_set_subs(&ev);
        snd_seq_ev_set_direct(&ev);
        if (n->on)
            snd_seq_ev_set_noteon(&ev, 0, n->key, n->velocity);
        else
            snd_seq_ev_set_noteoff(&ev, 0, n->key, 0);
        n->atNs = NowNs();
        snd_seq_event_output_direct(seq, &ev);
    }
    SleepUntil(origin + (uint64_t)(lengthMs * 1e6));
    Recording = 0;
    for (int i = 0; i < count; ++i) {
        pthread_join(players[i].thread, NULL);
        Report(&players[i]);
    }
    if (routeOut) {
        pthread_join(routeReader, NULL);
        ReportRoute();
    }
    return 0;
}
