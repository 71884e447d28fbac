#!/usr/bin/env bash
# Endings at awkward moments, for builds in turn in the same sequencer VM:
# keys 60 and 67 and the pedal held through a route to aseqdump, Xvfb with
# no window manager. Cases (CASES, all by default):
#   display@S, sigterm@S  the X server killed / SIGTERM S seconds after the
#                         launch (0.25 to 5 in steps of 0.25 by default)
#   display+S, sigterm+S  the same S seconds after the keys reached the synth
#                         (MIDI is live; the window may not be up yet)
#   shown      SIGTERM with the window up: the yardstick for the times
#   errorbox   an ERROR box open (the port refresh made to fail by
#              tests/smoke/fail_port_refresh.c, a new port to refresh for),
#              SIGTERM: nothing of the program left, and a new start goes live
#   second     a second copy's "already running" box, SIGTERM to it: the
#              first copy keeps running, its notes held, and nothing of the
#              second (its refusal, its ending's line) is in its
#              application.log
#   nohup      started with nohup, SIGHUP: still running and routing
#   fulldisk   the data folder on a full 4 MB tmpfs, the tempo locked (a
#              setting), the space freed: the setting in its file within 3 s,
#              with one ERROR and one INFO
#   kill-SIG, kill-SIG-idle  kill -SIG (SEGV, BUS, ABRT, QUIT, TRAP) with the
#              keys held, or with none: the program ends at once with the
#              signal's status (started with SIGQUIT at its default, as from
#              a terminal, not ignored as a script's background job)
#   stderr-gone  started as `tarnwick 2>&1 | tee`, the keys held, tee killed,
#              then a new client on the sequencer (the program logs its
#              refresh) and SIGTERM: the program runs on and ends as any
#              SIGTERM does; application.log tells once that standard error
#              went away
#   crash=WORD  a real crash from tests/smoke/crash_shim.c (preloaded; WORD
#              says where), with the keys held: thread, term-thread,
#              stdout-thread, term-stdout and ui-live end at once with 139;
#              ui crashes the UI thread inside Xlib once the X server is
#              killed, and must end with 0 and the notes released;
#              hold-stdout keeps standard output's lock, then SIGTERM: the
#              ending goes on without it and ends with 1 within 3 s;
#              stuck-send stops the next send for good, then SIGTERM: the
#              worker does not answer, and the ending ends with 1 within 3 s;
#              making crashes the UI thread inside Xlib as it makes the
#              window, the display there (the word written before the
#              start): a crash like any other, 139 at once with one line
# DESKTOP=icewm runs each case under icewm, whose XEmbed tray the program's
# icon goes to (GTK starts then); without it there is no window manager and
# no tray. STEPS=S1,S2,... with display+ or sigterm+ as CASES runs that kind
# at each step, e.g. the display-loss sweep:
#   CASES=display+ STEPS=$(seq -s, 0 0.15 3) DESKTOP=icewm
# The display+ and sigterm+ lines also say when the program's window was
# made and shown, and when its tray icon was embedded, from the launch.
# Each case prints one line beginning "RESULT"; a failed check says FAILED.
#
#   run-in-alsa-vm --cpus 2 -- bench/early_endings.sh <session_end_peer> <artefact folder> <tarnwick>...
set -uo pipefail
timeout_s="${TARNWICK_SMOKE_TIMEOUT:-300}"
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/../tests/smoke/program_home.sh"
. "$here/../tests/smoke/session_end_lib.sh"
start_bench "$@"

build_port_refresh_shim || exit 1
build_crash_shim || exit 1

# What reached the synth: "none" (no key came through), "released" (note-off
# 60 and 67 or All Notes Off, and the pedal up, after the keys) or "HANGING".
notes_at_synth() {
    grep -qE 'Note on .* note (60|67), velocity 100' "$dump" || { echo none; return; }
    local after ok=1
    after="$(sed -n '/controller 64, value 127/,$p' "$dump")"
    for note in 60 67; do
        echo "$after" | grep -qE "Note off .* note $note,|Note on .* note $note, velocity 0|controller 123," || ok=0
    done
    echo "$after" | grep -qE 'controller 64, value 0' || ok=0
    [ "$ok" = 1 ] && echo released || echo HANGING
}

