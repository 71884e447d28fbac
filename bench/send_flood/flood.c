// The two sequencer clients of bench/send_flood/run.sh.
//
//   flood receive NAME           a port that never reads what it is sent
//   flood read NAME              a port that reads everything at once; at
//                                SIGTERM prints how many notes it got and
//                                how many still sound
//   flood send NAME SECONDS GO [RATE]
//                                waits for the file GO, then sends note-ons
//                                and note-offs for SECONDS, as fast as they
//                                are taken or RATE a second (then holds one
//                                key down at the end and stays); prints how
//                                many it sent
// Each prints its client number on its first line.
#include <alsa/asoundlib.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static double Now(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

static volatile sig_atomic_t Stop = 0;

static void OnTerm(int signal)
{
    (void)signal;
    Stop = 1;
}

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    const int sending = strcmp(argv[1], "send") == 0;
    const int reading = strcmp(argv[1], "read") == 0;
    snd_seq_t* seq = NULL;
    if (snd_seq_open(&seq, "default", SND_SEQ_OPEN_DUPLEX, 0) < 0)
        return 1;
    snd_seq_set_client_name(seq, argv[2]);
    const int port = snd_seq_create_simple_port(
        seq, argv[2], sending ? SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ
                              : SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE,
        SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
    printf("%d\n", snd_seq_client_id(seq));
    fflush(stdout);
    if (reading) {
        // The kernel's largest input pool: a reader held up a moment by the
        // emulator loses nothing.
        snd_seq_set_client_pool_input(seq, 2000);
        struct sigaction action;
        memset(&action, 0, sizeof action);
        action.sa_handler = OnTerm; // no SA_RESTART: the read returns
        sigaction(SIGTERM, &action, NULL);
        long got = 0, lost = 0;
        int sounding[128] = {0}; // by the last event of each key
        snd_seq_event_t* in = NULL;
        while (!Stop) {
            const int result = snd_seq_event_input(seq, &in);
            if (result == -ENOSPC)
                ++lost; // our own input overflowed
            else if (result >= 0 && in &&
                     (in->type == SND_SEQ_EVENT_NOTEON || in->type == SND_SEQ_EVENT_NOTEOFF)) {
                ++got;
                sounding[in->data.note.note & 127] = in->type == SND_SEQ_EVENT_NOTEON && in->data.note.velocity > 0;
            }
        }
        int held = 0;
        for (int key = 0; key < 128; ++key)
            held += sounding[key];
        printf("got %ld notes (%ld overflows of our own input), %d still sounding at the end\n", got, lost, held);
        return 0;
    }
    if (!sending) {
        for (;;)
            pause(); // its pool fills and stays full
    }
    if (argc < 5)
        return 2;
    const double seconds = atof(argv[3]);
    const double rate = argc > 5 ? atof(argv[5]) : 0;
    while (access(argv[4], F_OK) != 0)
        usleep(10000);
    long sent = 0, refused = 0;
    const double start = Now();
    const double end = start + seconds;
    snd_seq_event_t ev;
    while (Now() < end) {
        if (rate > 0) {
            // The next event's time on a fixed grid: a late wake-up sends
            // the ones missed at once, so the rate holds on average.
            const double due = start + sent / rate;
            const double wait = due - Now();
            if (wait > 0)
                usleep((useconds_t)(wait * 1e6));
        }
        snd_seq_ev_clear(&ev);
        if (sent % 2 == 0)
            snd_seq_ev_set_noteon(&ev, 0, 60, 100);
        else
            snd_seq_ev_set_noteoff(&ev, 0, 60, 0);
        snd_seq_ev_set_source(&ev, port);
        snd_seq_ev_set_subs(&ev);
        snd_seq_ev_set_direct(&ev);
        if (snd_seq_event_output_direct(seq, &ev) < 0) {
            ++refused; // the program's pool is full: go on, as a keyboard would
            continue;
        }
        ++sent;
    }
    if (rate > 0) {
        // A key held when the flood ends: the program's quit must end it.
        snd_seq_ev_clear(&ev);
        snd_seq_ev_set_noteon(&ev, 0, 64, 100);
        snd_seq_ev_set_source(&ev, port);
        snd_seq_ev_set_subs(&ev);
        snd_seq_ev_set_direct(&ev);
        if (snd_seq_event_output_direct(seq, &ev) >= 0)
            ++sent;
    }
    printf("sent %ld notes in %.0f s (%ld refused)%s\n", sent, seconds, refused, rate > 0 ? ", the last one held" : "");
    fflush(stdout);
    if (rate > 0)
        for (;;)
            pause(); // still there when the program quits
    return 0;
}
