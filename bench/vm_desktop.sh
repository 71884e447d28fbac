# Sourced by the benchmark scripts that run the real program in the sequencer
# VM: a fresh data folder with one route in it, a desktop for its window, the
# window minimized on request, and a clock in milliseconds.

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

# Starts Xvfb with icewm; exports DISPLAY. $1: a folder for the display number,
# $2: the screen's size (default 1600x1000).
start_vm_desktop() {
    Xvfb -displayfd 3 -nolisten tcp -screen 0 "${2:-1600x1000}x24" 3> "$1/display" 2>/dev/null &
    for _ in $(seq 1 300); do [ -s "$1/display" ] && break; sleep 0.1; done
    export DISPLAY=":$(head -n 1 "$1/display")" SDL_VIDEODRIVER=x11
    unset DBUS_SESSION_BUS_ADDRESS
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
