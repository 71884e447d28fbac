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
# tray's): the first at least $1 px wide. Sets `window` and its place on the
# screen, `wx` and `wy`.
find_program_window() {
    window=""
    while [ -z "$window" ]; do
        for w in $(xdotool search --onlyvisible --name '^Tarnwick' 2>/dev/null); do
            [ "$(xwininfo -id "$w" | awk '/^  Width/ {print $NF}')" -ge "$1" ] && window="$w"
        done
        sleep 0.5
    done
    wx="$(xwininfo -id "$window" | awk '/Absolute upper-left X/ {print $NF}')"
    wy="$(xwininfo -id "$window" | awk '/Absolute upper-left Y/ {print $NF}')"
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
