# Sourced by tests/smoke/session_end.sh and quit_line.sh and by
# bench/early_endings.sh and quit_silence.sh: the real program under Xvfb in
# the sequencer VM with keys 60 and 67 and the pedal held through a route to
# aseqdump, and what an ending left there.
# Uses exe, peer, home, artefacts, shots, timeout_s, pids and tag from the
# script that sources it (and program_home.sh).

# Where the status bar's tempo field and its lock are in the 1280x800 window
# (no window manager: the window is at the screen's corner).
tempo_x=1238; tempo_y=782
lock_x=1197

# The case `tag` begins: a folder of its own with a fresh data folder (the
# window at the screen's corner), on a virtual display of its own.
begin_case() {
    mkdir -p "$home/$tag"
    use_fresh_data_folder "$home/$tag"
    printf '{"x": 0, "y": 0, "width": 1280, "height": 800}' > "$data/window.json"
    start_virtual_display "$home/xdisplay"
    pids+=("$xvfb")
}

ms_since() { echo $((($(date +%s%N) - $1) / 1000000)); }

# Waits up to `limit` seconds for the program to end; sets code (999: still running).
wait_for_exit() {
    local limit=$1 deadline
    deadline=$(($(date +%s%N) + limit * 1000000000))
    while kill -0 "$program" 2>/dev/null && [ "$(date +%s%N)" -lt "$deadline" ]; do sleep 0.05; done
    if kill -0 "$program" 2>/dev/null; then code=999; return; fi
    code=0
    wait "$program" || code=$?
}

# The program's icon in a tray (small, named after it, shown): sets icon.
find_tray_icon() {
    icon=""
    local w
    for w in $(xdotool search --name '^Tarnwick' 2>/dev/null); do
        [ "$(xwininfo -id "$w" | awk '/^  Width/ {print $NF}')" -lt 100 ] &&
            xwininfo -id "$w" | grep -q 'Map State: IsViewable' && icon="$w"
    done
    [ -n "$icon" ]
}

# icewm on the display, with no session bus, so that the program's icon goes
# to icewm's XEmbed tray; returns once the tray is there (1 when it is not
# within timeout_s). $1: the case's folder.
start_tray_desktop() {
    export XDG_RUNTIME_DIR="$1/runtime"
    mkdir -p "$XDG_RUNTIME_DIR"
    icewm > "$1/icewm.txt" 2>&1 &
    pids+=($!)
    local deadline=$((SECONDS + ${timeout_s:-300}))
    until xwininfo -root -tree 2> /dev/null | grep -qiE 'systray|tray'; do
        [ "$SECONDS" -ge "$deadline" ] && return 1
        sleep 0.2
    done
}

# Waits until the file has a line matching the pattern.
wait_for_line() {
    local deadline=$((SECONDS + timeout_s))
    until grep -qE "$2" "$1" 2>/dev/null; do
        [ "$SECONDS" -ge "$deadline" ] && { echo "FAILED ($tag): no \"$2\" in $1"; return 1; }
        sleep 0.2
    done
}

# aseqdump as the synth, listening; sets dump and synth (its address).
start_synth() {
    dump="$home/$tag/aseqdump.txt"
    stdbuf -oL aseqdump > "$dump" 2>&1 &
    pids+=($!)
    wait_for_line "$dump" "Waiting for data at port" || return 1
    synth="$(grep -oE 'port [0-9]+:[0-9]+' "$dump" | head -n 1 | cut -d' ' -f2)"
}

# aseqdump as the synth and the peer's keys, ready to play once the program
# takes them; sets dump.
start_synth_and_keys() {
    start_synth || return 1
    "$peer" hold "$synth" > "$home/$tag/peer.txt" 2>&1 &
    pids+=($!)
    wait_for_line "$home/$tag/peer.txt" '^ready'
}

# Starts the program (the command given, or exe) on the current data folder;
# sets program.
launch_program() {
    "${@:-$exe}" > "$artefacts/session-end-stdout-$tag.txt" 2> "$artefacts/session-end-stderr-$tag.txt" &
    program=$!
    pids+=("$program")
}

# The program started as launch_program does, once it has drawn its window:
# it keeps a picture of one of its first frames, and once that is written
# the window has been drawn (the first frames are slow under the emulator,
# with Mesa compiling its shaders).
launch_until_drawn() {
    export TARNWICK_SCREENSHOT="$shots/session-end-$tag.png"
    rm -f "$TARNWICK_SCREENSHOT"
    launch_program "$@"
    local deadline=$((SECONDS + timeout_s))
    until [ -s "$TARNWICK_SCREENSHOT" ]; do
        [ "$SECONDS" -ge "$deadline" ] && { echo "FAILED ($tag): no frame drawn"; return 1; }
        sleep 0.2
    done
    unset TARNWICK_SCREENSHOT
    sleep 1
}

