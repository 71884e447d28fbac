# shellcheck shell=bash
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
#
# With a third argument, a file, the server admits only the clients that show
# the cookie written there, as a desktop's X server does, and XAUTHORITY names
# it. The cookie is for any display number (family "wild", no number), since
# the number is known only once the server runs.
start_xvfb() {
    local auth=()
    if [ -n "${3:-}" ]; then
        (umask 077 && : > "$3") || return 1
        # 4d49...31 is "MIT-MAGIC-COOKIE-1", the cookie's protocol, in hex.
        echo "ffff 0000  0000  0012 4d49542d4d414749432d434f4f4b49452d31 0010 $(mcookie)" |
            xauth -q -f "$3" nmerge - || return 1
        auth=(-auth "$3")
    fi
    Xvfb -displayfd 3 "${auth[@]}" -noreset -nolisten tcp -screen 0 "${2:-1600x1000}x24" 3> "$1" 2>/dev/null &
    xvfb=$!
    local deadline=$((SECONDS + 120))
    until [ -s "$1" ]; do
        [ "$SECONDS" -ge "$deadline" ] && { echo "Xvfb did not start" >&2; return 1; }
        sleep 0.1
    done
    export DISPLAY=":$(head -n 1 "$1")" SDL_VIDEODRIVER=x11
    [ -z "${3:-}" ] || export XAUTHORITY="$3"
    unset DBUS_SESSION_BUS_ADDRESS
}
