#!/usr/bin/env bash
# A new user's first start in the sequencer VM, on a desktop with icewm, on a
# screen of SIZE (default 1366x768), with a virtual MIDI port and aseqdump
# listening on Midi Through (14:0), done with clicks and keys only:
#  1. the welcome window, closed with Get started;
#  2. in MIDI Ports, as the default layout gives it (nothing resized), the
#     virtual port's input and Midi Through's output switched on with a click
#     on their switches, found with "Find a port";
#  3. a route added in Routing and its editor opened; there, scrolled down to
#     the inputs and outputs, Midi Through picked as the output and the
#     virtual port as the input (each found by typing in the picker's
#     filter); then the route's modifiers opened and a Transpose modifier
#     added, its Semitones knob double-clicked and 12 typed in;
#  4. note 60 on and off sent into the virtual port with amidi: PASS when
#     aseqdump shows note 72 on and off at Midi Through;
#  5. the modifier and route editors closed; the edge between Routing and
#     MIDI Ports dragged to widen MIDI Ports, the keyboard dragged out by its
#     title bar and back onto its home (as bench/vm_homes.sh does): PASS when
#     ui.ini has them in their homes and nothing placed by hand;
#  6. Ctrl+Q; when the program asks about the unsaved routes, Cancel, the
#     routes saved with Routing's Save (the name it offers), and Ctrl+Q again;
#  7. started again (the welcome closed again): PASS when note 60 still
#     arrives as note 72, and when the places ui.ini has at the second quit
#     are those it had at the first.
# The clicks are at places the default layout gives at 1366x768; every step
# leaves a screenshot, build/screenshots/vm-newuser-<size>-*.png, to look at.
# Not part of CI.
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

# 1. The welcome.
started first
shot welcome 4
click 454 428 # Get started
shot_changed started 4

# 2. MIDI Ports' find field, as the default layout places it: the port's
#    name typed there, its switch clicked ($1 of switch_on: the row, 0 the
#    first).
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
    shot_changed "$2" 4
}
find_port "Virtual" virtual
switch_on 0 virtual-input-switched-on
find_port "Through" midi-through
switch_on 1 midi-through-output-switched-on

# 3. The route, and in its editor (between Routing and MIDI Ports) its
#    output, input and modifier. A picker lists the ports in use; its filter
#    has the keyboard, and the one row left is clicked.
click 201 105 # Routing's add button
shot_changed route-added 4
click 675 344 # the route's edit button
shot_changed route-editor 4
wheel 570 330 10 # down to the inputs and outputs
shot_changed route-editor-inputs-and-outputs 4
click 441 335 # the output's add button
shot_changed output-picker 4
xdotool type --delay 400 Through
shot_changed output-picker-filtered 4
click 565 397 # the first row
shot_changed output-chosen 4
wheel 570 330 10
shot_changed route-editor-scrolled-down 4
click 441 239 # the input's add button, now above the output
shot_changed input-picker 4
xdotool type --delay 400 Virtual
shot_changed input-picker-filtered 4
click 560 301
shot_changed input-chosen 4
wheel 570 300 -10 # up to the route's settings
shot_changed route-editor-top 4
click 609 292 # the modifiers' edit button
shot_changed modifier-editor 4
click 258 148 # add a modifier
shot_changed modifier-picker 4
xdotool type --delay 400 Transpose
shot_changed modifier-picker-filtered 4
click 340 210
shot_changed transpose-added 4
wheel 640 450 10 # down to the Transpose knobs
shot_changed transpose-knobs 4
at 585 573 # Semitones: a double-click opens its value field
sleep 1
xdotool click --repeat 2 --delay 80 1
shot_changed semitones-field 6
xdotool type --delay 400 12
shot_changed semitones-typed 4
xdotool key Return
shot_changed semitones-plus-12 4

# 4. A note through the route.
note() { amidi -p hw:0,0 -S "$1"; sleep 3; }
# aseqdump's lines $1 has note 72 on and off.
note_72_in() { grep -q "Note on .*note 72, velocity 100" "$1" && grep -q "Note off .*note 72" "$1"; }
note '90 3C 64'
note '80 3C 00'
echo "aseqdump:"
cat "$work/aseqdump.txt"
verdict "note 72 arrived at Midi Through for note 60 sent into the virtual port" note_72_in "$work/aseqdump.txt"

# 5. The editors closed, then the homes moved and put back.
click 1265 96 # the modifier editor's close button (it is a tab here)
shot_changed modifier-editor-closed 4
click 753 54 # the route editor's close button
shot_changed route-editor-closed 4
wait_ini_rested
moved=yes
move_homes_and_back 200 || moved=no
wait_ini_rested
no_placed() { ! grep -q '^\[TarnwickRegions\]\[Placed\]' "$data/ui.ini"; }
widened_in_home() { [ "$moved" = yes ] && no_placed && grep -q '^\[TarnwickRegions\]\[Split\]' "$data/ui.ini"; }
verdict "MIDI Ports widened and the keyboard back in their homes (ui.ini: nothing placed by hand)" widened_in_home
# The three windows' places in ui.ini, one a line. While the program runs
# the file may lag behind the screen (it is written when the library sees a
# change, not when the layout settles); at the quit it is written whole.
home_places() { for w in routing midi_ports onscreen_keyboard; do echo "$w $(window_place "$w")"; done; }

# 6. Quit; the routes saved when the program asks about them.
if ! quit_program; then
    shot quit-asks 4
    click 786 398 # Cancel
    shot_changed quit-cancelled 4
    click 89 105 # Routing's save button
    shot_changed save-routes 4
    click 291 183 # Save, under the name it offers
    shot_changed routes-saved 4
    quit_program || echo "  the program did not end after the second Ctrl+Q"
fi
ls "$data/presets"
places_before="$(home_places)"
echo "  places at the quit: $(tr '\n' ';' <<< "$places_before")"
echo "  ui.ini: $(ini_places)"

# 7. Started again.
started second
shot restarted-welcome 4
click 454 428 # Get started
shot_changed restarted 4
echo "  pixels that differ from before the quit: $(differing "$back" "$last_shot")"
lines_before=$(wc -l < "$work/aseqdump.txt")
note '90 3C 64'
note '80 3C 00'
echo "aseqdump after the restart (new lines):"
tail -n +$((lines_before + 1)) "$work/aseqdump.txt" | tee "$work/aseqdump-restarted.txt"
verdict "the route kept after the restart (note 72 again)" note_72_in "$work/aseqdump-restarted.txt"
quit_program || echo "  the program did not end after Ctrl+Q"
places_after="$(home_places)"
echo "  places at the second quit: $(tr '\n' ';' <<< "$places_after")"
verdict "the same places in ui.ini after the restart" test "$places_before" = "$places_after"
grep -h "WARNING\|ERROR" "$log" || echo "no warnings or errors in the log"
