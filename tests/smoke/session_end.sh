#!/usr/bin/env bash
# Every way a desktop session ends the real program, inside the sequencer VM:
# Xvfb, aseqdump as the synth, and session_end_peer playing keys 60 and 67
# with the sustain pedal held down through a route. Then, one run each:
#   display  the window resized, 2 s later the X server killed
#   sigterm  the tempo changed (the routes unsaved), then SIGTERM
#   sighup   SIGHUP
# Each must end with status 0, with note-offs for 60 and 67 (or All Notes
# Off) and the pedal up at aseqdump, every JSON file of the data folder valid;
# the display run with the new size in window.json, the SIGTERM run with one
# WARNING naming what was not saved. And:
#   sigkill-editor    the visualizer shown with Ctrl+5 (editor.json),
#   sigkill-settings  the tempo locked with a click on the status bar
#                     (settings.json),
#            then SIGKILL 5 s after the window showed it: the choice is in
#            the file, and still there after the next start.
# The time from each ending to the exit is printed, in milliseconds.
#
#   session_end.sh <tarnwick> <session_end_peer> <artefact folder> [<screenshot folder>]
set -euo pipefail
exe="$(realpath "$1")"
peer="$(realpath "$2")"
artefacts="$3"
shots="${4:-$artefacts}"
timeout_s="${TARNWICK_SMOKE_TIMEOUT:-300}"

if [ ! -e /dev/snd/seq ]; then
    echo "SKIPPED: needs an ALSA sequencer (run it through scripts/test-smoke)"
    exit 0
fi
for tool in Xvfb aseqdump xdotool jq; do
    command -v "$tool" >/dev/null 2>&1 || { echo "SKIPPED: needs $tool"; exit 0; }
done

mkdir -p "$artefacts" "$shots"
home="$(mktemp -d "$artefacts/home.XXXXXX")"
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill -KILL "$p" 2>/dev/null || true; done
    rm -rf "$home"
}
trap cleanup EXIT
. "$(dirname "$0")/program_home.sh"

# Where the status bar's tempo field and its lock are in the 1280x800 window
# (no window manager: the window is at the screen's corner).
tempo_x=1238; tempo_y=782
lock_x=1197

fresh_data_folder() {
    use_fresh_data_folder "$home/$1"
    printf '{"x": 0, "y": 0, "width": 1280, "height": 800}' > "$data/window.json"
}

# Waits until the file has a line matching the pattern.
wait_for_line() {
    local deadline=$((SECONDS + timeout_s))
    until grep -qE "$2" "$1" 2>/dev/null; do
        [ "$SECONDS" -ge "$deadline" ] && { echo "FAILED ($tag): no \"$2\" in $1"; return 1; }
        sleep 0.2
    done
}

# The program started on the current data folder with the keys held at
# aseqdump; sets program, dump and window.
start_with_keys_held() {
    dump="$home/$tag/aseqdump.txt"
    stdbuf -oL aseqdump > "$dump" 2>&1 &
    pids+=($!)
    wait_for_line "$dump" "Waiting for data at port" || return 1
    local synth
    synth="$(grep -oE 'port [0-9]+:[0-9]+' "$dump" | head -n 1 | cut -d' ' -f2)"
    "$peer" hold "$synth" > "$home/$tag/peer.txt" 2>&1 &
    pids+=($!)
    wait_for_line "$home/$tag/peer.txt" '^ready' || return 1
    # The program keeps a picture of one of its first frames there: once it
    # is written, the window has been drawn (the first frames are slow under
    # the emulator, with Mesa compiling its shaders).
    export TARNWICK_SCREENSHOT="$shots/session-end-$tag.png"
    rm -f "$TARNWICK_SCREENSHOT"
    "$exe" > "$artefacts/session-end-stdout-$tag.txt" 2> "$artefacts/session-end-stderr-$tag.txt" &
    program=$!
    pids+=("$program")
    wait_for_line "$dump" 'controller 64, value 127' || return 1
    local deadline=$((SECONDS + timeout_s))
    until [ -s "$TARNWICK_SCREENSHOT" ]; do
        [ "$SECONDS" -ge "$deadline" ] && { echo "FAILED ($tag): no frame drawn"; return 1; }
        sleep 0.2
    done
    unset TARNWICK_SCREENSHOT
    sleep 1
    grep -qE 'Note on .* note 60, velocity 100' "$dump" && grep -qE 'Note on .* note 67, velocity 100' "$dump" || {
        echo "FAILED ($tag): the keys did not reach aseqdump"; cat "$dump"; return 1; }
    window="$(xdotool search --sync --onlyvisible --limit 1 --name '^Tarnwick' | head -n 1)"
}

