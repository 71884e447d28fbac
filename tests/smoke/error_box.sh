#!/usr/bin/env bash
# The error box's own process, on a virtual X display:
#   by hand  started as the program starts it (the marker set to its parent's
#            process id, a title and a message) from a shell whose process
#            group holds a bystander too. SIGTERM, SIGINT and SIGHUP end the
#            box and what SDL forked to draw it; the shell and the bystander
#            live on. Once more with SIGTERM (exec) where the shell, leading
#            a session and a group of its own with the bystander in it,
#            exec's the box: the box then leads that group, and still ends
#            alone.
#   unseen   the program without a sequencer says "Initialization failed with
#            error code 1." in a box whose process cannot start (status 127,
#            as when a library is gone after an upgrade; box_failure.c),
#            crashes as it starts, or is killed while it is shown. Each time
#            the message is on standard error and in application.log with
#            why, and no box is left on the screen.
#
#   error_box.sh <tarnwick executable>
set -euo pipefail
exe="$(realpath "$1")"
# For one wait to fail; ctest stops the whole at 600 s.
limit_s=60

for tool in Xvfb xwininfo cc setsid; do
    command -v "$tool" >/dev/null 2>&1 || { echo "SKIPPED: needs $tool"; exit 0; }
done

home="$(mktemp -d)"
pids=()
groups=()
cleanup() {
    for g in "${groups[@]}"; do kill -KILL -- "-$g" 2>/dev/null || true; done
    for p in "${pids[@]}"; do kill -KILL "$p" 2>/dev/null || true; done
    rm -rf "$home"
}
trap cleanup EXIT
unset WAYLAND_DISPLAY
export SDL_AUDIODRIVER=dummy
# In a sanitized build the exit statuses read here stay the program's own:
# the leak report at exit (of the X and D-Bus connections the libraries keep
# for the process's life) and the sanitizer's abort on the box's crash would
# replace them.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0:handle_segv=0"

. "$(dirname "$0")/xvfb.sh"
start_xvfb "$home/display" 1024x768 || { kill -KILL "$xvfb"; echo "FAILED: Xvfb did not start"; exit 1; }
pids+=("$xvfb")
disown

# Running, not a zombie.
alive() {
    local state
    state="$(ps -o stat= -p "$1" 2>/dev/null)" && [ -n "$state" ] && [ "${state:0:1}" != Z ]
}
# Waits for the file to hold something while the process lives.
wait_for_file_or_end() {
    local deadline=$((SECONDS + limit_s))
    until [ -s "$1" ] || ! alive "$2"; do
        [ "$SECONDS" -ge "$deadline" ] && return 1
        sleep 0.1
    done
}
# Windows whose quoted name matches (SDL names its box in UTF-8 only, which
# xdotool's search does not read).
window_count() {
    xwininfo -root -tree 2>/dev/null | grep -cE "^ +0x[0-9a-f]+ $1" || true
}
# Until a window whose quoted name matches is on the screen ("shown"), or
# none is ("gone").
wait_for_window() {
    local deadline=$((SECONDS + limit_s))
    until { [ "$2" = shown ] && [ "$(window_count "$1")" -gt 0 ]; } ||
          { [ "$2" = gone ] && [ "$(window_count "$1")" -eq 0 ]; }; do
        [ "$SECONDS" -ge "$deadline" ] && { echo "FAILED ($3): the window $1 is not $2"; return 1; }
        sleep 0.1
    done
}

status=0

