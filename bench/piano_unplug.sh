#!/usr/bin/env bash
# The piano's sound card pulled out and put back while the real program plays
# a held note, inside the sequencer VM: the snd-aloop card is unbound from its
# driver and bound again through sysfs. Prints when the program noticed, the
# audio thread's class and priority before and after, and the peaks heard on
# the loopback's capture side: the note held through the outage must stay
# silent, a note played after the return must sound.
#
#   [VM_CPUS=1] bench/piano_unplug.sh TARNWICK_EXECUTABLE [shown|minimized]   (starts the VM itself)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
exe="$(realpath "$1")"
mode="${2:-shown}"

if [ -z "${RUN_IN_ALSA_VM:-}" ]; then
    gcc -O2 -Wall -o "$here/piano_live/piano_live" "$here/piano_live/piano_live.c" -lasound -lpthread -lm
    cd "$here"
    exec /work/shared/tools/alsa-vm/run-in-alsa-vm --timeout 600 --cpus "${VM_CPUS:-2}" --module snd-aloop \
        --module 'snd-virmidi midi_devs=1' -- "$here/piano_unplug.sh" "$exe" "$mode"
fi

work="$(mktemp -d)"
trap 'kill -KILL $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT
. "$here/vm_desktop.sh"
use_fresh_data_folder "$work"

# Notes written into the virtual MIDI card come in through its port and go
# out to Midi Through; the piano follows every route.
virmidi="$(awk '/^Client +[0-9]+ : "Virtual Raw MIDI/ {print $2; exit}' /proc/asound/seq/clients)"
rawmidi="$(ls /dev/snd/midiC*D0 | head -n 1)"
in_key="$("$here/piano_live/piano_live" --port-key "$virmidi:0" source)"
out_key="$("$here/piano_live/piano_live" --port-key 14:0 destination)"
printf '{"settings": {"checkForUpdatesOnStartup": false, "hideWelcomeOnStartup": true, "startupRoutePreset": "Bench"}}' \
    > "$data/settings.json"
printf '{"onscreenKeyboardPlaybackUniqueId": 0, "onscreenKeyboardVisualizationRouteUniqueId": 18446744073709551615}' \
    > "$data/editor.json"
write_one_route "$in_key" "$virmidi:0" VirMIDI "Virtual Raw MIDI" "$out_key" 14:0 "Midi Through Port-0" "Midi Through" Piano

start_vm_desktop "$work"

# Waits up to 60 s for a line of the log; prints the milliseconds since $2.
wait_for_line() {
    for _ in $(seq 1 3000); do
        grep -q "$1" "$log" 2>/dev/null && { echo $(($(now_ms) - $2)); return 0; }
        sleep 0.02
    done
    echo "never"
}
threads() { ps -eLo cls,rtprio,ni,comm | awk '/Tarnwick Playba/ {print "cls " $1 ", rtprio " $2 ", nice " $3 ", " $4 " " $5}'; }
# The loudest sample heard on the loopback's capture side for 1.5 s.
peak() {
    arecord -q -D plughw:Loopback,1,0 -f S16_LE -c 2 -r 44100 -d 2 "$work/heard.wav" 2>/dev/null || true
    python3 -c 'import sys,array; a=array.array("h"); a.frombytes(open(sys.argv[1],"rb").read()[44:]); print(max((abs(x) for x in a), default=0))' "$work/heard.wav"
}
note() { printf "$1" > "$rawmidi"; }

SDL_AUDIODRIVER=alsa AUDIODEV=plughw:Loopback,0,0 "$exe" > "$work/stdout.txt" 2> "$work/stderr.txt" &
program=$!
for _ in $(seq 1 1200); do
    grep -qs RUNNING /proc/asound/Loopback/pcm0p/sub0/status && grep -q Tarnwick /proc/asound/seq/clients && break
    sleep 0.1
done
[ "$mode" = minimized ] && minimize_program_window
sleep 5 # routes published, ports connected
echo "window $mode"
echo "audio thread at the start: $(threads)"
note '\x90\x3c\x64'
echo "peak with the note held: $(peak)"

start=$(now_ms)
# The kernel's unbind returns once every user has closed the card.
(echo snd_aloop.0 > /sys/bus/platform/drivers/snd_aloop/unbind; now_ms > "$work/unbound") &
unbind=$!
echo "WARNING in application.log after: $(wait_for_line "audio device stopped" "$start") ms"
wait "$unbind"
echo "unbind returned (the program let go of the card) after: $(($(cat "$work/unbound") - start)) ms"
sleep 2
start=$(now_ms)
echo snd_aloop.0 > /sys/bus/platform/drivers/snd_aloop/bind
echo "INFO after the card came back: $(wait_for_line "audio device is back" "$start") ms"
sleep 2
echo "audio thread after the return: $(threads)"
echo "peak of the note held through the outage: $(peak)"
note '\x80\x3c\x00\x90\x3e\x64'
echo "peak of a note played after the return: $(peak)"
note '\x80\x3e\x00'

kill -TERM "$program"
for _ in $(seq 1 100); do kill -0 "$program" 2>/dev/null || break; sleep 0.1; done
echo "log:"
sed 's/^/  /' "$log"