# The root window's new, reparented and mapped windows, each line of xev's
# stamped with the time in microseconds; stopped with the case.
watch_windows() {
    xev -root -event substructure 2> /dev/null |
        while IFS= read -r line; do printf '%s %s\n' "${EPOCHREALTIME/./}" "$line"; done > "$home/$tag/windows.txt" &
    pids+=($!)
    sleep 0.5
}

# When the program's window was made and shown, and its tray icon embedded
# (reparented by the tray), in ms from `launched` (ns); "-" when not seen.
window_times() {
    local launched_us=$(($1 / 1000)) windows="$home/$tag/windows.txt" window made shown tray
    window="$(grep -oE 'window 0x[0-9a-f]+, \([0-9-]+,[0-9-]+\), width 1280, height 800' "$windows" |
        head -n 1 | cut -d' ' -f2 | tr -d ,)"
    stamp_of() { awk -v t="$launched_us" -v re="$1" '$0 ~ re { print int(($1 - t) / 1000) " ms"; exit }' "$windows"; }
    made="-"; shown="-"
    if [ -n "$window" ]; then
        made="$(stamp_of "window $window, \\(")"
        shown="$(awk -v t="$launched_us" -v w="$window" '/MapNotify/ { m = 1; next }
            m && $0 ~ "window " w "," { print int(($1 - t) / 1000) " ms"; exit } { m = 0 }' "$windows")"
    fi
    tray="$(awk -v t="$launched_us" -v w="${window:-none}" '/ReparentNotify/ { r = 1; next }
        r && $0 !~ "window " w "," && / parent / { print int(($1 - t) / 1000) " ms"; exit } { r = 0 }' "$windows")"
    echo "window made ${made:--}, shown ${shown:--}, tray icon embedded ${tray:--}"
}

early_case() { # display|sigterm, seconds, "@" (from the launch) or "+" (from the keys reaching the synth)
    local kind=$1 delay=$2 from=$3 started
    start_synth_and_keys || return 1
    watch_windows
    local launched
    launched="$(date +%s%N)"
    launch_program "$exe"
    ( wait_for_line "$dump" 'controller 64, value 127' && ms_since "$launched" > "$home/$tag/keys-ms" ) \
        > /dev/null 2>&1 &
    pids+=($!)
    if [ "$from" = + ]; then
        wait_for_line "$dump" 'controller 64, value 127' || return 1
    fi
    sleep "$delay"
    started="$(date +%s%N)"
    if [ "$kind" = display ]; then kill -KILL "$xvfb"; else kill -TERM "$program"; fi
    wait_for_exit 10
    local took notes verdict=ok
    took="$(ms_since "$started")"
    notes="$(notes_at_synth)"
    # Before any note reached the synth, ending at all is enough (a signal
    # before the program takes it ends it with 143; a display gone before
    # SDL starts, with 1); after, the notes must be released, with status 0
    # within 2 s.
    if [ "$code" = 999 ] || [ "$notes" = HANGING ]; then verdict=FAILED
    elif [ "$notes" = released ] && { [ "$code" != 0 ] || [ "$took" -gt 2000 ]; }; then verdict=FAILED
    fi
    local last
    last="$(grep -vE '^$' "$artefacts/session-end-stderr-$tag.txt" | tail -n 1 | cut -c1-100)"
    local keys_ms="never"
    [ -s "$home/$tag/keys-ms" ] && keys_ms="$(cat "$home/$tag/keys-ms") ms"
    echo "RESULT $build_name $kind$from$delay: exit $code after $took ms, notes $notes (the keys came through" \
        "$keys_ms after the launch; $(window_times "$launched")): $verdict | $last | log: $(last_log_line)"
}