for how in TERM INT HUP exec; do
    signal="$how"
    run="$home/by-hand-$how"
    mkdir -p "$run"
    title="Box started by hand $how"
    if [ "$how" = exec ]; then
        signal=TERM
        # The shell leads a session and a process group of its own with the
        # bystander in it, and becomes the box, whose parent is this script.
        setsid -w bash -c 'sleep 600 & echo $! > "$1/bystander"
            echo $$ > "$1/box"
            TARNWICK_ERROR_BOX_PARENT=$PPID exec "$2" "$3" "Started by hand."' _ "$run" "$exe" "$title" \
            2> /dev/null &
        box_job=$!
        groups+=("$box_job")
    else
        # A shell leading a session and a process group of its own, with a
        # bystander and the box in that group; the shell is the box's parent.
        setsid bash -c 'echo $$ > "$1/shell"
            sleep 600 & echo $! > "$1/bystander"
            TARNWICK_ERROR_BOX_PARENT=$$ "$2" "$3" "Started by hand." & echo $! > "$1/box"
            wait $! ; echo $? > "$1/box-status"
            sleep 600' _ "$run" "$exe" "$title" 2> /dev/null &
        groups+=($!)
        disown
    fi
    wait_for_window "\"$title\"" shown "by hand $how" || { status=1; continue; }
    bystander="$(cat "$run/bystander")"; box="$(cat "$run/box")"
    pids+=("$bystander" "$box")
    kill "-$signal" "$box"
    if [ "$how" = exec ]; then
        group="$box"
        code=0
        wait "$box_job" || code=$?
        echo "$code" > "$run/box-status"
        live=("$bystander")
        living="the bystander lives on"
    else
        shell="$(cat "$run/shell")"
        group="$shell"
        pids+=("$shell")
        wait_for_file_or_end "$run/box-status" "$shell" || true
        live=("$shell" "$bystander")
        living="the shell and the bystander live on"
    fi
    result="box ended $( [ -s "$run/box-status" ] && echo "with status $(cat "$run/box-status")" || echo "unseen")"
    killed=""
    for p in "${live[@]}"; do alive "$p" || killed+=" $p"; done
    if [ -z "$killed" ]; then
        echo "by hand $how: $result; $living"
    else
        echo "FAILED (by hand $how): $result; killed:$killed (of those that should live on: ${live[*]})"
        status=1
    fi
    # SDL's child too, once reaped: nothing of the box is left in its group.
    others_in_box_group() { pgrep -g "$box" | grep -vx "$bystander"; }
    deadline=$((SECONDS + limit_s))
    while others_in_box_group > /dev/null && [ "$SECONDS" -lt "$deadline" ]; do
        sleep 0.1
    done
    ! others_in_box_group > /dev/null || { echo "FAILED (by hand $how): processes left in the box's group"; status=1; }
    wait_for_window "\"$title\"" gone "by hand $how" || status=1
    kill -KILL -- "-$group" 2>/dev/null || true
done

if [ -e /dev/snd/seq ]; then
    echo "the unseen boxes are not tried: this machine has an ALSA sequencer, so the program starts"
else
    shim="$home/box_failure.so"
    cc -shared -fPIC -O2 -o "$shim" "$(dirname "$0")/box_failure.c"
    message="Initialization failed with error code 1."
    for how in 127 crash killed; do
        run="$home/unseen-$how"
        export HOME="$run/home" XDG_DATA_HOME="$run/data" XDG_CONFIG_HOME="$run/config"
        mkdir -p "$HOME"
        case "$how" in
        killed) "$exe" 2> "$run/stderr.txt" & ;;
        *) LD_PRELOAD="$shim" TARNWICK_BOX_FAILURE="$how" "$exe" 2> "$run/stderr.txt" & ;;
        esac
        program=$!
        pids+=("$program")
        # Each box it shows (the sequencer's, then the start-up's) is killed
        # once one is on the screen.
        deadline=$((SECONDS + limit_s))
        while [ "$how" = killed ] && alive "$program" && [ "$SECONDS" -lt "$deadline" ]; do
            if [ "$(window_count '"Tarnwick ')" -gt 0 ]; then
                for box in $(pgrep -P "$program" || true); do kill -KILL "$box" 2>/dev/null || true; done
            fi
            sleep 0.1
        done
        code=0
        wait "$program" || code=$?
        line="$(tail -n 1 "$XDG_DATA_HOME/Tarnwick/application.log" 2>/dev/null || true)"
        echo "unseen $how: exit $code; log: $line"
        [ "$code" -eq 1 ] || { echo "FAILED (unseen $how): exit $code, not 1"; status=1; }
        grep -qx "$message" "$run/stderr.txt" ||
            { echo "FAILED (unseen $how): the message is not on standard error"; cat "$run/stderr.txt"; status=1; }
        case "$how" in
        127) why="its process ended with status 127" ;;
        crash) why="its process ended on signal 11 (Segmentation fault)" ;;
        killed) why="its process ended on signal 9 (Killed)" ;;
        esac
        [[ "$line" == *" [ERROR] An error could not be shown in a box ($why): $message" ]] ||
            { echo "FAILED (unseen $how): not the last line of application.log"; status=1; }
        wait_for_window '"Tarnwick ' gone "unseen $how" || status=1
    done
fi

[ "$status" -eq 0 ] && echo "PASSED: the box signals no process but its own; an unseen box leaves its message"
exit "$status"
