#!/usr/bin/env bash
# Every way a desktop session ends the real program, inside the sequencer VM:
# Xvfb, aseqdump as the synth, and session_end_peer playing keys 60 and 67
# with the sustain pedal held down through a route. Then, one run each:
#   display  the window resized, 2 s later the X server killed
#   sigterm  the tempo changed (the routes unsaved), then SIGTERM
#   sighup   SIGHUP
#   quit-slow-disk  every fsync made to take 3 s (crash_shim.c), then Ctrl+Q:
#            the notes and the pedal go off while the first save is still
#            under way, and the saves run into the quit's limit: the program
#            ends with 1 and a last line saying how far they got
#   errorbox an ERROR box open (the port refresh made to fail by
#            fail_port_refresh.c), then SIGTERM
# Each must end with status 0, with note-offs for 60 and 67 (or All Notes
# Off) and the pedal up at aseqdump, every JSON file of the data folder valid,
# application.log's last line naming the files saved, written after them;
# the display run with the new size in window.json, the SIGTERM run with one
# WARNING naming what was not saved, the errorbox run with nothing of the
# program left (the box neither), its client gone from the sequencer and a
# new start going live. And:
#   sigkill-editor    the visualizer shown with Ctrl+5 (editor.json),
#   sigkill-settings  the tempo locked with a click on the status bar
#                     (settings.json),
#            written by the program without a quit, then SIGKILL: the choice
#            is in the file, and still there after the next start (how soon
#            it is written is measured by bench/state_save_latency.sh).
# Cases: TARNWICK_SESSION_END_CASES (all by default).
# The time from each ending to the exit is printed, in milliseconds.
#
#   session_end.sh <tarnwick> <session_end_peer> <artefact folder> [<screenshot folder>]
set -euo pipefail
exe="$(realpath "$1")"
peer="$(realpath "$2")"
artefacts="$3"
shots="${4:-$artefacts}"
timeout_s="${TARNWICK_SMOKE_TIMEOUT:-300}"

. "$(dirname "$0")/program_home.sh"
need_sequencer_and Xvfb aseqdump xdotool jq

. "$(dirname "$0")/session_end_lib.sh"
make_home

run_case() {
    tag="$1"
    begin_case
    if [ "$tag" = errorbox ]; then
        start_with_an_error_box || return 1
    elif [ "$tag" = quit-slow-disk ]; then
        TARNWICK_SLOW_FSYNC_MS=3000 start_with_keys_held env LD_PRELOAD="$crash_shim" \
            TARNWICK_CRASH_MARKER="$home/$tag/marker" "$exe" || return 1
    else
        start_with_keys_held || return 1
    fi
    local status=0 started
    case "$tag" in
    display)
        # Once the window shows the new size (the old corner, with the tempo, is outside it).
        local corner
        corner="$(box_signature "$tempo_x" "$tempo_y")"
        xdotool windowsize "$window" 1100 700
        wait_for_change "$tempo_x" "$tempo_y" "$corner" > /dev/null || status=1
        sleep 2
        started="$(date +%s%N)"
        kill -KILL "$xvfb"
        check_ending "$started" || status=1
        local size
        size="$(jq -r '"\(.width)x\(.height)"' "$data/window.json")"
        echo "display: window.json holds $size"
        [ "$size" = 1100x700 ] || { echo "FAILED (display): not the 1100x700 of 2 s before"; status=1; }
        ;;
    sigterm)
        drag_tempo || status=1
        sleep 1
        import -window root "$shots/session-end-$tag-tempo.png" 2>/dev/null || true
        started="$(date +%s%N)"
        kill -TERM "$program"
        check_ending "$started" || status=1
        local warnings
        warnings="$(grep -c 'Quitting on SIGTERM with unsaved changes to the routes' \
            "$artefacts/session-end-stderr-$tag.txt" || true)"
        [ "$warnings" = 1 ] || { echo "FAILED (sigterm): $warnings warnings about the unsaved routes, not 1"; status=1; }
        ;;
    sighup)
        started="$(date +%s%N)"
        kill -HUP "$program"
        check_ending "$started" || status=1
        ;;
    quit-slow-disk)
        check_slow_disk_quit || status=1
        ;;
    errorbox)
        started="$(date +%s%N)"
        kill -TERM "$program"
        check_ending "$started" || status=1
        check_ending_line || status=1
        what_is_left || { echo "FAILED (errorbox): the box outlived the program"; status=1; }
        echo "errorbox: $left"
        ;;
    sigkill-editor | sigkill-settings)
        local file=editor.json key=visualizerVisible
        if [ "$tag" = sigkill-settings ]; then
            file=settings.json key=settings.internalClockBpmLocked
            lock_tempo || status=1
        else
            show_visualizer || status=1
        fi
        # The program writes it by itself, about 2 s after the change on a
        # machine with time to spare (bench/state_save_latency.sh measures
        # how soon); the test waits for it, as long as a start may take, then
        # kills the program at once.
        local since_ms written_ms=""
        while since_ms=$((($(date +%s%N) - changed_ns) / 1000000)); [ "$since_ms" -lt $((timeout_s * 1000)) ]; do
            [ "$(jq -r ".$key" "$data/$file")" = true ] && { written_ms=$since_ms; break; }
            sleep 0.2
        done
        kill -KILL "$program"
        wait "$program" 2>/dev/null || true
        echo "$tag: $file held the change ${written_ms:-(not within ${timeout_s} s)} ms after the window showed it;" \
            "SIGKILL $((($(date +%s%N) - changed_ns) / 1000000)) ms after"
        local kept
        kept="$(jq -r ".$key" "$data/$file")"
        echo "$tag: $file after SIGKILL: $key $kept"
        [ "$kept" = true ] || { echo "FAILED ($tag): the change shown is not in $file without a quit"; status=1; }
        # The next start reads it (and its quit writes back what it read); its
        # picture shows it.
        local next_shot="$shots/session-end-$tag-next-start.png" deadline=$((SECONDS + timeout_s))
        rm -f "$next_shot"
        TARNWICK_SCREENSHOT="$next_shot" "$exe" > "$artefacts/session-end-stdout-$tag-again.txt" \
            2> "$artefacts/session-end-stderr-$tag-again.txt" &
        program=$!
        pids+=("$program")
        until [ -s "$next_shot" ] || [ "$SECONDS" -ge "$deadline" ]; do
            sleep 0.2
        done
        kill -TERM "$program"
        wait "$program" || status=1
        kept="$(jq -r ".$key" "$data/$file")"
        echo "$tag: after the next start and quit: $key $kept"
        [ "$kept" = true ] || { echo "FAILED ($tag): the next start lost the change"; status=1; }
        ;;
    esac
    case "$tag" in display | sigterm | sighup) check_ending_line || status=1 ;; esac
    stop_all
    return "$status"
}

