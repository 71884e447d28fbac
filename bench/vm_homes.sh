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

started() {
    start_program "$1" 600
    wait_drawn
    echo "$1 start on ${size}: $(describe_window_place "$window"); load in the VM: $(cut -d' ' -f1-3 /proc/loadavg)"
}
shot_prefix="$shots/vm-homes-$size"
# The pointer at X Y of the window (its inside), pressed, moved there in
# steps, held (a screenshot when $5 names one) and let go.
drag() {
    local x=$1 y=$2 tx=$3 ty=$4 i
    xdotool mousemove $((wx + x)) $((wy + y))
    sleep 0.5
    xdotool mousedown 1
    sleep 0.5
    for i in 1 2 3 4 5 6; do
        xdotool mousemove $((wx + x + (tx - x) * i / 6)) $((wy + y + (ty - y) * i / 6))
        sleep 0.5
    done
    # Frames take a second or more in the emulator on a busy host.
    [ -n "${5:-}" ] && shot "$5" 5
    xdotool mouseup 1
}
# The place of window $1 (its id, "midi_ports") inside the program window,
# as ui.ini has it: "x y width height".
window_place() {
    awk -v id="###$1]" -F'[=,]' '
        /^\[/ { inside = (substr($0, length($0) - length(id) + 1) == id) }
        inside && /^Pos=/ { x = $2; y = $3 }
        inside && /^Size=/ { w = $2; h = $3 }
        END { print x + 0, y + 0, w + 0, h + 0 }' "$data/ui.ini"
}
# How many pixels of two screenshots differ by more than a tenth of the
# colour range (a title bar only dims when the focus leaves it).
differing() {
    compare -metric AE -fuzz 10% "$1" "$2" null: 2>&1 || true
}
ini_places() {
    sed -n '/^\[TarnwickRegions\]/,/^$/p' "$data/ui.ini" 2>/dev/null | tr '\n' ' '
    echo
}

started first
shot default 4
sleep 4 # ui.ini is saved a few seconds after the windows open
read -r px py pw ph <<< "$(window_place midi_ports)"
read -r kx ky kw kh <<< "$(window_place onscreen_keyboard)"
edge_x=$px
title_h=36 # the title bar's height at the usual scale
echo "MIDI Ports at $px,$py ${pw}x$ph, the keyboard at $kx,$ky ${kw}x$kh"
if [ "$ky" -lt $((py + ph)) ]; then
    echo "the keyboard is not below MIDI Ports at this size (tabs): this walk-through needs the three as tiles"
    xdotool key --window "$window" ctrl+q
    exit 1
fi
# 1. The edge between the homes, dragged left: MIDI Ports wider, in its home.
drag "$((edge_x - 1))" $((py + ph / 2)) $((edge_x - 1 - edge_by)) $((py + ph / 2)) ports-edge-held
shot ports-widened-by-the-edge 4
widened="$last_shot"
echo "  pixels changed since the start: $(differing "$shots"/vm-homes-"$size"-01-*.png "$widened")"

# 2. The keyboard out by its title bar, up over Routing.
read -r kx ky kw kh <<< "$(window_place onscreen_keyboard)"
grab_x=$((kx + kw / 4)) grab_y=$((ky + title_h / 2))
out_x=$((grab_x + 60)) out_y=$((py + ph / 3))
drag "$grab_x" "$grab_y" "$out_x" "$out_y" keyboard-dragged-out
shot keyboard-out 4

# 3. Back onto the bottom home's drop target, in the middle of the bottom
#    home (where the keyboard was), by its title bar where it was let go.
target_x=$((kx + kw / 2)) target_y=$((ky + kh / 2))
drag "$out_x" "$out_y" "$target_x" "$target_y" keyboard-over-the-bottom-target
shot keyboard-back-in-its-home 4
back="$last_shot"
echo "  pixels that differ from before it was dragged out: $(differing "$widened" "$back")"

# 4. Quit and start again.
key_quit() { xdotool key --window "$window" ctrl+q; }
key_quit
wait "$program" || true
echo "  ui.ini after the quit: $(ini_places)"
started second
shot restarted 4
echo "  pixels that differ from before the quit: $(differing "$back" "$last_shot")"
key_quit
wait "$program" || true
grep -h "WARNING\|ERROR" "$log" || echo "no warnings or errors in the log"
