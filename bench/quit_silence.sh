#!/usr/bin/env bash
# The user's quits and what stops them, for builds in turn in the same
# sequencer VM: keys 60 and 67 and the pedal held through a route to
# aseqdump (its lines stamped with the time they came), Xvfb and icewm (whose
# XEmbed tray holds the icon), no session bus. Cases (CASES, all by default),
# each RUNS times (3), the builds interleaved:
#   WAY          the quit by WAY (ctrlq, menu, tray) on a healthy disk
#   WAY-slow     every fsync made to take 8 s (tests/smoke/crash_shim.c) just
#                before the quit
#   WAY-slow-term  the same, and SIGTERM 1 s after the notes went off at the
#                sink (the quit is in its first save then)
#   stopped      SIGTERM, at once SIGSTOP, 5 s later SIGCONT
#   stopped-late the same, SIGSTOP once the notes went off at the sink (the
#                ending is in its saves then, every fsync 8 s): an ending
#                held past its last resort
#   piano-stuck  the built-in piano plays through SDL's disk driver into a
#                FIFO whose reader is then stopped, so its audio thread blocks
#                in a write; the quit from the menu. Then the keyboard's
#                playback choice the quit saved, the run's warnings about the
#                piano, and a restart on the same data folder, the piano on
#                SDL's disk driver into a file, the keys held: whether it
#                played them (the file's peak).
# For each: the exit status, the time from the quit (or signal) to the exit
# and to the notes' and pedal's release at the sink, what reached the sink,
# the .tmp files left in the data folder and the log's last line.
# The menu's and the tray's clicks wait for the menu to be drawn, the keys
# for the window to show them.
#
#   run-in-alsa-vm --cpus 2 -- bench/quit_silence.sh <session_end_peer> <artefact folder> <tarnwick>...
set -uo pipefail
timeout_s="${TARNWICK_SMOKE_TIMEOUT:-300}"
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/../tests/smoke/program_home.sh"
. "$here/../tests/smoke/session_end_lib.sh"
start_bench "$@"
need_sequencer_and Xvfb aseqdump xdotool xwininfo icewm import

build_crash_shim || exit 1

now_ns() { date +%s%N; }

# aseqdump as the synth, each line stamped with the time it came (ns).
start_synth() {
    dump="$home/$tag/aseqdump.txt"
    # aseqdump's own pid, so that stopping it ends the stamping too.
    stdbuf -oL aseqdump > >(while IFS= read -r line; do printf '%s000 %s\n' "${EPOCHREALTIME/./}" "$line"; done > "$dump") 2>&1 &
    pids+=($!)
    wait_for_line "$dump" "Waiting for data at port" || return 1
    synth="$(grep -oE 'port [0-9]+:[0-9]+' "$dump" | head -n 1 | cut -d' ' -f2)"
}

# The peer's keys, then the built-in piano chosen for the on-screen
# keyboard when `piano` is set: the peer's save of the routes preset writes
# editor.json (its recent list) first.
# With `editor_kept` set, the peer's editor.json is replaced by that file
# instead (a restart sees what the quit saved), the piano made to follow
# every route. `keys_pids` are aseqdump's
# and the peer's.
eval "lib_$(declare -f start_synth_and_keys)"
start_synth_and_keys() {
    lib_start_synth_and_keys || return 1
    keys_pids=("${pids[@]: -2}")
    if [ -n "${editor_kept:-}" ]; then
        # The piano follows every route, so that it hears the held keys.
        sed -E 's/"onscreenKeyboardVisualizationRouteUniqueId": [0-9]+/"onscreenKeyboardVisualizationRouteUniqueId": 18446744073709551615/' \
            "$editor_kept" > "$data/editor.json"
    elif [ -n "${piano:-}" ]; then
        sed -i -E 's/"onscreenKeyboardPlaybackUniqueId": [0-9]+/"onscreenKeyboardPlaybackUniqueId": 0/' "$data/editor.json"
    fi
}

# The largest magnitude of the 32-bit float samples in a file; 0 when there is none.
pcm_peak() {
    [ -s "$1" ] || { echo 0; return; }
    od -An -v -t f4 "$1" | awk '{ for (i = 1; i <= NF; i++) { v = $i < 0 ? -$i : $i; if (v > m) m = v } }
        END { printf "%.4f\n", m + 0 }'
}