# application.log's last line of the ending names the files it saved, and
# none of them was written after it.
check_ending_line() {
    local log="$data/application.log" line
    line="$(grep -E '\] Quit on ' "$log" | tail -n 1)"
    echo "$tag: the ending's line: $line"
    echo "$line" | grep -qE '\[(INFO|WARNING)\] Quit on .* with every note released; saved .*settings\.json' ||
        { echo "FAILED ($tag): the ending's line does not name the files saved"; return 1; }
    local f
    for f in window.json config.json editor.json settings.json remote-control.json; do
        echo "$line" | grep -q "$f" || continue
        [ "$data/$f" -nt "$log" ] && { echo "FAILED ($tag): $f was written after the ending's line"; return 1; }
    done
    return 0
}

# Ctrl+Q with every fsync slow: a save is still under way (its .tmp file
# there) when the release has reached the synth; the program ends within the
# quit's limit with 1, its last line naming what it was writing.
check_slow_disk_quit() {
    echo slow-fsync > "$home/$tag/marker.new" && mv "$home/$tag/marker.new" "$home/$tag/marker"
    wait_for_line "$artefacts/session-end-stderr-$tag.txt" 'crash-shim: slow-fsync' || return 1
    xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
    xdotool mousemove --window "$window" 640 300
    local started code=0 status=0 after line
    started="$(date +%s%N)"
    xdotool key --clearmodifiers ctrl+q
    local deadline=$((SECONDS + timeout_s))
    until compgen -G "$data/*.tmp" > /dev/null; do
        [ "$SECONDS" -ge "$deadline" ] || ! kill -0 "$program" 2> /dev/null && break
        sleep 0.05
    done
    after="$(sed -n '/controller 64, value 127/,$p' "$dump")"
    if ! compgen -G "$data/*.tmp" > /dev/null; then
        echo "FAILED ($tag): no save seen under way"; status=1
    elif ! echo "$after" | grep -qE 'controller 64, value 0'; then
        echo "FAILED ($tag): the pedal was still down while $(cd "$data" && ls -- *.tmp) was written"; status=1
    fi
    while kill -0 "$program" 2>/dev/null && [ "$SECONDS" -lt "$deadline" ]; do sleep 0.05; done
    wait "$program" || code=$?
    line="$(tail -n 1 "$data/application.log")"
    echo "$tag: exit $code after $((($(date +%s%N) - started) / 1000000)) ms; last line: $line"
    [ "$code" = 1 ] || { echo "FAILED ($tag): exit status $code, not 1"; status=1; }
    echo "$line" | grep -qE '\[ERROR\] The quit did not finish within [0-9]+ ms, waiting on writing [a-z.-]+; saved .*; not saved .*; the notes had been released\. The program ends here\.$' ||
        { echo "FAILED ($tag): the last line does not say how far the quit got"; status=1; }
    for note in 60 67; do
        echo "$after" | grep -qE "Note off .* note $note,|Note on .* note $note, velocity 0|controller 123," ||
            { echo "FAILED ($tag): no note-off for $note"; status=1; }
    done
    return "$status"
}

build_port_refresh_shim || exit 1
build_crash_shim || exit 1
status=0
for c in ${TARNWICK_SESSION_END_CASES:-display sigterm sighup errorbox sigkill-editor sigkill-settings}; do
    run_case "$c" || status=1
done
[ "$status" -eq 0 ] && echo "PASSED: every ending released the keys and pedal, exited 0 and kept the files"
exit "$status"
