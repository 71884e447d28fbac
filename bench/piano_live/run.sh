#!/usr/bin/env bash
# The built-in piano against FluidSynth, live, in the ALSA VM: both play the
# shipped bank from the same note script at the same time (one route from
# Midi Through to a virtual MIDI port feeds the piano; FluidSynth listens on
# Midi Through too), each into its own snd-aloop substream, recorded on the
# clock the notes are sent on. Prints one line of figures per player.
#
#   bench/piano_live/run.sh TARNWICK_EXECUTABLE [SECONDS_OF_CHORDS] [BUFFER_FRAMES]
#
# BUFFER_FRAMES (default 512) is the piano's buffer setting; FluidSynth gets
# the same total buffer in 64-frame periods. Not part of CI: a run takes
# minutes under the emulator.
#
# PIANO_LIVE_WINDOW=minimized minimizes the program's window (icewm) before
# the notes; PIANO_LIVE_AUDIO_PRIORITY=N moves the piano's audio thread to
# SCHED_FIFO N once it runs. Either way the figures end with how long a
# routed note took to the virtual MIDI card, and what the program's log said
# of its dropouts while the notes played.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
exe="$(realpath "$1")"
seconds="${2:-60}"
buffer="${3:-512}"

if [ -z "${RUN_IN_ALSA_VM:-}" ]; then
    command -v fluidsynth >/dev/null || apt-get install -y -q fluidsynth >/dev/null
    gcc -O2 -Wall -o "$here/piano_live" "$here/piano_live.c" -lasound -lpthread -lm
    cd "$here"
    exec /work/shared/tools/alsa-vm/run-in-alsa-vm --timeout 1500 --cpus "${VM_CPUS:-2}" --module snd-aloop \
        --module 'snd-virmidi midi_devs=1' --env PIANO_LIVE_FIFO --env PIANO_LIVE_WINDOW \
        --env PIANO_LIVE_AUDIO_PRIORITY -- "$here/run.sh" "$exe" "$seconds" "$buffer"
fi

work="$(mktemp -d)"
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT
. "$here/../vm_desktop.sh"
use_fresh_data_folder "$work"

# The virtual MIDI port the route sends to; Midi Through is 14:0.
virmidi="$(awk '/^Client +[0-9]+ : "Virtual Raw MIDI/ {print $2; exit}' /proc/asound/seq/clients)"
in_key="$("$here/piano_live" --port-key 14:0 source)"
out_key="$("$here/piano_live" --port-key "$virmidi:0" destination)"
printf '{"settings": {"checkForUpdatesOnStartup": false, "hideWelcomeOnStartup": true, "audioBufferSize": %s, "startupRoutePreset": "Bench"}}' \
    "$buffer" > "$data/settings.json"
printf '{"onscreenKeyboardPlaybackUniqueId": 0, "onscreenKeyboardVisualizationRouteUniqueId": 18446744073709551615}' \
    > "$data/editor.json"
write_one_route "$in_key" 14:0 "Midi Through Port-0" "Midi Through" "$out_key" "$virmidi:0" VirMIDI "Virtual Raw MIDI" Piano

# A virtual display, as a player's desktop would have; the window is shown
# unless asked otherwise.
start_vm_desktop "$work"

cd "$work"
virmidi_card="$(awk '/\[VirMIDI/ {print $1; exit}' /proc/asound/cards)"
PIANO_LIVE_MIDI_IN="hw:$virmidi_card,0" \
    "$here/piano_live" "$seconds" "tarnwick=14:0=hw:Loopback,1,0" "fluidsynth=14:0=hw:Loopback,1,1" \
    > "$work/figures.txt" &
recorder=$!
sleep 1
fluidsynth -a alsa -R 0 -C 0 -s -i -m alsa_seq -r 44100 -z 64 -c $((2 * buffer / 64)) \
    -o audio.alsa.device=plughw:Loopback,0,1 -o shell.port=9800 "$root/resources/piano.sf2" \
    > "$work/fluidsynth.log" 2>&1 &
