#!/usr/bin/env bash
# Clicks among the window homes in the sequencer VM, on a desktop with icewm,
# the window at 1024x700 at (0, 0) with every window of the Windows menu,
# Log, Settings and a route's modifier editor open: at this size they are all
# tabs of one home, a strip along the top with the chosen window below it.
#  1. ROUNDS times (default 4): the modifier editor's tab chosen, its list
#     scrolled to the end and its Lua script clicked, End pressed (the text
#     cursor shows the field has the keyboard; a round where it does not is
#     skipped), then a tab clicked (Log, Settings in turn): the milliseconds
#     until the home's window title changes on screen
#     (bench/window_clicks/watch.c; a pixel counts when a colour moves by
#     more than 64, as the title bar only dims when the focus leaves it);
#     then the Windows menu clicked: the milliseconds until it shows; Escape
#     closes it.
#  2. MIDI Ports chosen and dragged out of the home by its title bar,
#     down-right: as large as the program window, it leaves smaller, held by
#     its title bar, and lies over the lower right of the home;
#     then clicks on Routing's tab, Routing's empty part, the keyboard's tab,
#     the keyboard's empty part below its keys and the Log tab: after each,
#     how many pixels of the dragged window's body changed since the drag
#     (0: still in front).
# Each executable given runs in turn, in the same VM. Screenshots:
# build/screenshots/vm-clicks-*.png. Not part of CI.
#
#   bench/window_clicks/run.sh [TARNWICK_EXECUTABLE NAME]...   (starts the VM itself)
set -euo pipefail
self="$(readlink -f "$0")"
cd "$(dirname "$self")/../.."
vm_args=(--cpus "${VM_CPUS:-2}" --module 'snd-virmidi midi_devs=1')
[ -n "${ROUNDS:-}" ] && vm_args+=(--env ROUNDS)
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

# The milliseconds until the rectangle X Y W H changes after the command, a
# pixel counting when a colour moves by more than DELTA.
time_change() {
    local x=$1 y=$2 w=$3 h=$4 delta=$5
    shift 5
    coproc WATCH { "$watch" "$x" "$y" "$w" "$h" 6000 20 "$delta"; }
    local line
    read -r line <&"${WATCH[0]}" # ready
    "$@"
    read -r line <&"${WATCH[0]}"
    wait "$WATCH_PID" 2>/dev/null || true
    echo "$line"
}
click() { xdotool mousemove "$1" "$2" click 1; }
# Drags with the left button from X Y by D down-right (up-left when negative).
drag() {
    xdotool mousemove "$1" "$2" mousedown 1
    local d
    for d in 20 80 160 240 "${3#-}"; do
        [ "$3" -lt 0 ] && d=$((-d))
        xdotool mousemove $(($1 + d)) $(($2 + d))
        sleep 0.5
    done
    xdotool mouseup 1
    sleep 4
}
# Scrolls the modifier editor to its end (its list scrolls under the mouse
# on its scroll bar, away from the keys and knobs a stray click would change)
# until the Lua script's field lies where it is looked for: its left edge a
# line of one colour along x 171; then clicks into it and presses End, and
# succeeds when the text cursor (it blinks) shows after "return event" in the
# screenshot kept as $1.
reach_lua_script() {
    local try edge
    for try in 1 2 3 4 5 6; do
        xdotool mousemove 1012 600
        for _ in $(seq 1 10); do xdotool click 5; done
        sleep 2
        import -window root -crop 1x160+171+484 +repage "$work/edge.png"
        edge="$(convert "$work/edge.png" -format '%k %[hex:p{0,0}]' info:)"
        [ "$edge" = "1 3D424D" ] || continue
        click 600 580
        sleep 1
        xdotool key End
        sleep 2
        import -window root -crop 1040x730+0+0 +repage "$1"
        [ "$(convert "$1" -crop 1x24+264+481 +repage -colorspace gray -format '%[fx:maxima > 0.5]' info:)" = 1 ] &&
            return 0
    done
    return 1
}