# The program started on the current data folder with the keys held at
# aseqdump; sets program, dump and window.
start_with_keys_held() {
    start_synth_and_keys || return 1
    launch_until_drawn "$@" || return 1
    wait_for_line "$dump" 'controller 64, value 127' || return 1
    grep -qE 'Note on .* note 60, velocity 100' "$dump" && grep -qE 'Note on .* note 67, velocity 100' "$dump" || {
        echo "FAILED ($tag): the keys did not reach aseqdump"; cat "$dump"; return 1; }
    window="$(xdotool search --sync --onlyvisible --limit 1 --name '^Tarnwick' | head -n 1)"
}

# The preloaded library that makes the program's port refresh fail once
# asked to (fail_port_refresh.c); sets shim.
build_port_refresh_shim() {
    shim="$home/fail_port_refresh.so"
    cc -shared -fPIC -O2 -o "$shim" "$(dirname "${BASH_SOURCE[0]}")/fail_port_refresh.c" -ldl ||
        { echo "FAILED: no shim"; return 1; }
}

# The preloaded library that crashes the program, or makes its disk slow,
# where a word asks (crash_shim.c); sets crash_shim.
build_crash_shim() {
    crash_shim="$home/crash_shim.so"
    cc -shared -fPIC -O2 -o "$crash_shim" "$(dirname "${BASH_SOURCE[0]}")/crash_shim.c" -ldl -lpthread -lX11 ||
        { echo "FAILED: no crash shim"; return 1; }
}

# Ends everything started (a stopped process too) and forgets it.
stop_all() {
    local p
    for p in "${pids[@]}"; do kill -CONT "$p" 2>/dev/null; kill -KILL "$p" 2>/dev/null || true; done
    for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
    pids=()
}

# The artefact (and screenshot) folder, and in it the run's home folder,
# removed at the exit with everything still running.
make_home() {
    mkdir -p "$artefacts" "${shots:-$artefacts}"
    home="$(mktemp -d "$artefacts/home.XXXXXX")"
    pids=()
    trap 'stop_all; rm -rf "$home"' EXIT
}

# A bench's arguments, <session_end_peer> <artefact folder> <tarnwick>...:
# sets peer, artefacts, shots and builds, and makes the home folder.
start_bench() {
    peer="$(realpath "$1")"
    artefacts="$(realpath -m "$2")"
    shift 2
    builds=()
    local b
    for b in "$@"; do builds+=("$(realpath "$b")"); done
    shots="$artefacts"
    make_home
}

# The program with the keys held and an ERROR box open: its port refresh made
# to fail, and a new port to refresh for.
start_with_an_error_box() {
    local marker="$home/$tag/fail-now"
    start_with_keys_held env LD_PRELOAD="$shim" TARNWICK_FAIL_PORT_REFRESH="$marker" "$exe" || return 1
    touch "$marker"
    aseqdump > /dev/null 2>&1 &
    pids+=($!)
    wait_for_line "$artefacts/session-end-stderr-$tag.txt" 'ERROR.*Could not allocate ALSA MIDI client' || return 1
    wait_for_box
}

# Until a second window with the program's title (its box) is on the screen.
wait_for_box() {
    local deadline=$((SECONDS + timeout_s))
    until [ "$(xwininfo -root -tree 2> /dev/null | grep -c '"Tarnwick ')" -ge 2 ]; do
        [ "$SECONDS" -ge "$deadline" ] && { echo "FAILED ($tag): no box on the screen"; return 1; }
        sleep 0.2
    done
    sleep 0.5
}

# Processes running the program's executable (an error box's among them).
program_processes() {
    local pid count=0
    for pid in /proc/[0-9]*; do
        [ "$(readlink "$pid/exe" 2> /dev/null)" = "$exe" ] && count=$((count + 1))
    done
    echo "$count"
}

# What an ending during a box left: processes of the program, its client on
# the sequencer, and whether a new start goes live (its client appears, it is
# not refused as a second copy). Sets left.
what_is_left() {
    sleep 1
    local processes client=gone again clients
    processes="$(program_processes)"
    clients="$(grep -c '"Tarnwick"' /proc/asound/seq/clients)"
    [ "$clients" = 0 ] || client=listed
    tag="$tag-again" launch_program "$exe"
    local again_pid=$program deadline=$((SECONDS + 60)) again_log="$artefacts/session-end-stderr-$tag-again.txt"
    again="not live"
    # Live: a client of its own on the sequencer; refused: the lock was held.
    while [ "$SECONDS" -lt "$deadline" ] && kill -0 "$again_pid" 2> /dev/null; do
        if grep -q 'Another copy of the program is running' "$again_log"; then again=refused; break; fi
        if [ "$(grep -c '"Tarnwick"' /proc/asound/seq/clients)" -gt "$clients" ]; then again=live; break; fi
        sleep 0.2
    done
    kill -TERM "$again_pid" 2> /dev/null
    wait "$again_pid" 2> /dev/null
    left="processes of the program left $processes, client $client, the next start $again"
    [ "$processes" = 0 ] && [ "$client" = gone ] && [ "$again" = live ]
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

