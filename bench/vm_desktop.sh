# Sourced by the benchmark scripts that run the real program in the sequencer
# VM: a fresh data folder with one route in it, a desktop for its window, the
# window minimized on request, and a clock in milliseconds; for the
# walk-throughs, the program started, clicks, drags, keys and screenshots on
# its window, its quit, the places ui.ini keeps, and the homes moved by hand
# and put back.

# Exports HOME and the XDG folders under $1; sets `data` (the program's data
# folder, with presets/) and `log` (its application.log).
use_fresh_data_folder() {
    export HOME="$1/home" XDG_DATA_HOME="$1/data" XDG_CONFIG_HOME="$1/config"
    data="$XDG_DATA_HOME/Tarnwick"
    log="$data/application.log"
    mkdir -p "$HOME" "$data/presets"
}

# Writes config.json with one enabled input and one enabled output, and the
# routes preset "Bench" with one route from the one to the other:
#   write_one_route IN_KEY IN_ADDRESS IN_NAME IN_ENDPOINT OUT_KEY OUT_ADDRESS OUT_NAME OUT_ENDPOINT ROUTE_NAME
# (keys from piano_live --port-key, addresses as CLIENT:PORT).
write_one_route() {
    printf '{"ports": [{"uniqueId": %s, "endpointId": "alsa:source:%s", "direction": 1, "enabled": true, "available": true, "group": 255, "loopbackIndex": -1, "name": "%s", "endpointName": "%s", "customName": ""},
 {"uniqueId": %s, "endpointId": "alsa:destination:%s", "direction": 2, "enabled": true, "available": true, "group": 255, "loopbackIndex": -1, "name": "%s", "endpointName": "%s", "customName": ""}]}' \
        "$1" "$2" "$3" "$4" "$5" "$6" "$7" "$8" > "$data/config.json"
    printf '{"routes": [{"uniqueId": 7, "enabled": true, "name": "%s", "inputs": [%s], "outputs": [%s]}]}' \
        "$9" "$1" "$5" > "$data/presets/Bench.routes.json"
}

# Waits for the program's own window, not another one named after it (the
# tray's): the first at least $1 px wide. Sets `window`, its inner area's
# place on the screen, `wx` and `wy`, and its size, `win_w` and `win_h`.
find_program_window() {
    window=""
    while [ -z "$window" ]; do
        for w in $(xdotool search --onlyvisible --name '^Tarnwick' 2>/dev/null); do
            [ "$(xwininfo -id "$w" | awk '/^  Width/ {print $NF}')" -ge "$1" ] && window="$w"
        done
        sleep 0.5
    done
    local info
    info="$(xwininfo -id "$window")"
    wx="$(awk '/Absolute upper-left X/ {print $NF}' <<< "$info")"
    wy="$(awk '/Absolute upper-left Y/ {print $NF}' <<< "$info")"
    win_w="$(awk '/^  Width/ {print $NF}' <<< "$info")"
    win_h="$(awk '/^  Height/ {print $NF}' <<< "$info")"
}

# Starts the program ($exe) with its output in $work/stdout-$1.txt and
# $work/stderr-$1.txt, lets it draw its first frames under the emulator and
# finds its window (find_program_window $2). Sets `program`, its process.
start_program() {
    "$exe" > "$work/stdout-$1.txt" 2> "$work/stderr-$1.txt" &
    program=$!
    sleep 8
    find_program_window "$2"
}

# One line on where window $1 lies: the work area, its frame (the inner area
# and _NET_FRAME_EXTENTS), the inner area, and whether the frame lies wholly
# in the work area.
describe_window_place() {
    local info ix iy iw ih ext l r t b wa ax ay aw ah
    info="$(xwininfo -id "$1")"
    ix=$(awk '/Absolute upper-left X/ {print $NF}' <<<"$info")
    iy=$(awk '/Absolute upper-left Y/ {print $NF}' <<<"$info")
    iw=$(awk '/^  Width/ {print $NF}' <<<"$info")
    ih=$(awk '/^  Height/ {print $NF}' <<<"$info")
    ext="$(xprop -id "$1" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')"
    read -r l r t b <<<"${ext:-0 0 0 0}"
    wa="$(xprop -root _NET_WORKAREA | sed 's/.*= //; s/,//g')"
    read -r ax ay aw ah _ <<<"$wa"
    local fx=$((ix - l)) fy=$((iy - t)) fw=$((iw + l + r)) fh=$((ih + t + b))
    local fits=no
    [ "$fx" -ge "$ax" ] && [ "$fy" -ge "$ay" ] && [ $((fx + fw)) -le $((ax + aw)) ] && [ $((fy + fh)) -le $((ay + ah)) ] && fits=yes
    echo "work area ${aw}x${ah}+${ax}+${ay}; frame ${fw}x${fh} at ($fx, $fy); inner ${iw}x${ih} at ($ix, $iy); frame in the work area: $fits"
}

