#!/usr/bin/env bash
# Clicks among the window homes in the sequencer VM, on a desktop with icewm,
# the window at 1024x700 at (0, 0) with every window of the Windows menu and
# a route's modifier editor open (the left home's windows are tabs):
#  1. ROUNDS times (default 4): the MIDI Ports find field clicked (a text
#     field takes the keyboard), then a tab of the left home (Log, Settings
#     in turn): the milliseconds until the home's window title changes on
#     screen (bench/window_clicks/watch.c); then the Windows menu clicked:
#     the milliseconds until it shows; Escape closes it.
#  2. Routing chosen, MIDI Ports dragged out of its home by its title bar,
#     then clicks on Routing, the keyboard's empty part and a tab: after
#     each, how many pixels of the dragged window's body changed since the
#     drag (0: still in front).
# Each executable given runs in turn, in the same VM. Screenshots:
# build/screenshots/vm-clicks-*.png. Not part of CI.
#
#   bench/window_clicks/run.sh [TARNWICK_EXECUTABLE NAME]...   (starts the VM itself)
set -euo pipefail
self="$(readlink -f "$0")"
cd "$(dirname "$self")/../.."
vm_args=(--cpus "${VM_CPUS:-2}" --module 'snd-virmidi midi_devs=1')
. bench/window_display.sh
run_in_sequencer_vm_if_needed "$self" "$@"

. bench/vm_desktop.sh
[ $# -gt 0 ] || set -- build/tarnwick now
shots=build/screenshots
mkdir -p "$shots" build/bench
watch=build/bench/window_clicks_watch
gcc -O2 -Wall -o "$watch" bench/window_clicks/watch.c -lX11
trap '{ kill -KILL $(jobs -p); wait; } 2>/dev/null || true' EXIT
rounds="${ROUNDS:-4}"

# The milliseconds until the rectangle X Y W H changes after the command.
time_change() {
    local x=$1 y=$2 w=$3 h=$4
    shift 4
    coproc WATCH { "$watch" "$x" "$y" "$w" "$h" 6000; }
    local line
    read -r line <&"${WATCH[0]}" # ready
    "$@"
    read -r line <&"${WATCH[0]}"
    wait "$WATCH_PID" 2>/dev/null || true
    echo "$line"
}
click() { xdotool mousemove "$1" "$2" click 1; }

run_one() {
    local exe="$1" tag="$2" work
    work="$(mktemp -d)"
    start_vm_desktop "$work"
    use_fresh_data_folder "$work"
    printf '{"settings": {"checkForUpdatesOnStartup": false, "hideWelcomeOnStartup": true, "startupRoutePreset": "Bench"}}' > "$data/settings.json"
    printf '{"x": 0, "y": 0, "width": 1024, "height": 700}' > "$data/window.json"
    printf '{"routes": [{"uniqueId": 7, "enabled": true, "name": "Strings", "inputs": [], "outputs": [], "modifiers": [{"type": 4, "uniqueId": 70, "luaScript": "return event"}]}]}' > "$data/presets/Bench.routes.json"
    printf '{"routingVisible": true, "portsVisible": true, "keyboardVisible": true, "logVisible": true, "settingsVisible": true, "globalScaleVisible": true, "visualizerVisible": true, "vstVisible": true, "remoteControlVisible": true, "routeStates": [[7, {"editorVisible": true}]]}' > "$data/editor.json"
    "$exe" > "$work/stdout.txt" 2> "$work/stderr.txt" &
    sleep 15 # the first frames under the emulator
    echo "== $tag: load in the VM $(cut -d' ' -f1-3 /proc/loadavg)"
    import -window root -crop 1040x730+0+0 +repage "$shots/vm-clicks-$tag-0-start.png"
    # Screen coordinates: the inner window is at (5, 24); the left home's tab
    # strip runs along y 81, its window's title along y 120.
    local tabs=(430 505) i=0
    for round in $(seq 1 "$rounds"); do
        click 820 228 # the MIDI Ports find field
        sleep 2
        local tab=${tabs[$((round % 2))]}
        local ms
        ms="$(time_change 40 110 480 22 click "$tab" 81)"
        echo "  round $round: tab at x $tab shown on screen after ${ms} ms"
        sleep 2
        import -window root -crop 1040x730+0+0 +repage "$shots/vm-clicks-$tag-$round-tab.png"
        ms="$(time_change 130 60 260 140 click 180 42)"
        echo "  round $round: Windows menu shown on screen after ${ms} ms"
        sleep 1
        xdotool key Escape
        sleep 2
    done
    # Routing chosen (drawn before MIDI Ports in a frame), then MIDI Ports
    # dragged by its title bar, over the left home and the keyboard.
    click 125 81
    sleep 4
    xdotool mousemove 700 78 mousedown 1
    for d in 20 60 120 180 222; do
        xdotool mousemove $((700 - d)) $((78 + d))
        sleep 0.3
    done
    xdotool mouseup 1
    sleep 4
    import -window root -crop 1040x730+0+0 +repage "$shots/vm-clicks-$tag-dragged.png"
    local body="$work/body.png"
    import -window root -crop 300x160+440+380 +repage "$body"
    for what in "Routing:100 200" "the keyboard:300 560" "a tab:430 81"; do
        local name="${what%%:*}" at="${what#*:}"
        click $at
        sleep 4
        import -window root -crop 300x160+440+380 +repage "$work/after.png"
        echo "  after a click on $name: $(compare -metric AE "$body" "$work/after.png" null: 2>&1 || true) pixels of the dragged window's body changed"
        import -window root -crop 1040x730+0+0 +repage "$shots/vm-clicks-$tag-dragged-${name// /-}.png"
    done
    { kill -KILL $(jobs -p); wait; } 2>/dev/null || true
    rm -rf "$work"
}

while [ $# -ge 2 ]; do
    run_one "$(realpath "$1")" "$2"
    shift 2
done
