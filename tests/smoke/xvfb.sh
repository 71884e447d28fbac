# Sourced by the scripts that start a private X server for the program's
# windows (tests/smoke, bench).

# Starts Xvfb on a free display, its number written to the file $1, with a
# screen of $2 (default 1600x1000), and sets `xvfb` to its process. Once it
# runs, SDL is sent to it (DISPLAY, SDL_VIDEODRIVER=x11) and away from any
# session bus; returns 1 when it has not started within two minutes.
#
# -noreset: with no client left, an X server resets itself, and a client that
# connects meanwhile is turned away ("connection reset by peer"). The checks'
# own short-lived clients (xwininfo, xdotool) leave it so between two looks,
# and a window opening just then failed to show.
start_xvfb() {
    Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 "${2:-1600x1000}x24" 3> "$1" 2>/dev/null &
    xvfb=$!
    local deadline=$((SECONDS + 120))
    until [ -s "$1" ]; do
        [ "$SECONDS" -ge "$deadline" ] && { echo "Xvfb did not start" >&2; return 1; }
        sleep 0.1
    done
    export DISPLAY=":$(head -n 1 "$1")" SDL_VIDEODRIVER=x11
    unset DBUS_SESSION_BUS_ADDRESS
}
