#!/usr/bin/env bash
# The user's quit while the update check's request is under way, for builds
# in turn in the same sequencer VM (Xvfb and icewm, no session bus): the
# update host made this machine in the VM's own /etc/hosts, where a listener
# on port 443 takes the connection and never answers; or the VM's name
# server made a listener on this machine that never answers. Cases (CASES,
# all by default), each RUNS times (3), the builds interleaved:
#   listener-ctrlq   Ctrl+Q as soon as the listener has the connection
#   listener-close   the window manager's close (icewm's Alt+F4) then
#   listener-term    SIGTERM then
#   dns-ctrlq        Ctrl+Q as soon as the name server has the question
#   dns-close        the window manager's close then
#   off-ctrlq        the update check off: Ctrl+Q once the window is drawn
# For each: the exit status, the time from the quit to the exit, and the
# log's last line. The window is 480x360, whose first frames the emulator
# draws sooner: the quit is taken at the next frame.
#
#   run-in-alsa-vm --cpus 4 -- bench/quit_update_request.sh <artefact folder> <tarnwick>...
set -uo pipefail
timeout_s="${TARNWICK_SMOKE_TIMEOUT:-300}"
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/../tests/smoke/program_home.sh"
. "$here/../tests/smoke/session_end_lib.sh"
artefacts="$(realpath -m "$1")"
shift
builds=()
for b in "$@"; do builds+=("$(realpath "$b")"); done
shots="$artefacts"
make_home
need_sequencer_and Xvfb xdotool xwininfo icewm python3
[ "$(id -u)" = 0 ] || { echo "SKIPPED: changes the VM's /etc/hosts and /etc/resolv.conf: run it in the VM"; exit 0; }

cases="${CASES:-listener-ctrlq listener-close listener-term dns-ctrlq dns-close off-ctrlq}"
runs="${RUNS:-3}"
cp /etc/hosts "$home/hosts"
cp /etc/resolv.conf "$home/resolv.conf" 2>/dev/null || : > "$home/resolv.conf"

# A listener on 127.0.0.1 that takes what comes and never answers: tcp 443
# (each connection held) or udp 53; a line in $3 for each.
listen_silently() {
    python3 -u -c '
import socket, sys
tcp = sys.argv[1] == "tcp"
s = socket.socket(socket.AF_INET, socket.SOCK_STREAM if tcp else socket.SOCK_DGRAM)
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("127.0.0.1", int(sys.argv[2])))
held = []
if tcp:
    s.listen(8)
print("listening", flush=True)
while True:
    if tcp:
        held.append(s.accept()[0])
        print("connected", flush=True)
    else:
        s.recvfrom(4096)
        print("asked", flush=True)
' "$1" "$2" > "$3" 2>&1 &
    pids+=($!)
    wait_for_line "$3" '^listening'
}

# The update host (or the name server) pointed at a silent listener; sets
# heard, the line that tells the request is under way.
point_the_update_check() {
    cp "$home/hosts" /etc/hosts
    cp "$home/resolv.conf" /etc/resolv.conf
    case "$1" in
    listener)
        echo "127.0.0.1 updates.tarnwick.app" >> /etc/hosts
        listen_silently tcp 443 "$home/$tag/listener.txt" || return 1
        heard='^connected'
        ;;
    dns)
        printf 'nameserver 127.0.0.1\n' > /etc/resolv.conf
        listen_silently udp 53 "$home/$tag/listener.txt" || return 1
        heard='^asked'
        ;;
    off)
        heard=''
        ;;
    esac
}

quit_by() {
    case "$1" in
    ctrlq)
        xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
        xdotool key --clearmodifiers ctrl+q
        ;;
    close)
        xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
        xdotool key --clearmodifiers alt+F4
        ;;
    term)
        kill -TERM "$program"
        ;;
    esac
}

echo "build case run exit ms last-line"
for run in $(seq 1 "$runs"); do
    for c in $cases; do
        for b in "${!builds[@]}"; do
            exe="${builds[$b]}"
            server="${c%%-*}" way="${c#*-}"
            tag="build$b-$c-$run"
            begin_case
            check=true
            [ "$server" = off ] && check=false
            printf '{"settings": {"checkForUpdatesOnStartup": %s, "hideWelcomeOnStartup": true}}' "$check" \
                > "$data/settings.json"
            # A small window, whose first frames the emulator draws sooner.
            printf '{"x": 0, "y": 0, "width": 480, "height": 360}' > "$data/window.json"
            if ! start_tray_desktop "$home/$tag" || ! point_the_update_check "$server"; then
                echo "FAILED ($tag): no desktop or no listener"; stop_all; continue
            fi
            # The request starts with the first frame: the quit follows it at once.
            if [ -n "$heard" ]; then
                launch_program
                wait_for_line "$home/$tag/listener.txt" "$heard" || { stop_all; continue; }
            else
                launch_until_drawn || { stop_all; continue; }
            fi
            window="$(xdotool search --sync --onlyvisible --limit 1 --name '^Tarnwick' | head -n 1)"
            started=$(date +%s%N)
            quit_by "$way"
            wait_for_exit 60
            ms=$(ms_since "$started")
            # A close that never came: the window manager may have gone.
            desktop=""
            [ "$code" = 999 ] && ! pgrep -x icewm > /dev/null && desktop=" (icewm had gone)"
            echo "build$b $c $run $code $ms $(tail -n 1 "$data/application.log" | cut -c21-)$desktop"
            stop_all
        done
    done
done
cp "$home/hosts" /etc/hosts
cp "$home/resolv.conf" /etc/resolv.conf