# After the piano-stuck case's quit: the playback choice editor.json kept,
# the first run's warnings about the piano, then a restart on that data
# folder with the piano into a file and the keys held again, until the file
# holds sound (60 s at most). Sets `restart_result`, the RESULT line's tail
# (not printed into a command substitution, which would wait for every
# process started here).
piano_after_restart() {
    local choice given_up unable first_tag=$tag pcm peak=0 deadline
    choice="$(grep -oE '"onscreenKeyboardPlaybackUniqueId": [0-9]+' "$data/editor.json" | grep -oE '[0-9]+$')"
    given_up="$(grep -c "does not let go" "$data/application.log" 2>/dev/null)"
    unable="$(grep -c "Unable to start piano playback" "$data/application.log" 2>/dev/null)"
    local kept="$home/$first_tag/editor-after-quit.json"
    cp "$data/editor.json" "$kept"
    for p in "${keys_pids[@]}"; do kill "$p" 2>/dev/null; wait "$p" 2>/dev/null; done
    local tag="$first_tag-restart"
    mkdir -p "$home/$tag"
    pcm="$home/$tag/piano.f32"
    local restarted="failed to start"
    if editor_kept="$kept" start_with_keys_held env SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$pcm" "$exe"; then
        deadline=$((SECONDS + 60))
        while peak="$(pcm_peak "$pcm")"; awk -v p="$peak" 'BEGIN { exit !(p < 0.001) }' && [ "$SECONDS" -lt "$deadline" ]; do
            sleep 1
        done
        local bytes
        bytes="$(stat -c %s "$pcm" 2>/dev/null || echo 0)"
        kill -TERM "$program"
        wait_for_exit 30
        restarted="exit $code, piano file $bytes bytes, peak $peak"
    fi
    restart_result="editor.json playback $choice; first run: 'does not let go' $given_up, 'Unable to start piano"
    restart_result+=" playback' $unable; restart: $restarted, 'Unable to start piano playback' $(grep -c \
        "Unable to start piano playback" "$artefacts/session-end-stderr-$tag.txt" 2>/dev/null)"
}

# The ns at which the last of note 60's, note 67's and the pedal's release
# came at the sink after `since` (ns); empty while one is missing.
released_at() {
    awk -v since="$1" '$1 >= since {
        if (!n60 && $0 ~ /(Note off .* note 60,|Note on .* note 60, velocity 0|controller 123,)/) n60 = $1
        if (!n67 && $0 ~ /(Note off .* note 67,|Note on .* note 67, velocity 0|controller 123,)/) n67 = $1
        if (!ped && $0 ~ /controller 64, value 0/) ped = $1
    } END { if (n60 && n67 && ped) { m = n60; if (n67 > m) m = n67; if (ped > m) m = ped; print m } }' "$dump"
}

# A signature of the window's box around (x, y), relative to the window.
window_box() {
    import -window "$window" -crop "${3:-120x30}+$(($1 - 60))+$(($2 - 15))" +repage ppm:- 2>/dev/null | md5sum
}
# Until the box around (x, y) shows something else than `before`, and two looks agree.
wait_for_window_change() {
    local now previous="" deadline=$((SECONDS + timeout_s))
    while [ "$SECONDS" -lt "$deadline" ]; do
        now="$(window_box "$1" "$2")"
        [ "$now" != "$3" ] && [ "$now" = "$previous" ] && return 0
        [ "$now" != "$3" ] && previous="$now" || previous=""
        sleep 0.2
    done
    echo "FAILED ($tag): the window did not change at ($1, $2)"
    return 1
}
# The viewable windows of the screen, one id a line.
viewable_windows() {
    local w
    for w in $(xwininfo -root -tree 2>/dev/null | grep -oE '^ +0x[0-9a-f]+' | tr -d ' '); do
        xwininfo -id "$w" 2>/dev/null | grep -q 'Map State: IsViewable' && echo "$w"
    done | sort
}

# File, then Quit below it, in the 1280x800 window at scale 1.
file_x=50; file_y=18; quit_x=120; quit_y=206

# The quit by the way asked; `quit_ns` is when its last click or key went.
quit_by() {
    case "$1" in
    ctrlq)
        xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
        xdotool mousemove --window "$window" 640 300
        quit_ns="$(now_ns)"
        xdotool key --clearmodifiers ctrl+q
        ;;
    menu)
        local before
        before="$(window_box "$quit_x" "$quit_y")"
        xdotool mousemove --window "$window" "$file_x" "$file_y" click 1
        wait_for_window_change "$quit_x" "$quit_y" "$before" || return 1
        # Hovered, so the click lands on the drawn item.
        before="$(window_box "$quit_x" "$quit_y")"
        xdotool mousemove --window "$window" "$quit_x" "$quit_y"
        wait_for_window_change "$quit_x" "$quit_y" "$before" || return 1
        quit_ns="$(now_ns)"
        xdotool click 1
        ;;
    tray)
        local deadline=$((SECONDS + timeout_s)) before menu=""
        until find_tray_icon; do
            [ "$SECONDS" -ge "$deadline" ] && { echo "FAILED ($tag): no tray icon"; return 1; }
            sleep 0.2
        done
        before="$(viewable_windows)"
        xdotool mousemove --window "$icon" 4 4 click 1
        until [ -n "$menu" ]; do
            [ "$SECONDS" -ge "$deadline" ] && { echo "FAILED ($tag): no tray menu"; return 1; }
            menu="$(comm -13 <(echo "$before") <(viewable_windows) | head -n 1)"
        done
        # The menu holds the keyboard once it is shown: its second entry is Quit.
        quit_ns="$(now_ns)"
        xdotool key Down Down Return
        ;;
    esac
}

