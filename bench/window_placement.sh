#!/usr/bin/env bash
# Where the program window opens, in the sequencer VM on a desktop with
# icewm (title bar 24 px, borders 5, taskbar at the bottom): a first start
# (no window.json) at 1024x700 and 1366x768; at 1024x700 the window
# maximized, the program quit and started again; a window.json at (-128, -50)
# at 1024x700, and one of 9000x9000 at 1600x1000. For each start: the work
# area, the frame (the inner area less _NET_FRAME_EXTENTS) and the inner area
# from xwininfo, whether the frame lies wholly in the work area, window.json
# after the quit, and a screenshot build/screenshots/vm-place-<name>-*.png.
# Each executable given runs every case in turn (the one before a change and
# the one after, in the same VM). Not part of CI.
#
#   bench/window_placement.sh [TARNWICK_EXECUTABLE NAME]...   (starts the VM itself)
set -euo pipefail
self="$(readlink -f "$0")"
cd "$(dirname "$self")/.."
. bench/window_display.sh
run_in_sequencer_vm_if_needed "$self" "$@"

. bench/vm_desktop.sh
[ $# -gt 0 ] || set -- build/tarnwick now
shots=build/screenshots
mkdir -p "$shots"
trap '{ kill -KILL $(jobs -p); wait; } 2>/dev/null || true' EXIT

# run_case EXE NAME SCREEN WINDOW_JSON(or -) [maximize]
run_case() {
    local exe="$1" name="$2" screen="$3" json="$4" action="${5:-}"
    local work
    work="$(mktemp -d)"
    start_vm_desktop "$work" "$screen"
    sleep 3 # icewm's taskbar sets the work area
    use_fresh_data_folder "$work"
    printf '{"settings": {"checkForUpdatesOnStartup": false, "hideWelcomeOnStartup": true}}' > "$data/settings.json"
    [ "$json" = - ] || printf '%s' "$json" > "$data/window.json"
    for start in 1 2; do
        [ "$start" = 2 ] && [ -z "$action" ] && break
        start_program "$start" 600
        echo "  $name, start $start: $(describe_window_place "$window")"
        import -window root "$shots/vm-place-$name-$start.png"
        if [ "$start" = 1 ] && [ "$action" = maximize ]; then
            icesh -window "$window" maximize
            sleep 4
            echo "  $name, maximized: $(describe_window_place "$window")"
        fi
        xdotool key --window "$window" ctrl+q
        wait "$program" || true
        echo "  $name, window.json after the quit: $(tr -d ' \n' < "$data/window.json" 2>/dev/null || echo none)"
    done
    grep -h "window place\|window position" "$log" 2>/dev/null | sed 's/^/  log: /' || true
    { kill -KILL $(jobs -p); wait; } 2>/dev/null || true
    rm -rf "$work"
}

echo "load in the VM: $(cut -d' ' -f1-3 /proc/loadavg)"
while [ $# -ge 2 ]; do
    exe="$(realpath "$1")" tag="$2"
    shift 2
    echo "== $tag ($exe)"
    run_case "$exe" "$tag-first-1024x700" 1024x700 - maximize
    run_case "$exe" "$tag-first-1366x768" 1366x768 -
    run_case "$exe" "$tag-offside-1024x700" 1024x700 '{"x": -128, "y": -50, "width": 1024, "height": 655}'
    run_case "$exe" "$tag-huge-1600x1000" 1600x1000 '{"x": 0, "y": 0, "width": 9000, "height": 9000}'
done