run_one() {
    local exe="$1" tag="$2" work
    work="$(mktemp -d)"
    start_vm_desktop "$work"
    use_fresh_data_folder "$work"
    printf '{"settings": {"checkForUpdatesOnStartup": false, "hideWelcomeOnStartup": true, "startupRoutePreset": "Bench"}}' > "$data/settings.json"
    printf '{"x": 0, "y": 0, "width": 1024, "height": 700}' > "$data/window.json"
    printf '{"routes": [{"uniqueId": 7, "enabled": true, "name": "Strings", "inputs": [], "outputs": [], "modifiers": [{"type": 4, "uniqueId": 70, "luaScript": "return event"}]}]}' > "$data/presets/Bench.routes.json"
    printf '{"routingVisible": true, "portsVisible": true, "keyboardVisible": true, "logVisible": true, "settingsVisible": true, "globalScaleVisible": true, "visualizerVisible": true, "vstVisible": true, "remoteControlVisible": true, "routeStates": [[7, {"editorVisible": true}]]}' > "$data/editor.json"
    start_program "$tag" 600
    sleep 7 # the rest of the first frames
    echo "== $tag: load in the VM $(cut -d' ' -f1-3 /proc/loadavg)"
    import -window root -crop 1040x730+0+0 +repage "$shots/vm-clicks-$tag-0-start.png"
    [ "$wx,$wy" = "5,24" ] || echo "  the window's inside is at $wx,$wy, not 5,24: the clicks below miss"
    # Screen coordinates: the window's inside is at (5, 24); the tab strip runs
    # along y 81, the chosen window's title along y 120. Tabs from the left:
    # Remote Control, Routing, Modifiers (Strings) at x 268, MIDI Ports at 380,
    # keyboard, Global Scale, Velocity Visualizer, Log at 810, Settings at 890,
    # Plug-ins. Scrolled to its end, the modifier editor's Lua script field
    # spans y 474-653.
    local tabs=(890 810) names=(Settings Log)
    for round in $(seq 1 "$rounds"); do
        click 268 81 # the modifier editor's tab
        sleep 3
        if ! reach_lua_script "$shots/vm-clicks-$tag-$round-field.png"; then
            echo "  round $round: the Lua script did not take the keyboard, skipped"
            continue
        fi
        local tab=${tabs[$((round % 2))]} name=${names[$((round % 2))]}
        local tab_ms menu_ms
        tab_ms="$(time_change 8 111 480 18 64 click "$tab" 81)"
        sleep 2
        import -window root -crop 1040x730+0+0 +repage "$shots/vm-clicks-$tag-$round-tab.png"
        # The menu's lower items, over the chosen window's body.
        menu_ms="$(time_change 140 140 220 100 0 click 180 42)"
        sleep 1
        import -window root -crop 1040x730+0+0 +repage "$shots/vm-clicks-$tag-$round-menu.png"
        echo "  round $round: the $name tab shown on screen after ${tab_ms} ms, the Windows menu after ${menu_ms} ms"
        xdotool key Escape
        sleep 2
    done
    click 380 81 # MIDI Ports
    sleep 4
    drag 400 120 250 # out of the home: now at about (411, 289)-(1019, 633)
    import -window root -crop 1040x730+0+0 +repage "$shots/vm-clicks-$tag-dragged.png"
    local body="$work/body.png"
    import -window root -crop 300x160+440+420 +repage "$body"
    # With MIDI Ports out of the strip the tabs move: Routing at x 195, the
    # keyboard at 445, Log still at 810.
    for what in "Routing's tab:195 81" "Routing's empty part:100 580" "the keyboard's tab:445 81" \
        "the keyboard's empty part:100 550" "the Log tab:810 81"; do
        local name="${what%%:*}" at="${what#*:}" file
        click $at
        sleep 4
        import -window root -crop 300x160+440+420 +repage "$work/after.png"
        echo "  after a click on $name: $(compare -metric AE "$body" "$work/after.png" null: 2>&1 || true) pixels of the dragged window's body changed"
        file="${name//\'s/}"
        import -window root -crop 1040x730+0+0 +repage "$shots/vm-clicks-$tag-dragged-${file// /-}.png"
    done
    { kill -KILL $(jobs -p); wait; } 2>/dev/null || true
    rm -rf "$work"
}

while [ $# -ge 2 ]; do
    run_one "$(realpath "$1")" "$2"
    shift 2
done
