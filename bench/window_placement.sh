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

# The program's window: the largest visible one named after it (not the tray's).
find_window() {
    local best="" bestArea=0
    for _ in $(seq 1 150); do
        for w in $(xdotool search --onlyvisible --name '^Tarnwick' 2>/dev/null); do
            local area
            area=$(xwininfo -id "$w" | awk '/^  Width/ {w=$NF} /^  Height/ {h=$NF} END {print w*h}')
            [ "$area" -gt "$bestArea" ] && best="$w" bestArea="$area"
        done
        [ -n "$best" ] && [ "$bestArea" -gt 40000 ] && { echo "$best"; return; }
        sleep 0.2
    done
}

# One line: the frame and inner geometry of window $1, and whether the frame
# lies in the work area.
describe() {
    local info ix iy iw ih ext l r t b wa
    info="$(xwininfo -id "$1")"
    ix=$(awk '/Absolute upper-left X/ {print $NF}' <<<"$info")
    iy=$(awk '/Absolute upper-left Y/ {print $NF}' <<<"$info")
    iw=$(awk '/^  Width/ {print $NF}' <<<"$info")
    ih=$(awk '/^  Height/ {print $NF}' <<<"$info")
    ext="$(xprop -id "$1" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')"
    read -r l r t b <<<"${ext:-0 0 0 0}"
    wa="$(xprop -root _NET_WORKAREA | sed 's/.*= //; s/,//g')"
    read -r wx wy ww wh _ <<<"$wa"
    local fx=$((ix - l)) fy=$((iy - t)) fw=$((iw + l + r)) fh=$((ih + t + b))
    local fits=no
    [ "$fx" -ge "$wx" ] && [ "$fy" -ge "$wy" ] && [ $((fx + fw)) -le $((wx + ww)) ] && [ $((fy + fh)) -le $((wy + wh)) ] && fits=yes
    echo "work area ${ww}x${wh}+${wx}+${wy}; frame ${fw}x${fh} at ($fx, $fy); inner ${iw}x${ih} at ($ix, $iy); frame in the work area: $fits"
}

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
        "$exe" > "$work/stdout-$start.txt" 2> "$work/stderr-$start.txt" &
        local program=$! window
        window="$(find_window)"
        sleep 8 # the first frames under the emulator
        echo "  $name, start $start: $(describe "$window")"
        import -window root "$shots/vm-place-$name-$start.png"
        if [ "$start" = 1 ] && [ "$action" = maximize ]; then
            icesh -window "$window" maximize
            sleep 4
            echo "  $name, maximized: $(describe "$window")"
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
