#!/usr/bin/env bash
# How soon the program writes a change by itself, without a quit: the
# visualizer shown (editor.json) and the tempo locked (settings.json), from
# the moment the window shows it to the moment the file holds it, ROUNDS
# times each (default 5) in the sequencer VM, by the smoke test's sigkill
# cases. The program looks every 0.5 s and writes 2 s after the last change,
# so about 2-2.5 s is what an unloaded machine gives; the host's load is
# printed beside the figures.
#
#   ROUNDS=5 bench/state_save_latency.sh [BUILD_FOLDER]   (starts the VM itself)
set -euo pipefail
self="$(readlink -f "$0")"
cd "$(dirname "$self")/.."
vm_args=(--cpus "${VM_CPUS:-2}")
. bench/window_display.sh
pass_set_variables_to_vm ROUNDS
run_in_sequencer_vm_if_needed "$self" "$@"

build="$(realpath "${1:-build}")"
rounds="${ROUNDS:-5}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
for ((r = 1; r <= rounds; ++r)); do
    TARNWICK_SESSION_END_CASES="sigkill-editor sigkill-settings" tests/smoke/session_end.sh \
        "$build/tarnwick" "$build/tests/session_end_peer" "$work/round-$r" | tee -a "$work/lines.txt" |
        grep -E 'held the change|FAILED' || true
done
echo "load in the VM at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
for tag in sigkill-editor sigkill-settings; do
    grep "^$tag: .* held the change [0-9]* ms" "$work/lines.txt" |
        sed -E 's/.* held the change ([0-9]+) ms.*/\1/' | sort -n |
        awk -v tag="$tag" '{ v[NR] = $1 } END {
            if (NR == 0) { print tag ": no figures"; exit }
            printf "%s: written %d-%d ms after the window showed it, median %d (%d rounds)\n",
                tag, v[1], v[NR], v[int((NR + 1) / 2)], NR }'
done
