# Sourced by the benchmark scripts that run the real program in the sequencer
# VM: a fresh data folder, a desktop for its window, the window minimized on
# request, and a clock in milliseconds.

# Exports HOME and the XDG folders under $1; sets `data` (the program's data
# folder, with presets/) and `log` (its application.log).
use_fresh_data_folder() {
    export HOME="$1/home" XDG_DATA_HOME="$1/data" XDG_CONFIG_HOME="$1/config"
    data="$XDG_DATA_HOME/Tarnwick"
    log="$data/application.log"
    mkdir -p "$HOME" "$data/presets"
}

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# Starts Xvfb with icewm; exports DISPLAY. $1: a folder for the display number.
start_vm_desktop() {
    Xvfb -displayfd 3 -nolisten tcp -screen 0 1600x1000x24 3> "$1/display" 2>/dev/null &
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
