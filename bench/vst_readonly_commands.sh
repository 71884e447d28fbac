#!/usr/bin/env bash
# A plug-in edit made through the real window while the plug-in's commands
# folder is read-only (a read-only bind mount, which stops root as well),
# inside the sequencer VM. A stand-in plug-in keeps one instance file fresh;
# the pointer opens the instance's route from the plug-ins window, switches
# its arpeggiator off, moves over the window for 3 s, closes the route window,
# and then the folder is made writable again. Prints the log's warnings, the
# failed writes with the route window open and closed (counted by strace),
# and whether and when the edit reached the command file. Several builds run
# one after the other in one VM, each with a fresh data folder. Screenshots
# go to build/screenshots/vst-readonly-LABEL-*.png; the log, stderr and
# strace's record to build/evidence/vst-readonly/LABEL/. Not part of CI.
#
#   bench/vst_readonly_commands.sh LABEL:TARNWICK_EXECUTABLE...   (starts the VM itself)
set -euo pipefail
self="$(readlink -f "$0")"
cd "$(dirname "$self")/.."
[ $# -gt 0 ] || { echo "usage: $0 LABEL:TARNWICK_EXECUTABLE..." >&2; exit 2; }
# VST_STRACE=0 leaves strace out (no count of failed writes).
vm_args=(--cpus "${VM_CPUS:-2}" --module 'snd-virmidi midi_devs=1' --env "VST_STRACE=${VST_STRACE:-1}")
. bench/window_display.sh
run_in_sequencer_vm_if_needed "$self" "$@"

. bench/vm_desktop.sh
work="$(mktemp -d)"
commands=""
trap '{ kill -KILL $(jobs -p); wait; [ -n "$commands" ] && umount "$commands"; } 2>/dev/null || true' EXIT
start_vm_desktop "$work"
now_s() { date +%s.%N; }

# Runs one build through the steps: run_build LABEL EXECUTABLE.
run_build() {
    local label="$1" exe shots=build/screenshots evidence="build/evidence/vst-readonly/$1" home="$work/$1"
    exe="$(realpath "$2")"
    echo "== $label ($exe), load in the VM: $(cut -d' ' -f1-3 /proc/loadavg)"
    mkdir -p "$shots" "$evidence"
    rm -f "$shots/vst-readonly-$label-"*.png
    use_fresh_data_folder "$home"
    # A 1280x800 window showing the plug-ins window and the log (with its
    # INFO lines) on the left, where the user once put them by hand, and
    # the instance's route window on the right when it opens. The ids are
    # the CRC-32 of the windows' ids (from "###" on); 18192827456798508426
    # is the pseudo-route of ab-12. Nothing asks for the network or shows
    # the welcome dialog.
    printf '{"settings": {"checkForUpdatesOnStartup": false, "hideWelcomeOnStartup": true}}' > "$data/settings.json"
    printf '{"x": 0, "y": 0, "width": 1280, "height": 800}' > "$data/window.json"
    printf '{"vstVisible": true, "logVisible": true, "showInfoLogs": true, "routingVisible": false, "portsVisible": false, "keyboardVisible": false}' \
        > "$data/editor.json"
    printf '%s\n' '[Window][###vst_plugins]' 'Pos=8,40' 'Size=620,300' 'Collapsed=0' '' \
        '[Window][###log]' 'Pos=8,350' 'Size=620,415' 'Collapsed=0' '' \
        '[Window][###route_config_18192827456798508426]' 'Pos=640,40' 'Size=632,725' 'Collapsed=0' '' \
        '[TarnwickRegions][Placed]' '0x5AECF660' '0x746232E8' '0xF8ACF5BC' > "$data/ui.ini"

    # The stand-in plug-in: instance ab-12 with one arpeggiator, its
    # heartbeat renewed every half second (an instance 4 s old is dropped).
    local bridge="$data/vst3"
    commands="$bridge/commands"
    mkdir -p "$bridge/instances" "$commands"
    (
        while :; do
            printf '{"instanceId": "ab-12", "version": "1.9.0-za410v6", "name": "Router", "hostName": "Live", "trackName": "Keys", "revision": 5, "modifiers": [], "processors": [{"kind": "arpeggiator", "uniqueId": 1, "active": true}], "heartbeatMs": %s}' \
                "$(now_ms)" > "$bridge/instances/.ab-12.tmp"
            mv "$bridge/instances/.ab-12.tmp" "$bridge/instances/ab-12.json"
            sleep 0.5
        done
    ) &
    local plugin=$!
    mount --bind "$commands" "$commands"
    mount -o remount,ro,bind "$commands"
    if touch "$commands/probe" 2>/dev/null; then
        echo "FAILED: the commands folder still takes files"
        return 1
    fi
    echo "commands folder read-only (root cannot write it either)"

    # strace stops the program only at openat (a seccomp filter) and keeps
    # the failed ones with their time. The program's own picture of one of
    # its first frames says that it draws.
    local trace=(strace -f --seccomp-bpf -qq -Z -ttt -e trace=openat -o "$home/strace.txt")
    [ "${VST_STRACE:-1}" = 1 ] || trace=()
    touch "$home/strace.txt"
    TARNWICK_SCREENSHOT="$home/first-frame.png" "${trace[@]}" "$exe" > "$home/stdout.txt" 2> "$home/stderr.txt" &
    local program=$!
    for _ in $(seq 1 3000); do
        [ -s "$home/first-frame.png" ] && grep -qs "VST instance connected" "$log" && break
        sleep 0.1
    done
    sleep 2
    local window
    window="$(xdotool search --sync --onlyvisible --limit 1 --name '^Tarnwick' | head -n 1)"
    # Where the window's inside is on the screen, under the window manager's frame.
    local wx wy
    wx="$(xwininfo -id "$window" | awk '/Absolute upper-left X/ {print $NF}')"
    wy="$(xwininfo -id "$window" | awk '/Absolute upper-left Y/ {print $NF}')"
    shot() { import -window root -crop "1280x800+$wx+$wy" +repage "$shots/vst-readonly-$label-$1.png"; }
    # A signature of the box x y w h of the window.
    box() { import -window root -crop "$3x$4+$((wx + $1))+$((wy + $2))" +repage ppm:- | md5sum; }
    # Clicks at x y in the window and waits until the box x y w h shows the
    # result: changed, and the same in two looks in a row (at most $7 looks).
    click_and_wait() {
        local before now previous="" looks=0
        before="$(box "$3" "$4" "$5" "$6")"
        xdotool mousemove --window "$window" "$1" "$2" click 1
        while [ "$looks" -lt "${7:-240}" ]; do
            sleep 0.5
            now="$(box "$3" "$4" "$5" "$6")"
            [ "$now" != "$before" ] && [ "$now" = "$previous" ] && return 0
            previous="$now"
            looks=$((looks + 1))
        done
        echo "no change in the window after the click at $1 $2" >&2
        import -window root "$shots/vst-readonly-$label-no-change-$1-$2.png"
        return 1
    }
    # Failed openings in the commands folder between two times, with their rate.
    failed_writes() {
        local n
        n="$(awk -v from="$1" -v to="$2" '/vst3\/commands\// && $2 >= from && $2 < to {n++} END {print n + 0}' \
            "$home/strace.txt")"
        printf '%d in %.1f s (%.1f/s)' "$n" "$(echo "$2 - $1" | bc)" "$(echo "$n / ($2 - $1)" | bc -l)"
    }
    command_file() {
        [ -e "$commands/ab-12.json" ] || { echo "none"; return; }
        python3 -c 'import json,sys; c=json.load(open(sys.argv[1])); print("revision", c["revision"], "arpeggiator active:", c["processors"][0]["active"])' \
            "$commands/ab-12.json"
    }
    shot 1-plugins

    # The edit button of the instance's row opens its route window on the
    # right; its arpeggiator section opens with a click on its header.
    click_and_wait 543 268 640 40 632 60
    click_and_wait 739 285 640 300 640 160
    shot 2-route-open
    local t_edit t_move t_moved t_close t_writable
    t_edit="$(now_s)"
    click_and_wait 821 416 800 396 40 40 # the arpeggiator's on/off switch
    # The pointer moving over the window for 3 s, so that frames are drawn
    # one after the other; then resting for 2 s.
    t_move="$(now_s)"
    local step=0
    while [ "$(echo "$(now_s) < $t_move + 3" | bc)" = 1 ]; do
        xdotool mousemove --window "$window" $((700 + step % 50 * 10)) 650
        step=$((step + 1))
    done
    t_moved="$(now_s)"
    sleep 2
    shot 3-edited
    t_close="$(now_s)"
    # The route window's close button, until its title has gone: the
    # warning's toast can lie over the button for a few seconds.
    local tries=0
    until click_and_wait 1257 58 650 45 230 25 40; do
        tries=$((tries + 1))
        [ "$tries" -lt 4 ] || return 1
    done
    sleep 5
    shot 4-closed
    mount -o remount,rw,bind "$commands"
    t_writable="$(now_s)"
    local arrived=never start
    start=$(now_ms)
    echo "failed writes in the commands folder with the route window open: $(failed_writes "$t_edit" "$t_close")," \
        "of which $(failed_writes "$t_move" "$t_moved") while the pointer moved over the window"
    echo "failed writes after the route window was closed: $(failed_writes "$t_close" "$t_writable")"
    echo "WARNING lines in application.log while read-only: $(grep -c '\[WARNING\]' "$log" || true)"
    echo "commands folder writable again"
    for _ in $(seq 1 300); do
        [ -e "$commands/ab-12.json" ] && { arrived="after $(($(now_ms) - start)) ms"; break; }
        sleep 0.1
    done
    echo "command file: $arrived, $(command_file)"
    for _ in $(seq 1 100); do grep -q 'reached its command file' "$log" && break; sleep 0.1; done
    sleep 2
    shot 5-writable

    # The keys go to the window that has the focus: the window manager is
    # asked to give it, and a click on an empty spot of the window gives it.
    xdotool windowactivate "$window" 2>/dev/null || true
    xdotool mousemove --window "$window" 1000 300 click 1
    sleep 1
    xdotool key --clearmodifiers ctrl+q
    local code="none within 30 s" start_quit
    start_quit=$(now_ms)
    for _ in $(seq 1 300); do
        kill -0 "$program" 2>/dev/null || { wait "$program" && code=0 || code=$?; break; }
        sleep 0.1
    done
    echo "quit with Ctrl+Q: exit $code after $(($(now_ms) - start_quit)) ms"
    if kill -0 "$program" 2>/dev/null; then
        local pid
        pid="$(cat /proc/$program/task/*/children 2>/dev/null | awk '{print $1}')"
        [ -n "$pid" ] || pid=$program
        for t in /proc/$pid/task/*; do
            echo "  thread $(cat $t/comm): state $(sed 's/^.*) //' $t/stat | cut -d' ' -f1), wchan $(cat $t/wchan), syscall $(cut -d' ' -f1 $t/syscall)"
        done
        kill -TERM "$pid"
        for _ in $(seq 1 600); do kill -0 "$program" 2>/dev/null || break; sleep 0.1; done
        kill -0 "$program" 2>/dev/null && kill -KILL "$pid" "$program"
        wait "$program" && code=0 || code=$?
        echo "then SIGTERM: exit $code after $(($(now_ms) - start_quit)) ms"
    fi
    echo "command file after the quit: $(command_file)"
    echo "failed writes after the folder became writable: $(failed_writes "$t_writable" "$(now_s)")"
    echo "log lines at WARNING and about the command file:"
    grep -E 'WARNING|command file' "$log" | sed 's/^/  /' || echo "  none"
    cp "$log" "$home/stderr.txt" "$home/strace.txt" "$evidence/"
    kill -KILL "$plugin" 2>/dev/null || true
    wait "$plugin" 2>/dev/null || true
    umount "$commands"
    commands=""
}

for build in "$@"; do
    run_build "${build%%:*}" "${build#*:}"
done
