#!/usr/bin/env bash
# A flood of notes through one route of the real program, inside the
# sequencer VM (window shown under Xvfb): the sender sends as fast as the
# program takes them for 30 s. With a receiver that never reads ("stuck")
# the program is sent SIGTERM 10 s in; with one that reads everything
# ("keeping") the flood runs its 30 s. Prints how long the quit took, how
# many log lines say a send failed and whether log entries were dropped.
#
#   bench/send_flood/run.sh TARNWICK_EXECUTABLE [stuck|keeping] [shown|minimized]   (starts the VM itself)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
exe="$(realpath "$1")"
mode="${2:-stuck}"
window="${3:-shown}"

if [ -z "${RUN_IN_ALSA_VM:-}" ]; then
    gcc -O2 -Wall -o "$here/flood" "$here/flood.c" -lasound
    gcc -O2 -Wall -o "$here/../piano_live/piano_live" "$here/../piano_live/piano_live.c" -lasound -lpthread -lm
    cd "$here"
    exec /work/shared/tools/alsa-vm/run-in-alsa-vm --timeout 900 -- "$here/run.sh" "$exe" "$mode" "$window"
fi

work="$(mktemp -d)"
trap 'kill -KILL $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT
. "$here/../vm_desktop.sh"
use_fresh_data_folder "$work"

if [ "$mode" = stuck ]; then "$here/flood" receive Receiver > "$work/receiver.txt" &
else chrt -f 20 "$here/flood" read Receiver > "$work/receiver.txt" & fi # above our MIDI threads: it keeps up
"$here/flood" send Keys 30 "$work/go" > "$work/sender.txt" &
sender=$!
for _ in $(seq 1 100); do [ -s "$work/receiver.txt" ] && [ -s "$work/sender.txt" ] && break; sleep 0.1; done
receiver_client="$(head -n 1 "$work/receiver.txt")"
sender_client="$(head -n 1 "$work/sender.txt")"
in_key="$("$here/../piano_live/piano_live" --port-key "$sender_client:0" source)"
out_key="$("$here/../piano_live/piano_live" --port-key "$receiver_client:0" destination)"
printf '{"settings": {"checkForUpdatesOnStartup": false, "hideWelcomeOnStartup": true, "startupRoutePreset": "Bench"}}' \
    > "$data/settings.json"
write_one_route "$in_key" "$sender_client:0" Keys Keys "$out_key" "$receiver_client:0" Receiver Receiver Flood

start_vm_desktop "$work"
export SDL_AUDIODRIVER=dummy

"$exe" > "$work/stdout.txt" 2> "$work/stderr.txt" &
program=$!
for _ in $(seq 1 1200); do
    grep -q "Connected MIDI input Keys" "$log" 2>/dev/null && break
    sleep 0.1
done
[ "$window" = minimized ] && minimize_program_window
sleep 3
before=$(wc -l < "$log")
touch "$work/go"
start=$(now_ms)
if [ "$mode" = stuck ]; then
    while [ $(($(now_ms) - start)) -lt 10000 ]; do sleep 0.05; done
else
    wait "$sender"
fi
term=$(now_ms)
kill -TERM "$program"
quit="still running after 300 s"
for _ in $(seq 1 6000); do
    kill -0 "$program" 2>/dev/null || { quit="$(($(now_ms) - term)) ms"; break; }
    sleep 0.05
done
kill -KILL "$program" 2>/dev/null || true
echo "mode $mode, window $window: SIGTERM $(((term - start) / 1000)) s into the flood; quit after $quit"
echo "log lines during the flood and quit: $(($(wc -l < "$log") - before)); application.log $(wc -c < "$log") bytes"
echo "lines saying a send failed: $(grep -ci 'could not send' "$log" || true)"
echo "drop warnings: $(grep -c 'log entries were dropped' "$log" || true)"
echo "log lines about sends:"
grep -i 'send' "$log" | sed 's/^/  /' | head -n 6
echo "log since the flood began (first 8 and last 6 lines):"
tail -n +$((before + 1)) "$log" | head -n 8 | sed 's/^/  /'
echo "  ..."
tail -n 6 "$log" | sed 's/^/  /'