# SIGTERM to the program; sets code, took (ms until it was gone) and notes.
sigterm_and_wait() {
    local started
    started="$(date +%s%N)"
    kill -TERM "$program"
    wait_for_exit 10
    took="$(ms_since "$started")"
    notes="$(notes_at_synth)"
}

# The yardstick: SIGTERM once the window is up, the ending the main loop
# already had before start-up endings were watched.
shown_case() {
    start_with_keys_held "$exe" || return 1
    sigterm_and_wait
    local verdict=ok
    { [ "$code" = 0 ] && [ "$notes" = released ]; } || verdict=FAILED
    echo "RESULT $build_name shown: SIGTERM with the window up: exit $code after $took ms, notes $notes: $verdict"
}

errorbox_case() {
    start_with_an_error_box || return 1
    import -window root "$shots/early-endings-errorbox-$build_name.png" 2>/dev/null || true
    sigterm_and_wait
    local verdict=ok
    { [ "$code" = 0 ] && [ "$notes" = released ] && [ "$took" -le 2000 ]; } || verdict=FAILED
    local ending_line
    ending_line="$(tail -n 1 "$data/application.log")"
    what_is_left || verdict=FAILED
    echo "RESULT $build_name errorbox: exit $code after $took ms, notes $notes; $left: $verdict"
    echo "    $build_name application.log: $ending_line"
}

second_case() {
    start_with_keys_held "$exe" || return 1
    local first=$program
    local offs_before log_before
    offs_before="$(grep -cE 'Note off|controller 64, value 0|controller 123,' "$dump" || true)"
    log_before="$(wc -l < "$data/application.log")"
    tag="$tag-second" launch_program "$exe"
    wait_for_line "$artefacts/session-end-stderr-$tag-second.txt" 'Another copy of the program is running' || return 1
    wait_for_box || return 1
    import -window root "$shots/early-endings-second-$build_name.png" 2>/dev/null || true
    local started
    started="$(date +%s%N)"
    kill -TERM "$program"
    wait_for_exit 10
    local took alive=no offs verdict=ok
    took="$(ms_since "$started")"
    sleep 1
    kill -0 "$first" 2>/dev/null && alive=yes
    offs="$(grep -cE 'Note off|controller 64, value 0|controller 123,' "$dump" || true)"
    { [ "$code" != 999 ] && [ "$took" -le 2000 ] && [ "$alive" = yes ] && [ "$offs" = "$offs_before" ]; } ||
        verdict=FAILED
    local boxes
    boxes="$(($(program_processes) - 1))"
    [ "$boxes" = 0 ] || verdict=FAILED
    # The second copy's lines are on its own standard error only.
    local second_lines
    second_lines="$(tail -n +"$((log_before + 1))" "$data/application.log" |
        grep -cE 'Another copy of the program|while starting up|SIG[A-Z]+ (in|sent|from)' || true)"
    [ "$second_lines" = 0 ] || verdict=FAILED
    echo "RESULT $build_name second: the second copy's exit $code after $took ms; the first alive: $alive," \
        "its notes still held: $([ "$offs" = "$offs_before" ] && echo yes || echo no); other processes of the" \
        "program left: $boxes; the second's lines in the first's application.log: $second_lines: $verdict"
    grep -vE '^$' "$artefacts/session-end-stderr-$tag-second.txt" | tail -n 1 | cut -c1-160 |
        sed "s/^/    $build_name the second's stderr: /"
    tail -n +"$((log_before + 1))" "$data/application.log" | head -n 5 | cut -c1-160 |
        sed "s/^/    $build_name the first's application.log since: /"
    # Then the first copy ends: nothing of either is left, and a new start goes live.
    program=$first
    sigterm_and_wait
    verdict=ok
    { [ "$code" = 0 ] && [ "$notes" = released ]; } || verdict=FAILED
    what_is_left || verdict=FAILED
    echo "RESULT $build_name second-then-first: exit $code after $took ms, notes $notes; $left: $verdict"
}

