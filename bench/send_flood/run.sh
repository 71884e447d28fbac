#!/usr/bin/env bash
# A flood of notes through one route of the real program, inside the
# sequencer VM (window shown under Xvfb) for 30 s. "stuck": the sender sends
# as fast as the program takes them into a receiver that never reads, and the
# program is sent SIGTERM 10 s in. "keeping": as fast as the program takes
# them, into a receiver that reads everything. "steady": FLOOD_RATE events a
# second (default 3000) into a receiver that reads everything, then one key
# held down and SIGTERM; the receiver says how many notes it got and whether
# any still sounds. Prints how long the quit took, how many log lines say a
# send failed, whether log entries were dropped and which files the quit
# wrote.
#
#   [VM_CPUS=1] [FLOOD_RATE=N] [KEEP=FOLDER] \
#   bench/send_flood/run.sh TARNWICK_EXECUTABLE [stuck|keeping|steady] [shown|minimized]   (starts the VM itself)
#
# KEEP: a folder that gets the program's application.log, stdout and stderr,
# what the sender and receiver said, and the CPU time of each of the
# program's threads and of every process, sampled every second (threads.py
# beside this script reads it).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
exe="$(realpath "$1")"
mode="${2:-stuck}"
window="${3:-shown}"
rate="${FLOOD_RATE:-3000}"

if [ -z "${RUN_IN_ALSA_VM:-}" ]; then
    # Built only when changed: another round may be running them.
    [ "$here/flood" -nt "$here/flood.c" ] || gcc -O2 -Wall -o "$here/flood" "$here/flood.c" -lasound
    [ "$here/../piano_live/piano_live" -nt "$here/../piano_live/piano_live.c" ] ||
        gcc -O2 -Wall -o "$here/../piano_live/piano_live" "$here/../piano_live/piano_live.c" -lasound -lpthread -lm
    keep=()
    if [ -n "${KEEP:-}" ]; then
        mkdir -p "$KEEP"
        KEEP="$(realpath "$KEEP")"
        keep=(--rw "$KEEP" --env "KEEP=$KEEP")
    fi
    cd "$here"
    exec /work/shared/tools/alsa-vm/run-in-alsa-vm --timeout 900 --cpus "${VM_CPUS:-2}" --env "FLOOD_RATE=$rate" \
        "${keep[@]}" -- "$here/run.sh" "$exe" "$mode" "$window"
fi

work="$(mktemp -d)"
out="${KEEP:-$work}" # what is kept is written there as it comes
trap 'kill -KILL $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT
. "$here/../vm_desktop.sh"
use_fresh_data_folder "$work"

if [ "$mode" = stuck ]; then "$here/flood" receive Receiver > "$work/receiver.txt" &
else chrt -f 20 "$here/flood" read Receiver > "$work/receiver.txt" & fi # above our MIDI threads: it keeps up
receiver=$!
if [ "$mode" = steady ]; then "$here/flood" send Keys 30 "$work/go" "$rate" > "$work/sender.txt" &
else "$here/flood" send Keys 30 "$work/go" > "$work/sender.txt" & fi
sender=$!
for _ in $(seq 1 100); do [ -s "$work/receiver.txt" ] && [ -s "$work/sender.txt" ] && break; sleep 0.1; done
receiver_client="$(head -n 1 "$work/receiver.txt")"
sender_client="$(head -n 1 "$work/sender.txt")"
in_key="$("$here/../piano_live/piano_live" --port-key "$sender_client:0" source)"
out_key="$("$here/../piano_live/piano_live" --port-key "$receiver_client:0" destination)"
printf '{"settings": {"checkForUpdatesOnStartup": false, "hideWelcomeOnStartup": true, "startupRoutePreset": "Bench"}}' \
    > "$data/settings.json"
write_one_route "$in_key" "$sender_client:0" Keys Keys "$out_key" "$receiver_client:0" Receiver Receiver Flood

echo "$(now_ms) starting" > "$out/progress.txt"
start_vm_desktop "$work"
export SDL_AUDIODRIVER=dummy

