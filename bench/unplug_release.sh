#!/usr/bin/env bash
# The release-after-unplug figure against the real program, inside the
# sequencer VM: Xvfb with icewm, the program started on a fresh data folder
# that bench/alsa_unplug_release prepares (a route keys -> synth), its window
# shown or minimized, and that helper's rounds of a sender leaving with a key
# down. Prints the helper's lines.
#
#   run-in-alsa-vm -- bench/unplug_release.sh <tarnwick> <alsa_unplug_release> [shown|minimized] [rounds]
set -euo pipefail
exe="$(realpath "$1")"
helper="$(realpath "$2")"
mode="${3:-shown}"
rounds="${4:-5}"
. "$(dirname "$(realpath "$0")")/vm_desktop.sh"

. "$(dirname "$0")/../tests/smoke/program_home.sh"
home="$(mktemp -d)"
use_fresh_data_folder "$home"
start_virtual_display "$home/display"
icewm >/dev/null 2>&1 &
wm=$!
program=""
trap '[ -n "$program" ] && kill -KILL "$program" 2>/dev/null; kill "$wm" "$xvfb" 2>/dev/null; rm -rf "$home"' EXIT

"$helper" --rounds="$rounds" > "$home/helper.txt" 2>&1 &
measure=$!
until grep -q ready "$home/helper.txt" 2>/dev/null; do
    kill -0 "$measure" 2>/dev/null || { cat "$home/helper.txt"; exit 1; }
    sleep 0.1
done
"$exe" > "$home/stdout.txt" 2> "$home/stderr.txt" &
program=$!
[ "$mode" = minimized ] && minimize_program_window
wait "$measure" || true
echo "window $mode:"
grep -v ready "$home/helper.txt"
kill -0 "$program" 2>/dev/null || echo "the program ended early: $(tail -n 5 "$home/stderr.txt")"
kill -TERM "$program" 2>/dev/null || true
for _ in $(seq 1 600); do kill -0 "$program" 2>/dev/null || break; sleep 0.1; done