nohup_case() {
    start_with_keys_held nohup "$exe" || return 1
    kill -HUP "$program"
    sleep 3
    local alive=no subscribed=no verdict=ok
    kill -0 "$program" 2>/dev/null && alive=yes
    # Still routing: the keys' subscription stands, and the release at the
    # quit that follows comes through the route.
    aconnect -l | grep -q 'Connecting To' && subscribed=yes
    local started
    started="$(date +%s%N)"
    kill -TERM "$program"
    wait_for_exit 10
    local notes
    notes="$(notes_at_synth)"
    { [ "$alive" = yes ] && [ "$subscribed" = yes ] && [ "$code" = 0 ] && [ "$notes" = released ]; } ||
        verdict=FAILED
    echo "RESULT $build_name nohup: alive 3 s after SIGHUP: $alive, subscribed: $subscribed; then SIGTERM:" \
        "exit $code after $(ms_since "$started") ms, notes $notes: $verdict"
}

fulldisk_case() {
    # The data folder on a small tmpfs of its own, filled once the window is up.
    cp -a "$XDG_DATA_HOME" "$home/$tag/data-copy"
    mount -t tmpfs -o size=4m tmpfs "$XDG_DATA_HOME" || { echo "FAILED ($tag): no tmpfs"; return 1; }
    cp -a "$home/$tag/data-copy/." "$XDG_DATA_HOME/"
    start_with_keys_held "$exe" || return 1
    dd if=/dev/zero of="$XDG_DATA_HOME/filler" bs=64k 2>/dev/null || true
    local log="$artefacts/session-end-stderr-$tag.txt"
    local errors_before
    errors_before="$(grep -c 'ERROR' "$log" || true)"
    lock_tempo || return 1
    local changed=$changed_ns
    sleep 6 # the write is due 2 s after the change; a few tries fail meanwhile
    local held_full
    held_full="$(jq -r '.settings.internalClockBpmLocked' "$data/settings.json" 2>/dev/null)"
    local freed
    rm -f "$XDG_DATA_HOME/filler"
    freed="$(date +%s%N)"
    local written_ms=""
    while [ "$(ms_since "$freed")" -lt 6000 ]; do
        if [ "$(jq -r '.settings.internalClockBpmLocked' "$data/settings.json" 2>/dev/null)" = true ]; then
            written_ms="$(ms_since "$freed")"
            break
        fi
        sleep 0.1
    done
    sleep 1
    local errors infos verdict=ok
    errors="$(($(grep -c 'ERROR' "$log" || true) - errors_before))"
    infos="$(grep -c 'INFO.*settings.json' "$log" || true)"
    { [ -n "$written_ms" ] && [ "$written_ms" -le 3000 ] && [ "$errors" = 1 ] && [ "$infos" = 1 ]; } ||
        verdict=FAILED
    echo "RESULT $build_name fulldisk: in the file while full: $held_full; after the space was freed:" \
        "${written_ms:-not within 6000} ms; ERRORs $errors, INFOs naming settings.json $infos: $verdict"
    grep -E 'ERROR|INFO.*settings' "$log" | tail -n 4 | sed "s/^/    $build_name log: /"
    kill -TERM "$program"
    wait_for_exit 10
    umount "$XDG_DATA_HOME"
}

# The last line of application.log, cut to 160 characters.
last_log_line() {
    grep -vE '^$' "$data/application.log" 2> /dev/null | tail -n 1 | cut -c1-160
}

# What the status means: the signal's ("SIGSEGV") or the exit code's.
status_name() {
    case "$1" in
    131) echo "131 (SIGQUIT)" ;; 133) echo "133 (SIGTRAP)" ;; 134) echo "134 (SIGABRT)" ;;
    135) echo "135 (SIGBUS)" ;; 139) echo "139 (SIGSEGV)" ;; 141) echo "141 (SIGPIPE)" ;;
    999) echo "still running" ;; *) echo "$1" ;;
    esac
}

