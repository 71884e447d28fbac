#!/usr/bin/env bash
# A new user's first start in the sequencer VM, on a desktop with icewm, on a
# screen of SIZE (default 1366x768), with a virtual MIDI port and aseqdump
# listening on Midi Through (14:0):
#  1. the welcome window, closed with Get started;
#  2. in MIDI Ports, as the default layout gives it (nothing resized), the
#     virtual port's input and Midi Through's output switched on with a click
#     on their switches, found with "Find a port";
#  3. a route added in Routing and its editor opened (picking the virtual
#     input, Midi Through and a Transpose modifier of +12 there is still to
#     be added to this walk-through);
#  4. note 60 sent into the virtual port with amidi: aseqdump shows what
#     arrives at Midi Through (note 72).
# Screenshots: build/screenshots/vm-newuser-<size>-*.png. Not part of CI.
#
#   SIZE=1366x768 bench/vm_new_user.sh [TARNWICK_EXECUTABLE]   (starts the VM itself)
set -euo pipefail
self="$(readlink -f "$0")"
cd "$(dirname "$self")/.."
vm_args=(--cpus "${VM_CPUS:-2}" --module 'snd-virmidi midi_devs=1')
. bench/window_display.sh
pass_set_variables_to_vm SIZE
run_in_sequencer_vm_if_needed "$self" "$@"

. bench/vm_desktop.sh
exe="$(realpath "${1:-build/tarnwick}")"
size="${SIZE:-1366x768}"
start_bench_desktop newuser "$size"
sleep 4 # icewm's task bar, which the work area leaves out
# A new user's settings, but no update check (the VM has no network).
printf '{"settings": {"checkForUpdatesOnStartup": false}}' > "$data/settings.json"

stdbuf -oL aseqdump -p 14:0 > "$work/aseqdump.txt" 2>&1 &
amidi -l
aconnect -l | sed -n '1,40p'

start_program first 600
wait_drawn
echo "first start on ${size}: $(describe_window_place "$window")"
at() { xdotool mousemove $((wx + $1)) $((wy + $2)); sleep 0.5; }
click() { at "$1" "$2"; xdotool click 1; }
type_text() { xdotool type --delay 150 "$1"; }
shot welcome 4
click 454 428 # Get started
shot started 4
# MIDI Ports' find field, as the default layout places it: the port's name
# typed there, its switch clicked ($3: the row, 0 the first).
find_port() {
    click 1020 180
    sleep 2
    click 1020 180
    sleep 2
    xdotool key ctrl+a BackSpace
    sleep 1
    xdotool type --delay 400 "$1"
    shot "ports-found-$2" 4
}
switch_on() {
    click 806 $((280 + 84 * $1))
    shot "$2" 4
}
find_port "Virtual" virtual
switch_on 0 virtual-input-switched-on
find_port "Through" midi-through
switch_on 1 midi-through-output-switched-on
click 201 105 # Routing's add button
shot route-added 4
# The route's ports and modifiers are chosen in its editor (the badges
# only count them). Not done yet from here on: picking the virtual input and
# Midi Through there, and adding a Transpose modifier of +12.
click 675 344 # the route's edit button
shot route-editor 4
note() { amidi -p hw:0,0 -S "$1"; sleep 3; }
note '90 3C 64'
note '80 3C 00'
kill "$program" 2>/dev/null || true
echo "aseqdump:"
cat "$work/aseqdump.txt"