now_ms() { echo $(($(date +%s%N) / 1000000)); }

. "$(dirname "${BASH_SOURCE[0]}")/../tests/smoke/xvfb.sh"

# Starts Xvfb with icewm; exports DISPLAY. $1: a folder for the display number,
# $2: the screen's size (default 1600x1000).
start_vm_desktop() {
    start_xvfb "$1/display" "${2:-1600x1000}" || exit 1
    icewm >/dev/null 2>&1 &
}

# Minimizes the program's window once it is mapped (the search races the
# window being made).
minimize_program_window() {
    for _ in $(seq 1 1500); do
        local window
        window="$(xdotool search --onlyvisible --name '^Tarnwick' 2>/dev/null | head -n 1 || true)"
        [ -n "$window" ] && xdotool windowminimize "$window" 2>/dev/null && return 0
        sleep 0.2
    done
}

# Waits (up to 3 minutes: the VM's emulator is slow on a busy host) until
# the program window shows more than one colour.
wait_drawn() {
    local i
    for i in $(seq 1 90); do
        [ "$(import -window root -crop "${win_w}x${win_h}+$wx+$wy" +repage -format '%k' info:)" -gt 16 ] && return 0
        sleep 2
    done
    echo "  the window was not drawn in 3 minutes"
}

# A screenshot of the program window once it has settled, numbered in turn:
# $shot_prefix-NN-$1.png, kept in `last_shot`. Frames take seconds in the
# emulator on a busy host, so it is taken when two looks $2 seconds apart
# (default 3) are alike, within a minute.
shot_step=0
shot() {
    local name="$1" pause="${2:-3}" i before="" now
    shot_step=$((shot_step + 1))
    last_shot="$(printf '%s-%02d-%s.png' "$shot_prefix" "$shot_step" "$name")"
    for i in $(seq 1 20); do
        sleep "$pause"
        import -window root -crop "${win_w}x${win_h}+$wx+$wy" +repage "$last_shot"
        now="$(md5sum < "$last_shot")"
        [ "$now" = "$before" ] && break
        before="$now"
    done
    echo "  $last_shot (settled after $((i * pause)) s)"
}

# A benchmark's desktop in the VM at SIZE ($2): a work folder, every job
# killed at exit, build/screenshots/vm-NAME-SIZE-*.png ($1) cleared and a
# fresh data folder; sets work, shots and shot_prefix.
start_bench_desktop() {
    work="$(mktemp -d)"
    trap '{ kill -KILL $(jobs -p); wait; } 2>/dev/null || true' EXIT
    start_vm_desktop "$work" "$2"
    shots=build/screenshots
    mkdir -p "$shots"
    rm -f "$shots/vm-$1-$2"-*.png
    shot_prefix="$shots/vm-$1-$2"
    use_fresh_data_folder "$work"
}

# Starts the program ($1 names the start, as start_program) and waits until
# its window is drawn; prints where it lies on the screen of `size` and the
# load in the VM.
started() {
    start_program "$1" 600
    wait_drawn
    echo "$1 start on ${size}: $(describe_window_place "$window"); load in the VM: $(cut -d' ' -f1-3 /proc/loadavg)"
}

# The pointer at X Y of the program window's inside; a click there; the
# wheel turned $3 notches there (down when positive, up when negative).
at() { xdotool mousemove $((wx + $1)) $((wy + $2)); sleep 0.5; }
click() { at "$1" "$2"; xdotool click 1; }
wheel() {
    local button=5 i
    [ "$3" -lt 0 ] && button=4
    at "$1" "$2"
    for i in $(seq 1 "${3#-}"); do xdotool click "$button"; sleep 0.3; done
}