kill_case() { # SEGV|BUS|ABRT|QUIT|TRAP, idle (no keys) or held
    local signal=$1 held=$2 want
    case "$signal" in SEGV) want=139 ;; BUS) want=135 ;; ABRT) want=134 ;; QUIT) want=131 ;; TRAP) want=133 ;; esac
    # SIGQUIT as a terminal leaves it, not ignored as in a script's background job.
    local start=(env --default-signal=QUIT "$exe")
    if [ "$held" = held ]; then
        start_with_keys_held "${start[@]}" || return 1
    else
        { start_synth && launch_until_drawn "${start[@]}"; } || return 1
    fi
    local started took notes verdict=ok
    started="$(date +%s%N)"
    kill -"$signal" "$program"
    wait_for_exit 10
    took="$(ms_since "$started")"
    notes="$(notes_at_synth)"
    [ "$code" = "$want" ] || verdict=FAILED
    echo "RESULT $build_name kill-$signal-$held: exit $(status_name "$code") after $took ms, notes $notes: $verdict" \
        "| $(last_log_line)"
}

crash_case() { # a word of crash_shim.c
    local word=$1 want=139
    case "$word" in ui) want=0 ;; hold-stdout | stuck-send) want=1 ;; esac
    local marker="$home/$tag/crash-marker"
    start_with_keys_held env LD_PRELOAD="$crash_shim" TARNWICK_CRASH_MARKER="$marker" "$exe" || return 1
    local started took notes verdict=ok
    echo "$word" > "$marker.new"
    started="$(date +%s%N)"
    mv "$marker.new" "$marker"
    case "$word" in
    ui)
        # Once the UI thread waits in the shim for the server to go.
        sleep 1
        started="$(date +%s%N)"
        kill -KILL "$xvfb"
        ;;
    hold-stdout | stuck-send)
        [ "$word" = hold-stdout ] && { wait_for_line "$artefacts/session-end-stderr-$tag.txt" 'crash-shim: hold-stdout' ||
            return 1; }
        sleep 0.5
        started="$(date +%s%N)"
        kill -TERM "$program"
        ;;
    esac
    wait_for_exit 10
    took="$(ms_since "$started")"
    # A crash of the shim's own is timed from the moment it came.
    local crashed_ns
    crashed_ns="$(grep -oE "crash-shim: $word at [0-9]+" "$artefacts/session-end-stderr-$tag.txt" | awk '{ print $4 }')"
    case "$word" in ui | hold-stdout | stuck-send) ;; *) [ -n "$crashed_ns" ] && took="$(ms_since "$crashed_ns")" ;; esac
    notes="$(notes_at_synth)"
    [ "$code" = "$want" ] || verdict=FAILED
    # A stuck send holds the sequencer: the notes cannot be released then,
    # but the program must still end within 3 s.
    if [ "$want" != 139 ] && { { [ "$notes" != released ] && [ "$word" != stuck-send ]; } || [ "$took" -gt 3000 ]; }; then
        verdict=FAILED
    fi
    echo "RESULT $build_name crash=$word: exit $(status_name "$code") after $took ms, notes $notes: $verdict" \
        "| $(last_log_line)"
}

