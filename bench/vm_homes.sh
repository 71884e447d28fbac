#!/usr/bin/env bash
# The homes as a musician changes them and puts them back, in the sequencer
# VM on a desktop with icewm, on a screen of SIZE (default 1366x768), from a
# first start with the default layout (Routing, MIDI Ports, the keyboard):
#  1. the edge between Routing and MIDI Ports dragged EDGE_BY px to the left
#     (default 200), which widens MIDI Ports in its home;
#  2. the keyboard dragged out by its title bar, up over Routing, and let go;
#  3. dragged again by its title bar onto the bottom home's drop target (in
#     the middle of the bottom home), held there (the home is marked), and
#     let go: it is back in its home;
#  4. the program quit with Ctrl+Q and started again: the same layout.
# Where the windows are is read from ui.ini, which keeps every window's place.
# Meant for a size where the three windows are tiles. Screenshots: build/screenshots/vm-homes-<size>-*.png; the
# window's place in ui.ini after each step is printed. Not part of CI.
#
#   SIZE=1366x768 bench/vm_homes.sh [TARNWICK_EXECUTABLE]   (starts the VM itself)
set -euo pipefail
self="$(readlink -f "$0")"
cd "$(dirname "$self")/.."
vm_args=(--cpus "${VM_CPUS:-2}" --module 'snd-virmidi midi_devs=1')
. bench/window_display.sh
pass_set_variables_to_vm SIZE EDGE_BY
run_in_sequencer_vm_if_needed "$self" "$@"

. bench/vm_desktop.sh
exe="$(realpath "${1:-build/tarnwick}")"
size="${SIZE:-1366x768}"
edge_by="${EDGE_BY:-200}"
start_bench_desktop homes "$size"
sleep 4 # icewm's task bar, which the work area leaves out
printf '{"settings": {"checkForUpdatesOnStartup": false, "hideWelcomeOnStartup": true}}' > "$data/settings.json"

started first
shot default 4
sleep 4 # ui.ini is saved a few seconds after the windows open
# 1.-3. The homes moved and put back.
move_homes_and_back "$edge_by" || { quit_program; exit 1; }

# 4. Quit and start again.
quit_program || echo "  the program did not end after Ctrl+Q"
echo "  ui.ini after the quit: $(ini_places)"
started second
shot restarted 4
echo "  pixels that differ from before the quit: $(differing "$back" "$last_shot")"
quit_program || echo "  the program did not end after Ctrl+Q"
grep -h "WARNING\|ERROR" "$log" || echo "no warnings or errors in the log"