"$exe" > "$out/stdout.txt" 2> "$out/stderr.txt" &
program=$!
# Every second, from above the program's real-time threads (so that a busy
# program cannot hold it up) and with the shell's own reads only (so that it
# costs little): the system's CPU counters, where the program's main thread
# waits, and the /proc stat line (state, CPU time) of each of the program's
# threads and of every process.
sample_threads() {
    local line stat
    while kill -0 "$program" 2>/dev/null; do
        read -r line < /proc/stat
        echo "at ${EPOCHREALTIME/./} $line" # microseconds
        line=""
        read -r line < /proc/"$program"/wchan || true # no newline at its end
        echo "main waits in $line"
        for stat in /proc/"$program"/task/*/stat; do
            read -r line < "$stat" && echo "$line"
        done 2>/dev/null
        echo "processes"
        for stat in /proc/[0-9]*/stat; do
            read -r line < "$stat" && echo "$line"
        done 2>/dev/null
        sleep 1
    done
}
sample_threads > "$out/threads.txt" 2>/dev/null &
chrt -f -p 90 $! >/dev/null 2>&1 || true
for _ in $(seq 1 1200); do
    grep -q "Connected MIDI input Keys" "$log" 2>/dev/null && break
    sleep 0.1
done
echo "$(now_ms) the program reads from the sender" >> "$out/progress.txt"
[ "$window" = minimized ] && minimize_program_window
# The first frames (the software renderer compiling its shaders) take many
# seconds here: the flood begins once the program has settled, using less
# than a fifth of a processor over two seconds.
cpu_ticks() { awk '{print $14 + $15}' /proc/"$program"/stat; }
for _ in $(seq 1 60); do
    ticks=$(cpu_ticks)
    sleep 2
    [ $(($(cpu_ticks) - ticks)) -lt 40 ] && break
done
echo "$(now_ms) the program has settled" >> "$out/progress.txt"
# From here this script runs above the program's real-time threads, so that
# its clock readings are not held up by them, and it waits without polling
# (each process it started would take the emulated processor from the
# program): its clock is the shell's own.
chrt -f -p 90 $$ >/dev/null 2>&1 || true
before=$(wc -l < "$log")
touch "$work/go"
start=${EPOCHREALTIME/./}
if [ "$mode" = stuck ]; then sleep 10
elif [ "$mode" = keeping ]; then wait "$sender" || true
else
    sleep 30
    until mapfile -t said < "$work/sender.txt" && [ "${#said[@]}" -ge 2 ]; do sleep 0.2; done
fi
term=${EPOCHREALTIME/./}
kill -TERM "$program"
: > "$work/term" # what the quit writes is newer
echo "$((term / 1000)) SIGTERM sent" >> "$out/progress.txt"
(sleep 300; kill -KILL "$program") 2>/dev/null &
limit=$!
wait "$program" || true
gone=${EPOCHREALTIME/./}
kill "$limit" 2>/dev/null || true
quit="$(((gone - term) / 1000)) ms"
[ $((gone - term)) -ge 300000000 ] && quit="still running after 300 s"
kill -TERM "$receiver" 2>/dev/null || true
wait "$receiver" 2>/dev/null || true
echo "signal sent at $((term / 1000)) ms; program gone by $((gone / 1000)) ms" > "$out/timing.txt"
[ -n "${KEEP:-}" ] && cp "$log" "$work"/*.txt "$KEEP/" 2>/dev/null || true
[ "$mode" = steady ] && echo "sender: $(tail -n 1 "$work/sender.txt"); receiver: $(tail -n 1 "$work/receiver.txt")"
echo "mode $mode, window $window: SIGTERM $(((term - start) / 1000000)) s into the flood; quit after $quit"
echo "log lines during the flood and quit: $(($(wc -l < "$log") - before)); application.log $(wc -c < "$log") bytes"
echo "lines saying a send failed: $(grep -ci 'could not send' "$log" || true)"
echo "drop warnings: $(grep -c 'log entries were dropped' "$log" || true)"
written=""
for file in "$data"/*.json "$data"/*.ini; do
    [ "$file" -nt "$work/term" ] || continue
    if [ "${file%.json}" = "$file" ] || jq empty "$file" 2>/dev/null; then written="$written ${file##*/}"
    else written="$written ${file##*/}(not valid JSON)"; fi
done
echo "files written at the quit:${written:- none}"
echo "log lines about sends:"
{ grep -i 'send' "$log" || true; } | sed 's/^/  /' | head -n 6 || true
echo "log since the flood began (first 8 and last 6 lines):"
tail -n +$((before + 1)) "$log" | head -n 8 | sed 's/^/  /' || true
echo "  ..."
tail -n 6 "$log" | sed 's/^/  /'
