#!/usr/bin/env bash
# A musician's first start in the sequencer VM, on a desktop with icewm, with
# six routes: where the program window opened on a screen of SIZE (default
# 1024x700) and whether its frame lies wholly in the work area; the default
# layout; every other window of the Windows menu opened with its shortcut
# (Ctrl+4..8, Ctrl+,);
# the program quit with Ctrl+Q and started again. Screenshots go to
# build/screenshots/vm-every-<size>-*.png, one per layout and one per tab
# clicked in it (TAB_X: the tabs' x positions in the window, read off the
# first screenshots; the strip lies at TAB_Y, default 57). Not part of CI.
#
#   SIZE=1366x768 bench/vm_every_window.sh [TARNWICK_EXECUTABLE]   (starts the VM itself)
set -euo pipefail
self="$(readlink -f "$0")"
cd "$(dirname "$self")/.."
vm_args=(--cpus "${VM_CPUS:-2}" --module 'snd-virmidi midi_devs=1')
. bench/window_display.sh
pass_set_variables_to_vm SIZE TAB_X TAB_Y
run_in_sequencer_vm_if_needed "$self" "$@"

. bench/vm_desktop.sh
exe="$(realpath "${1:-build/tarnwick}")"
size="${SIZE:-1024x700}"
start_bench_desktop every "$size"
printf '{"settings": {"checkForUpdatesOnStartup": false, "hideWelcomeOnStartup": true, "startupRoutePreset": "Six"}}' \
    > "$data/settings.json"
routes="" id=10
for name in "Strings Layer Left Hand" Bass Pads Lead Drums Choir; do
    id=$((id + 1))
    routes="$routes${routes:+, }{\"uniqueId\": $id, \"enabled\": true, \"name\": \"$name\"}"
done
printf '{"routes": [%s]}' "$routes" > "$data/presets/Six.routes.json"

tabs() {
    local x
    for x in ${TAB_X:-}; do
        click "$x" "${TAB_Y:-57}"
        shot "$1-tab-at-$x"
    done
}

started first
shot default 4
tabs default
for k in 4 5 6 7 8 comma; do
    keys "ctrl+$k"
    sleep 2
done
shot every-window 4
tabs every-window
quit_program || echo "the program did not end after Ctrl+Q"
started second
shot restarted 4
tabs restarted
quit_program || echo "the program did not end after Ctrl+Q"
grep -h "WARNING\|ERROR" "$log" || echo "no warnings or errors in the log"