SDL_AUDIODRIVER=alsa AUDIODEV=plughw:Loopback,0,0 "$exe" > "$work/tarnwick.log" 2>&1 &

# Both players playing (each seen running or in an underrun: under load one
# or the other is in an underrun much of the time) and listening on Midi Through.
played0="" played1=""
for _ in $(seq 1 1200); do
    grep -qs -e RUNNING -e XRUN /proc/asound/card0/pcm0p/sub0/status && played0=1
    grep -qs -e RUNNING -e XRUN /proc/asound/card0/pcm0p/sub1/status && played1=1
    if [ -n "$played0" ] && [ -n "$played1" ] && grep -q 'FLUID' /proc/asound/seq/clients &&
        grep -q 'Tarnwick' /proc/asound/seq/clients; then
        break
    fi
    sleep 0.5
done
running_at=$SECONDS
fluid="$(awk '/^Client +[0-9]+ : "FLUID/ {print $2; exit}' /proc/asound/seq/clients)"
aconnect 14:0 "$fluid:0"
sleep 5 # the routes are published and the ports connected

# PIANO_LIVE_FIFO=1: the piano's audio thread at FIFO 60 as FluidSynth's,
# and the program's MIDI threads at FIFO 50, as the real-time requests of
# the program are to set them where the system allows.
if [ -n "${PIANO_LIVE_FIFO:-}" ]; then
    pid="$(pgrep -x tarnwick | head -n 1)"
    ps -Lo tid,comm -p "$pid" | while read -r tid comm; do
        case "$comm" in
        "Tarnwick Playba") chrt -f -p 60 "$tid" ;;
        Tarnwick* | tarnwick) [ "$tid" != "$pid" ] && chrt -f -p 50 "$tid" ;;
        esac
    done
fi
if [ -n "${PIANO_LIVE_AUDIO_PRIORITY:-}" ]; then
    pid="$(pgrep -x tarnwick | head -n 1)"
    ps -Lo tid,comm -p "$pid" | awk '/Tarnwick Playba/ {print $1}' | while read -r tid; do
        chrt -f -p "$PIANO_LIVE_AUDIO_PRIORITY" "$tid"
    done
fi
[ "${PIANO_LIVE_WINDOW:-shown}" = minimized ] && minimize_program_window
echo "window ${PIANO_LIVE_WINDOW:-shown}"
echo "devices (period/buffer frames):"
for sub in 0 1; do
    echo "  substream $sub: $(grep -h -e period_size -e buffer_size -e rate /proc/asound/card0/pcm0p/sub$sub/hw_params | tr '\n' ' ')"
done
echo "audio threads (class, rt priority):"
ps -eLo pid,tid,cls,rtprio,ni,comm | grep -i -e 'playba\|audio\|fluid\|tarnwick' | sed 's/^/  /'

# Dropouts while the program starts are told within 10 s (or 2 s after the
# last): wait until a startup episode is told, so that what the log tells
# from here on is of the notes (at most a minute).
for _ in $(seq 1 60); do
    last="$(grep 'sound broke off' "$log" 2>/dev/null | tail -n 1 | cut -c 1-19 || true)"
    { [ -z "$last" ] || [ $(($(date +%s) - $(date -d "$last UTC" +%s))) -ge 12 ]; } &&
        [ $((SECONDS - running_at)) -ge 12 ] && break
    sleep 1
done
logged_before="$(wc -l < "$log" 2>/dev/null || echo 0)"
touch "$work/go"
wait "$recorder"
sleep 12 # dropouts are told 2 s after an episode, or every 10 s of one that goes on
cat "$work/figures.txt"
tail -n +"$((logged_before + 1))" "$log" | awk '
    /sound broke off/ { times += $9; for (i = 10; i < NF; ++i) if ($(i + 1) == "ms" && $(i + 2) == "of") ms += $i }
    END { printf "log        dropouts told %d, %d ms of silence in all\n", times, ms }'
grep -h -i -e warning -e error "$work/tarnwick.log" | head -5 || true
