#!/usr/bin/env bash
# Every way a person quits the real program ends application.log with the
# same last line, written after the saves, naming the files saved and those
# that could not be. Inside the sequencer VM, under Xvfb and icewm (whose
# XEmbed tray holds the program's icon), one run each:
#   menu    File > Quit with the pointer
#   ctrl+q  Ctrl+Q
#   tray    the tray icon's menu, Quit
# Ctrl+Q with settings.json made read-only, the others with every file
# writable: each way of quitting goes through the one same save, so a failing
# file is not tried again with each. Each must exit 0 with that last line.
#
#   quit_line.sh <tarnwick> <artefact folder> [<tarnwick>...]
# (further builds, build1 and on, are run the same way to compare)
set -uo pipefail
artefacts="$(realpath -m "$2")"
builds=("$(realpath "$1")")
for b in "${@:3}"; do builds+=("$(realpath "$b")"); done
timeout_s="${TARNWICK_SMOKE_TIMEOUT:-300}"

. "$(dirname "$0")/program_home.sh"
need_sequencer_and Xvfb xdotool xwininfo icewm import
. "$(dirname "$0")/session_end_lib.sh"
make_home

# File, then Quit below it, in the 1280x800 window at scale 1.
file_x=50; file_y=18; quit_x=120; quit_y=206

# Until the condition holds, at most timeout_s.
wait_until() {
    local deadline=$((SECONDS + timeout_s))
    until eval "$1"; do
        [ "$SECONDS" -ge "$deadline" ] && return 1
        sleep 0.2
    done
}
# The program's window (not its tray icon, named the same): sets window.
find_window() {
    window=""
    local w
    for w in $(xdotool search --onlyvisible --name '^Tarnwick' 2>/dev/null); do
        [ "$(xwininfo -id "$w" | awk '/^  Width/ {print $NF}')" -ge 400 ] && window="$w"
    done
    [ -n "$window" ]
}

# Under the emulator a frame can take seconds: each step waits until the
# screen shows the one before it (session_end_lib.sh's signatures, in screen
# coordinates, around a place).
# The place of the window's inside on the screen (icewm frames it): wx, wy.
window_origin() {
    local info
    info="$(xwininfo -id "$window")"
    wx="$(awk '/Absolute upper-left X/ {print $NF}' <<< "$info")"
    wy="$(awk '/Absolute upper-left Y/ {print $NF}' <<< "$info")"
}
# The pointer at (x, y) of the window once it has settled there, until the
# item under it lights up: Dear ImGui sees the pointer only in a frame.
hover() {
    local before
    before="$(settled_signature $((wx + $1)) $((wy + $2)))"
    xdotool mousemove --window "$window" "$1" "$2"
    wait_for_change $((wx + $1)) $((wy + $2)) "$before" > /dev/null
}
# The tray's menu, once shown: a window of the program's straight on the
# root (the main window is in icewm's frame), mapped. Sets menu_area, its
# middle and size as session_end_lib.sh's signatures take them.
tray_menu_shown() {
    local w info x y width height
    for w in $(xwininfo -root -children | awk '/\("[^"]*" "Tarnwick[^"]*"\)/ {print $1}'); do
        info="$(xwininfo -id "$w")"
        grep -q 'IsViewable' <<< "$info" || continue
        x="$(awk '/Absolute upper-left X/ {print $NF}' <<< "$info")"
        y="$(awk '/Absolute upper-left Y/ {print $NF}' <<< "$info")"
        width="$(awk '/^  Width/ {print $NF}' <<< "$info")"
        height="$(awk '/^  Height/ {print $NF}' <<< "$info")"
        menu_area="$((x + width / 2)) $((y + height / 2)) ${width}x$height"
        return 0
    done
    return 1
}

quit_by() {
    case "$1" in
    menu)
        window_origin
        hover "$file_x" "$file_y" || return 1
        local closed
        closed="$(box_signature $((wx + quit_x)) $((wy + quit_y)))"
        xdotool click 1
        # The menu is drawn, Quit in it.
        wait_for_change $((wx + quit_x)) $((wy + quit_y)) "$closed" > /dev/null || return 1
        hover "$quit_x" "$quit_y" || return 1
        xdotool click 1
        ;;
    ctrl+q)
        xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
        xdotool mousemove --window "$window" 640 300
        sleep 0.5
        xdotool key --clearmodifiers ctrl+q
        ;;
    tray)
        wait_until find_tray_icon || { echo "no tray icon"; return 1; }
        xdotool mousemove --window "$icon" 4 4 click 1
        wait_until tray_menu_shown || return 1
        # Drawn: two looks at it agree.
        settled_signature $menu_area > /dev/null
        # The menu holds the keyboard: its second entry is Quit.
        xdotool key Down Down Return
        ;;
    esac
}

status=0
for b in "${!builds[@]}"; do
    exe="${builds[$b]}"
    for run in menu:none ctrl+q:settings.json tray:none; do
        way="${run%%:*}" failing="${run#*:}"
        tag="build$b-$way-failing-$failing"
        mkdir -p "$home/$tag"
        use_fresh_data_folder "$home/$tag"
        printf '{"x": 0, "y": 0, "width": 1280, "height": 800}' > "$data/window.json"
        [ "$failing" = none ] || chmod 0444 "$data/$failing"
        start_virtual_display "$home/xdisplay"
        pids+=("$xvfb")
        start_tray_desktop "$home/$tag"
        export TARNWICK_SCREENSHOT="$home/$tag/first-frame.png"
        "$exe" > "$artefacts/quit-line-stdout-$tag.txt" 2> "$artefacts/quit-line-stderr-$tag.txt" &
        program=$!
        pids+=("$program")
        if ! wait_until '[ -s "$TARNWICK_SCREENSHOT" ]' || ! wait_until find_window; then
            echo "FAILED ($tag): no window drawn"; status=1; stop_all; continue
        fi
        unset TARNWICK_SCREENSHOT
        if ! quit_by "$way"; then
            echo "FAILED ($tag): the quit could not be reached"; status=1; stop_all; continue
        fi
        if ! wait_until '! kill -0 "$program" 2> /dev/null'; then
            echo "FAILED ($tag): still running ${timeout_s} s after the quit"; status=1; stop_all; continue
        fi
        code=0
        wait "$program" || code=$?
        line="$(tail -n 1 "$data/application.log")"
        echo "$tag: exit $code; last line: $line"
        expected='\[INFO\] Quit with every note released; saved [a-z., -]*\.$'
        [ "$failing" = none ] ||
            expected="\\[WARNING\\] Quit with every note released; saved [a-z., -]*; could not save $failing\\.\$"
        if [ "$code" -ne 0 ] || ! grep -qE "$expected" <<< "$line"; then
            echo "FAILED ($tag)"
            status=1
        fi
        stop_all
    done
done
[ "$status" -eq 0 ] && echo "PASSED: every quit ends the log with what it saved"
exit "$status"