# Started as `tarnwick 2>&1 | tee log`, no tray, no session bus: the reader
# killed, then a new client the program logs its refresh for, then SIGTERM.
stderr_gone_case() {
    # Not on the shared folder, which takes no pipe.
    local pipe
    pipe="$(mktemp -u /tmp/tarnwick-stderr.XXXXXX)"
    mkfifo "$pipe" || return 1
    tee "$home/$tag/tee.txt" < "$pipe" > /dev/null &
    local reader=$!
    pids+=("$reader")
    start_with_keys_held sh -c 'exec "$1" > "$2" 2>&1' _ "$exe" "$pipe" || return 1
    kill -KILL "$reader"
    wait "$reader" 2> /dev/null
    aseqdump > /dev/null 2>&1 &
    pids+=($!)
    # Until the program has logged the refresh (or ended on it).
    local deadline=$((SECONDS + 30)) running=no
    while kill -0 "$program" 2> /dev/null && [ "$SECONDS" -lt "$deadline" ] &&
        ! grep -q 'Refreshing ALSA MIDI ports' "$data/application.log" 2> /dev/null; do
        sleep 0.2
    done
    sleep 1
    kill -0 "$program" 2> /dev/null && running=yes
    local verdict=ok told
    if [ "$running" = yes ]; then
        sigterm_and_wait
    else
        took=-; code=0; wait "$program" || code=$?; notes="$(notes_at_synth)"
    fi
    rm -f "$pipe"
    told="$(grep -c 'Standard error could not be written' "$data/application.log" 2> /dev/null || true)"
    { [ "$running" = yes ] && [ "$code" = 0 ] && [ "$notes" = released ] && [ "$told" = 1 ]; } || verdict=FAILED
    echo "RESULT $build_name stderr-gone: running after the reader went and a new client came: $running;" \
        "$([ "$running" = yes ] && echo "then SIGTERM: ")exit $(status_name "$code") after $took ms, notes $notes;" \
        "told in application.log: $told: $verdict | $(last_log_line)"
}

# The UI thread crashes inside Xlib as it makes the window, the display there.
making_case() {
    local marker="$home/$tag/crash-marker"
    echo making > "$marker"
    start_synth_and_keys || return 1
    launch_program env LD_PRELOAD="$crash_shim" TARNWICK_CRASH_MARKER="$marker" "$exe"
    wait_for_exit "$timeout_s"
    local crashed_ns took=- notes verdict=ok
    crashed_ns="$(grep -oE "crash-shim: making at [0-9]+" "$artefacts/session-end-stderr-$tag.txt" | awk '{ print $4 }')"
    [ -n "$crashed_ns" ] && took="$(ms_since "$crashed_ns")"
    notes="$(notes_at_synth)"
    local lines
    lines="$(grep -c 'SIGSEGV' "$data/application.log" 2> /dev/null || true)"
    # The time is said, not judged: under the emulator an exit alone can take seconds.
    { [ "$code" = 139 ] && [ "$lines" = 1 ]; } || verdict=FAILED
    echo "RESULT $build_name crash=making: exit $(status_name "$code") after $took ms, notes $notes, crash lines" \
        "$lines: $verdict | $(last_log_line)"
}

cases="${CASES:-}"
if [ -n "${STEPS:-}" ]; then
    kinds=$cases
    cases=""
    for kind in $kinds; do
        for step in ${STEPS//,/ }; do cases+=" $kind$step"; done
    done
elif [ -z "$cases" ]; then
    for kind in display sigterm; do
        for step in $(seq 1 20); do cases+=" $kind@$(awk -v s="$step" 'BEGIN { printf "%.2f", s / 4 }')"; done
    done
    cases+=" errorbox second nohup fulldisk"
fi
n=0
for c in $cases; do
    for exe in "${builds[@]}"; do
        n=$((n + 1))
        build_name="$(basename "$exe")"
        tag="$n-${c//[@+]/-}-$build_name"
        begin_case
        [ "${DESKTOP:-none}" = icewm ] && start_tray_desktop "$home/$tag"
        case "$c" in
        display@* | sigterm@*) early_case "${c%@*}" "${c#*@}" @ ;;
        display+* | sigterm+*) early_case "${c%+*}" "${c#*+}" + ;;
        shown) shown_case ;;
        errorbox) errorbox_case ;;
        second) second_case ;;
        nohup) nohup_case ;;
        fulldisk) fulldisk_case ;;
        kill-*-idle) kill_case "$(echo "$c" | cut -d- -f2)" idle ;;
        kill-*) kill_case "${c#kill-}" held ;;
        crash=making) making_case ;;
        crash=*) crash_case "${c#crash=}" ;;
        stderr-gone) stderr_gone_case ;;
        esac || echo "RESULT $build_name $c: FAILED to set up"
        stop_all
    done
done