last_log_line() {
    grep -vE '^$' "$data/application.log" 2> /dev/null | tail -n 1 | cut -c21-400
}
temps_left() {
    local left
    left="$(cd "$data" && ls -- *.tmp 2> /dev/null | tr '\n' ' ')"
    echo "${left:-none}"
}
notes_at_sink() {
    grep -qE 'Note on .* note (60|67), velocity 100' "$dump" || { echo none; return; }
    [ -n "$(released_at 0)" ] && echo released || echo HANGING
}

# One case of one build; prints its RESULT line.
run_case() {
    local c=$1 way slow=no term=no started release_ms="-" took piano=""
    way="${c%%-*}"
    case "$c" in *-slow* | stopped-late) slow=yes ;; esac
    case "$c" in *-term) term=yes ;; esac
    local -a launch=(env LD_PRELOAD="$crash_shim" TARNWICK_CRASH_MARKER="$home/$tag/marker" "$exe")
    if [ "$c" = piano-stuck ]; then
        # Off the shared folder, which has no FIFOs.
        local pcm
        pcm="$(mktemp -u /tmp/quit-silence-pcm.XXXXXX)"
        mkfifo "$pcm" || return 1
        cat "$pcm" > /dev/null &
        reader=$!
        pids+=("$reader")
        launch=(env SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$pcm" "$exe")
        way=menu
        piano=yes
    fi
    start_with_keys_held "${launch[@]}" || return 1
    # Its window, not its tray icon of the same name.
    local w
    for w in $(xdotool search --onlyvisible --name '^Tarnwick' 2>/dev/null); do
        [ "$(xwininfo -id "$w" | awk '/^  Width/ {print $NF}')" -ge 400 ] && window="$w"
    done
    if [ "$slow" = yes ]; then
        echo slow-fsync > "$home/$tag/marker.new" && mv "$home/$tag/marker.new" "$home/$tag/marker"
        wait_for_line "$artefacts/session-end-stderr-$tag.txt" 'crash-shim: slow-fsync' || return 1
    fi
    if [ "$c" = piano-stuck ]; then
        # The piano's audio thread blocks once the pipe is full.
        kill -STOP "$reader"
        local deadline=$((SECONDS + 60)) stuck=no t
        while [ "$stuck" = no ] && [ "$SECONDS" -lt "$deadline" ]; do
            for t in /proc/"$program"/task/*; do
                grep -q 'pipe_write' "$t/wchan" 2>/dev/null && stuck=yes
            done
            sleep 0.2
        done
        [ "$stuck" = yes ] || { echo "FAILED ($tag): the piano's thread never blocked"; return 1; }
    fi
    if [ "$c" = stopped ] || [ "$c" = stopped-late ]; then
        quit_ns="$(now_ns)"
        kill -TERM "$program"
        if [ "$c" = stopped-late ]; then
            # Once the ending has released the notes, in its saves.
            local deadline=$((SECONDS + 60))
            until [ -n "$(released_at "$quit_ns")" ] || [ "$SECONDS" -ge "$deadline" ]; do sleep 0.05; done
        fi
        kill -STOP "$program"
        sleep 5
        kill -CONT "$program"
    else
        quit_by "$way" || return 1
    fi
    started=$quit_ns
    if [ "$term" = yes ]; then
        # A second after the release, which comes first: in the first
        # save, with every fsync 8 s.
        local deadline=$((SECONDS + 60))
        until [ -n "$(released_at "$started")" ] || [ "$SECONDS" -ge "$deadline" ]; do sleep 0.05; done
        sleep 1
        kill -TERM "$program"
    fi
    wait_for_exit 30
    took="$(ms_since "$started")"
    local at
    at="$(released_at "$started")"
    [ -n "$at" ] && release_ms=$(((at - started) / 1000000))
    [ "$code" = 999 ] && took="over 30000"
    echo "RESULT $build_name $c: exit $code after $took ms, notes off at the sink after $release_ms ms," \
        "notes $(notes_at_sink); .tmp left: $(temps_left) | $(last_log_line)"
    if [ "$c" = piano-stuck ]; then
        piano_after_restart
        echo "RESULT $build_name $c then restart: $restart_result"
    fi
}

runs="${RUNS:-3}"
cases="${CASES:-ctrlq ctrlq-slow ctrlq-slow-term menu-slow menu-slow-term tray-slow tray-slow-term stopped piano-stuck}"
n=0
for c in $cases; do
    for run in $(seq 1 "$runs"); do
        for exe in "${builds[@]}"; do
            n=$((n + 1))
            build_name="${exe#"$PWD"/}"
            tag="$n-$c-$run"
            begin_case
            start_tray_desktop "$home/$tag"
            run_case "$c" || echo "RESULT $build_name $c: FAILED to set up"
            stop_all
        done
    done
done