# Waits for the program to end; checks status 0 and what reached the synth after the keys.
check_ending() {
    local started=$1 code=0 deadline=$((SECONDS + timeout_s))
    while kill -0 "$program" 2>/dev/null && [ "$SECONDS" -lt "$deadline" ]; do
        sleep 0.05
    done
    if kill -0 "$program" 2>/dev/null; then
        echo "FAILED ($tag): still running ${timeout_s} s after the ending"
        return 1
    fi
    wait "$program" || code=$?
    echo "$tag: exit status $code, $((($(date +%s%N) - started) / 1000000)) ms after the ending"
    local status=0
    [ "$code" -eq 0 ] || { echo "FAILED ($tag): exit status $code"; status=1; }
    # What came after the pedal went down.
    local after
    after="$(sed -n '/controller 64, value 127/,$p' "$dump")"
    for note in 60 67; do
        echo "$after" | grep -qE "Note off .* note $note,|Note on .* note $note, velocity 0|controller 123," || {
            echo "FAILED ($tag): no note-off for $note"; status=1; }
    done
    echo "$after" | grep -qE 'controller 64, value 0' || { echo "FAILED ($tag): no pedal up"; status=1; }
    echo "$tag: at the synth after the keys:"
    echo "$after" | tail -n +2 | sed 's/^/    /'
    for f in "$data"/*.json; do
        jq empty "$f" 2> /dev/null || { echo "FAILED ($tag): $(basename "$f") is not valid JSON"; status=1; }
    done
    grep -E 'WARNING|ERROR' "$artefacts/session-end-stderr-$tag.txt" | sed "s/^/$tag log: /" || true
    return "$status"
}

# A signature of the screen around (x, y) of the window (at the screen's corner).
box_signature() {
    local size="${3:-120x30}"
    import -window root -crop "$size+$(($1 - ${size%x*} / 2))+$(($2 - ${size#*x} / 2))" +repage ppm:- 2>/dev/null |
        md5sum
}
# Waits until the box around (x, y) (of the size given, 120x30 if none) shows
# something else than the signature given and two looks agree (the frame is
# drawn); prints the new signature. Frames are slow under the emulator, and
# this Dear ImGui sees only the last pointer state of each frame: each step
# waits for the window to show it.
wait_for_change() {
    local now previous="" deadline=$((SECONDS + timeout_s))
    while [ "$SECONDS" -lt "$deadline" ]; do
        now="$(box_signature "$1" "$2" "${4:-}")"
        if [ "$now" != "$3" ] && [ "$now" = "$previous" ]; then
            echo "$now"
            return 0
        fi
        [ "$now" != "$3" ] && previous="$now" || previous=""
        sleep 0.5
    done
    echo "FAILED ($tag): the window did not change at ($1, $2)" >&2
    return 1
}
# Points at (x, y); the signature of what is shown there then.
point_at() {
    xdotool mousemove --window "$window" "$1" "$2"
    sleep 1
    box_signature "$1" "$2"
}
# Drags the tempo field 60 px to the right: a faster tempo, the routes unsaved.
drag_tempo() {
    local before
    before="$(point_at "$tempo_x" "$tempo_y")"
    xdotool mousedown 1
    sleep 1
    for step in 1 2 3 4 5; do
        xdotool mousemove --window "$window" "$((tempo_x + 12 * step))" "$tempo_y"
        sleep 0.3
    done
    wait_for_change "$tempo_x" "$tempo_y" "$before" > /dev/null || return 1
    xdotool mouseup 1
    xdotool mousemove --window "$window" 640 300
}
# The signature around (x, y) once two looks half a second apart agree.
settled_signature() {
    local now previous=""
    for _ in $(seq 1 120); do
        now="$(box_signature "$1" "$2" "${3:-}")"
        [ "$now" = "$previous" ] && break
        previous="$now"
        sleep 0.5
    done
    echo "$now"
}
# Shows the visualizer with Ctrl+5 (a choice kept in editor.json), the keys
# held until the window shows it, as smoke.sh holds Ctrl+Q: `changed_ns` is
# when it did.
show_visualizer() {
    # Without a window manager nobody gives the window the keyboard.
    xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
    xdotool mousemove --window "$window" 640 300
    local before
    before="$(settled_signature 640 400 1280x800)"
    xdotool keydown --clearmodifiers ctrl+5
    local deadline=$((SECONDS + timeout_s))
    until [ "$(box_signature 640 400 1280x800)" != "$before" ]; do
        [ "$SECONDS" -ge "$deadline" ] && { xdotool keyup ctrl+5; echo "FAILED ($tag): Ctrl+5 showed nothing"; return 1; }
        sleep 0.2
    done
    changed_ns="$(date +%s%N)"
    xdotool keyup ctrl+5
}
# Locks the tempo with a click on the lock beside it (a setting kept in
# settings.json): `changed_ns` is when the window first showed it closed.
lock_tempo() {
    xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
    xdotool mousemove --window "$window" 640 300
    local open lit now
    open="$(settled_signature "$lock_x" "$tempo_y" 16x16)"
    # Hovered first (the open lock lights up), so the click lands on a known item.
    xdotool mousemove --window "$window" "$lock_x" "$tempo_y"
    lit="$(wait_for_change "$lock_x" "$tempo_y" "$open" 16x16)" || return 1
    xdotool click 1
    local deadline=$((SECONDS + timeout_s))
    while now="$(box_signature "$lock_x" "$tempo_y" 16x16)"; [ "$now" = "$open" ] || [ "$now" = "$lit" ]; do
        [ "$SECONDS" -ge "$deadline" ] && { echo "FAILED ($tag): the click did not lock the tempo"; return 1; }
        sleep 0.2
    done
    changed_ns="$(date +%s%N)"
    xdotool mousemove --window "$window" 640 300
}

run_case() {
    tag="$1"
    mkdir -p "$home/$tag"
    fresh_data_folder "$tag"
    start_virtual_display "$home/xdisplay"
    pids+=("$xvfb")
    start_with_keys_held || return 1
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
    sigkill-editor | sigkill-settings)
        local file=editor.json key=visualizerVisible
        if [ "$tag" = sigkill-settings ]; then
            file=settings.json key=settings.internalClockBpmLocked
            lock_tempo || status=1
        else
            show_visualizer || status=1
        fi
        # Written about 2 s after the change; when is told (for the log).
        local since_ms written_ms=""
        while since_ms=$((($(date +%s%N) - changed_ns) / 1000000)); [ "$since_ms" -lt 4000 ]; do
            [ -z "$written_ms" ] && [ "$(jq -r ".$key" "$data/$file")" = true ] && written_ms=$since_ms
            sleep 0.2
        done
        [ "$since_ms" -lt 5000 ] && sleep "$(awk -v ms="$since_ms" 'BEGIN { print (5000 - ms) / 1000 }')"
        kill -KILL "$program"
        wait "$program" 2>/dev/null || true
        echo "$tag: $file held the change ${written_ms:-(not yet)} ms after the window showed it;" \
            "SIGKILL $((($(date +%s%N) - changed_ns) / 1000000)) ms after"
        local kept
        kept="$(jq -r ".$key" "$data/$file")"
        echo "$tag: $file after SIGKILL: $key $kept"
        [ "$kept" = true ] || { echo "FAILED ($tag): the change shown 5 s before SIGKILL is not in $file"; status=1; }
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
    for p in "${pids[@]}"; do kill -KILL "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done
    pids=()
    return "$status"
}

status=0
for c in ${TARNWICK_SESSION_END_CASES:-display sigterm sighup sigkill-editor sigkill-settings}; do
    run_case "$c" || status=1
done
[ "$status" -eq 0 ] && echo "PASSED: every ending released the keys and pedal, exited 0 and kept the files"
exit "$status"