# The pointer at X Y pressed, moved to TX TY in steps, held (a screenshot
# when $5 names one) and let go.
drag() {
    local x=$1 y=$2 tx=$3 ty=$4 i
    at "$x" "$y"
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

# Keys ($@, as xdotool key takes them) to the program, its window activated
# first: SDL ignores the synthetic events of `xdotool key --window`.
keys() {
    xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window" 2>/dev/null || true
    sleep 0.5
    xdotool key "$@"
}

# Ctrl+Q, then up to a minute for the program to end; false while it still
# runs (it asks first when the routes are unsaved).
quit_program() {
    keys ctrl+q
    local i
    for i in $(seq 1 60); do
        kill -0 "$program" 2>/dev/null || { wait "$program" || true; return 0; }
        sleep 1
    done
    return 1
}

# The next screenshot ($1, settling $2 s) once the window differs from the
# last one, within a minute: after a click a frame takes seconds in the
# emulator on a busy host, and looks alike until it comes.
shot_changed() {
    local i
    for i in $(seq 1 30); do
        sleep 2
        import -window root -crop "${win_w}x${win_h}+$wx+$wy" +repage "$work/now.png"
        [ "$(differing "$last_shot" "$work/now.png" 0)" != 0 ] && break
    done
    shot "$1" "${2:-5}"
}

# How many pixels of two screenshots differ by more than $3 percent of the
# colour range (default a tenth: a title bar only dims when the focus
# leaves it).
differing() {
    compare -metric AE -fuzz "${3:-10}%" "$1" "$2" null: 2>&1 || true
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

# Waits until ui.ini has not changed for 15 s, within 2 minutes: it is saved
# a few seconds after a change, and frames take seconds in the emulator.
wait_ini_rested() {
    local i
    for i in $(seq 1 24); do
        [ -e "$data/ui.ini" ] && [ $(($(date +%s) - $(stat -c %Y "$data/ui.ini"))) -ge 15 ] && return 0
        sleep 5
    done
}

# The homes' sections of ui.ini on one line.
ini_places() {
    sed -n '/^\[TarnwickRegions\]/,/^$/p' "$data/ui.ini" 2>/dev/null | tr '\n' ' '
    echo
}

# "PASS: $1" when the rest of the arguments, run as a command, succeed;
# "FAIL: $1" otherwise.
verdict() {
    local what="$1"
    shift
    if "$@"; then echo "PASS: $what"; else echo "FAIL: $what"; fi
}

# The homes changed by hand and put back, from a layout where Routing, MIDI
# Ports and the keyboard are tiles (ui.ini saved, the last screenshot showing
# it): the edge between Routing and MIDI Ports dragged $1 px to the left,
# which widens MIDI Ports in its home; the keyboard dragged out by its title
# bar, up over Routing, and let go; then dragged onto the bottom home's drop
# target (the middle of that home), held there (the home is marked) and let
# go. A screenshot of each step; `widened` and `back` are the screenshots
# after the edge and after the keyboard's return. False when the three are
# not tiles at this size (the keyboard is not below MIDI Ports).
move_homes_and_back() {
    local start="$last_shot" px py pw ph kx ky kw kh grab_x grab_y out_x out_y
    local title_h=36 # the title bar's height at the usual scale
    read -r px py pw ph <<< "$(window_place midi_ports)"
    read -r kx ky kw kh <<< "$(window_place onscreen_keyboard)"
    echo "MIDI Ports at $px,$py ${pw}x$ph, the keyboard at $kx,$ky ${kw}x$kh"
    if [ "$ky" -lt $((py + ph)) ]; then
        echo "the keyboard is not below MIDI Ports at this size (tabs): the homes cannot be moved as tiles"
        return 1
    fi
    drag "$((px - 1))" $((py + ph / 2)) $((px - 1 - $1)) $((py + ph / 2)) ports-edge-held
    shot ports-widened-by-the-edge 4
    widened="$last_shot"
    echo "  pixels changed by the edge: $(differing "$start" "$widened")"

    read -r kx ky kw kh <<< "$(window_place onscreen_keyboard)"
    grab_x=$((kx + kw / 4)) grab_y=$((ky + title_h / 2))
    out_x=$((grab_x + 60)) out_y=$((py + ph / 3))
    drag "$grab_x" "$grab_y" "$out_x" "$out_y" keyboard-dragged-out
    shot keyboard-out 4

    drag "$out_x" "$out_y" $((kx + kw / 2)) $((ky + kh / 2)) keyboard-over-the-bottom-target
    shot keyboard-back-in-its-home 4
    back="$last_shot"
    echo "  pixels that differ from before it was dragged out: $(differing "$widened" "$back")"
}
