#!/usr/bin/env bash
# A musician's walk through the window homes in the sequencer VM, on a
# desktop with icewm, at 1024x700: every window of the Windows menu opened
# with its shortcut (Ctrl+1..8, Ctrl+,), each tab of the left home clicked,
# the windows closed one by one, MIDI Ports dragged out of its home by its
# title bar, two windows opened again (tabs again, the second chosen), the
# program quit with Ctrl+Q and started again. Screenshots go
# to build/screenshots/vm-tabs-*.png, the ui.ini of both runs to
# build/evidence/vm-tabs/. Not part of CI.
#
#   bench/vm_window_tabs.sh [TARNWICK_EXECUTABLE]   (starts the VM itself)
set -euo pipefail
self="$(readlink -f "$0")"
cd "$(dirname "$self")/.."
vm_args=(--cpus "${VM_CPUS:-2}" --module 'snd-virmidi midi_devs=1')
. bench/window_display.sh
run_in_sequencer_vm_if_needed "$self" "$@"

. bench/vm_desktop.sh
exe="$(realpath "${1:-build/tarnwick}")"
work="$(mktemp -d)"
trap '{ kill -KILL $(jobs -p); wait; } 2>/dev/null || true' EXIT
start_vm_desktop "$work"
shots=build/screenshots evidence=build/evidence/vm-tabs
mkdir -p "$shots" "$evidence"
rm -f "$shots"/vm-tabs-*.png
use_fresh_data_folder "$work"
printf '{"settings": {"checkForUpdatesOnStartup": false, "hideWelcomeOnStartup": true}}' > "$data/settings.json"
printf '{"x": 0, "y": 0, "width": 1024, "height": 700}' > "$data/window.json"
# No window open at the start: each opens from its shortcut.
printf '{"routingVisible": false, "portsVisible": false, "keyboardVisible": false}' > "$data/editor.json"

started() {
    start_program "$1" 1000
    echo "window $window at $wx,$wy, load in the VM: $(cut -d' ' -f1-3 /proc/loadavg)"
}
step=0
shot() {
    sleep "${2:-3}"
    step=$((step + 1))
    import -window root -crop "1024x700+$wx+$wy" +repage "$(printf '%s/vm-tabs-%02d-%s.png' "$shots" "$step" "$1")"
}
key() { xdotool key --window "$window" "$1"; }
click() { xdotool mousemove --window "$window" "$1" "$2" click 1; }

started first
shot started
# The Windows menu's shortcuts, in its order, then Settings.
for k in 1 2 3 4 5 6 7 8 comma; do
    key "ctrl+$k"
    sleep 2
done
shot all-open 4
# The left home's tab strip runs along its top, below the menu bar; its tabs
# share its width. TABS (default 7) tabs across LEFT_WIDTH (default 612) px.
tabs="${TABS:-7}" width="${LEFT_WIDTH:-612}"
for i in $(seq 0 $((tabs - 1))); do
    click $((3 + (2 * i + 1) * (width - 6) / (2 * tabs))) 57
    shot "tab-$((i + 1))"
done
# Closed one by one, the last opened first; the others take the space back.
for k in comma 8 7 6; do
    key "ctrl+$k"
    shot "closed-ctrl-$k"
done
# MIDI Ports dragged by its title bar out of its home.
ports_x=$((width + 100))
xdotool mousemove --window "$window" "$ports_x" 54 mousedown 1
for d in 20 60 120 200 260; do
    xdotool mousemove --window "$window" $((ports_x - d * 2)) $((54 + d))
    sleep 0.3
done
xdotool mouseup 1
shot dragged-out
click 300 600 # a click on the keyboard below it: the dragged window stays in front
shot clicked-behind
# Log and Settings open again: with MIDI Ports out, the left home spans the
# width, and its five windows are tabs again; the second tab is chosen.
key ctrl+8
sleep 2
key ctrl+comma
shot reopened 4
click $((3 + 3 * 1018 / 10)) 57
shot before-quit
key ctrl+q
wait "$program" || true
cp "$data/ui.ini" "$evidence/ui-first.ini"
echo "== ui.ini after the first run"
grep -A20 '^\[TarnwickRegions\]' "$data/ui.ini" || true

started second
shot restarted 4
before="$(ls "$shots"/vm-tabs-*-before-quit.png)" after="$(ls "$shots"/vm-tabs-*-restarted.png)"
echo "pixels that differ between before the quit and after the restart: $(compare -metric AE "$before" "$after" null: 2>&1 || true)"
cp "$data/ui.ini" "$evidence/ui-second-start.ini"
key ctrl+q
wait "$program" || true
grep -h "WARNING\|ERROR" "$log" || echo "no warnings or errors in the log"
