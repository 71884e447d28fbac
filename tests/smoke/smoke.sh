#!/usr/bin/env bash
# Starts the real program against a real ALSA sequencer (inside the sequencer
# VM), waits for its window to draw, keeps a screenshot and checks it shows
# the menu bar, the layout regions and the status bar, quits with Ctrl+Q
# (SIGTERM, which SDL turns into a quit event, where there is no X display or
# no xdotool) and checks that it exited 0 and saved its files. On X with
# xdotool it first clicks the on-screen keyboard's Latch and drags its
# Transpose knob up with absolute pointer moves, as remote desktops do, and
# checks editor.json kept both; a second run does the same under icewm.
#
#   smoke.sh <tarnwick executable> <artefact folder> [<screenshot folder>]
set -euo pipefail
exe="$1"
artefacts="$2"
timeout_s="${TARNWICK_SMOKE_TIMEOUT:-300}"

if [ ! -e /dev/snd/seq ]; then
    echo "SKIPPED: the smoke test needs an ALSA sequencer (run it through scripts/test-smoke)"
    exit 0
fi

mkdir -p "$artefacts"
home="$(mktemp -d "$artefacts/home.XXXXXX")"
trap 'rm -rf "$home"' EXIT

# A fresh data folder per run: no network here, so no update check; no
# welcome dialog over the screenshot; a 1280x800 window with the on-screen
# keyboard at the bottom, where the pointer steps below find its knobs.
use_fresh_data_folder() {
    export HOME="$home/$1/home" XDG_DATA_HOME="$home/$1/data" XDG_CONFIG_HOME="$home/$1/config"
    data="$XDG_DATA_HOME/Tarnwick"
    mkdir -p "$HOME" "$data"
    printf '{"settings": {"checkForUpdatesOnStartup": false, "hideWelcomeOnStartup": true}}' > "$data/settings.json"
    printf '{"x": 0, "y": 0, "width": 1280, "height": 800}' > "$data/window.json"
    printf '[Window][###onscreen_keyboard]\nPos=0,480\nSize=1280,280\nCollapsed=0\n' > "$data/ui.ini"
}
use_fresh_data_folder plain

shots="${3:-$artefacts}"
mkdir -p "$shots"
screenshot="$shots/smoke.png"
rm -f "$screenshot"
# A virtual X display with Mesa's software OpenGL. SDL's offscreen driver is
# the fallback; there llvmpipe can queue up frames that take minutes to drain
# under the emulator when the context is released.
xvfb_pid=""
if [ -z "${SDL_VIDEODRIVER:-}" ] && command -v Xvfb >/dev/null 2>&1; then
    . "$(dirname "$0")/xvfb.sh"
    start_xvfb "$home/display" || true
    xvfb_pid=$xvfb
fi
trap '[ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null; rm -rf "$home"' EXIT
export SDL_VIDEODRIVER="${SDL_VIDEODRIVER:-offscreen}"
echo "video driver: $SDL_VIDEODRIVER ${DISPLAY:-}"
export SDL_AUDIODRIVER=dummy
unset DBUS_SESSION_BUS_ADDRESS
pointer=0
[ "$SDL_VIDEODRIVER" = x11 ] && command -v xdotool >/dev/null 2>&1 && pointer=1

# Where the pointer steps act, in the window: the knob row of the on-screen
# keyboard placed by ui.ini above (Latch, and Transpose seven knobs on).
latch_x=230; latch_y=547; knob_x=523; knob_y=547
max_looks=$((timeout_s / 2))

# The window's rectangle on the screen as X Y (the window manager's frame
# moves it).
window_origin() {
    local X Y WIDTH HEIGHT SCREEN WINDOW
    eval "$(xdotool getwindowgeometry --shell "$window")"
    echo "$X $Y"
}
# A signature of a box of the window around (x, y); the box is kept in $3.
box_signature() {
    local origin
    origin=($(window_origin))
    import -window root -crop "120x100+$((origin[0] + $1 - 60))+$((origin[1] + $2 - 40))" +repage "ppm:$3"
    md5sum < "$3"
}
# Waits until the box around (x, y) shows something else than the signature
# given, then until two looks agree (the last frame is drawn); prints the
# new signature.
wait_for_change() {
    local before="$3" now previous="" waited=0
    while [ "$waited" -lt "$max_looks" ]; do
        now="$(box_signature "$1" "$2" "$home/box.ppm")"
        if [ "$now" != "$before" ] && [ "$now" = "$previous" ]; then
            echo "$now"
            return 0
        fi
        [ "$now" != "$before" ] && previous="$now" || previous=""
        sleep 0.5
        waited=$((waited + 1))
    done
    echo "FAILED: the window did not change at ($1, $2) within ${max_looks} looks" >&2
    return 1
}

# A click on Latch, then a slow drag of Transpose 75 px up: the moves are
# absolute XTEST moves (xdotool, VNC servers), which leave SDL's polled
# pointer where the press was. Each step waits for the window to show the
# last (a window manager may hold a press back while it focuses the window).
# Keeps a picture of the knob after the drag.
press_latch_and_drag_transpose() {
    local tag="$1" before knob
    before="$(box_signature "$latch_x" "$latch_y" "$home/box.ppm")"
    xdotool mousemove 0 0
    xdotool mousemove --window "$window" "$latch_x" "$latch_y" click 1
    wait_for_change "$latch_x" "$latch_y" "$before" > /dev/null || return 1
    knob="$(box_signature "$knob_x" "$knob_y" "$home/box.ppm")"
    xdotool mousemove --window "$window" "$knob_x" "$knob_y"
    before="$(wait_for_change "$knob_x" "$knob_y" "$knob")" || return 1
    xdotool mousedown 1
    wait_for_change "$knob_x" "$knob_y" "$before" > /dev/null || return 1
    for step in 1 2 3 4 5; do
        xdotool mousemove --window "$window" "$knob_x" "$((knob_y - 15 * step))"
        sleep 0.3
    done
    xdotool mouseup 1
    # Off the knob, so that its tooltip goes away.
    xdotool mousemove --window "$window" 640 700
    wait_for_change "$knob_x" "$knob_y" "$knob" > /dev/null || return 1
    convert "$home/box.ppm" "$shots/smoke-knob-$tag.png"
}

# One run of the program in the current data folder: start, first frame
# (the screenshot), the pointer steps, quit, exit status 0 and files saved.
run_program() {
    local tag="$1"
    export TARNWICK_SCREENSHOT="$2"
    rm -f "$TARNWICK_SCREENSHOT"
    "$exe" > "$artefacts/smoke-stdout-$tag.txt" 2> "$artefacts/smoke-stderr-$tag.txt" &
    pid=$!
    local waited=0 code=0 quit_by
    while [ ! -s "$TARNWICK_SCREENSHOT" ]; do
        if ! kill -0 "$pid" 2>/dev/null; then
            wait "$pid" && code=0 || code=$?
            echo "FAILED ($tag): the program ended (exit $code) before drawing its window"
            cat "$artefacts/smoke-stderr-$tag.txt"
            return 1
        fi
        if [ "$waited" -ge "$((timeout_s * 10))" ]; then
            kill -KILL "$pid" 2>/dev/null || true
            echo "FAILED ($tag): no frame drawn within ${timeout_s} s"
            cat "$artefacts/smoke-stderr-$tag.txt"
            return 1
        fi
        sleep 0.1
        waited=$((waited + 1))
    done
    # Let it finish writing the PNG and draw a few more frames.
    sleep 1

    local steps=0
    if [ "$pointer" = 1 ]; then
        # Without a window manager nobody gives the window the keyboard.
        window="$(xdotool search --sync --limit 1 --name '^Tarnwick' | head -n 1)"
        xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
        press_latch_and_drag_transpose "$tag" || steps=1
        xdotool mousemove --window "$window" 200 200
        sleep 0.5
        # A quick tap: key changes reach Dear ImGui one a frame, so it is seen
        # however slow the frames are in the VM.
        xdotool key --clearmodifiers ctrl+q
        quit_by="Ctrl+Q"
    else
        kill -TERM "$pid"
        quit_by="SIGTERM"
    fi
    # The shutdown joins the MIDI threads and saves the files; it must not hang.
    waited=0
    while kill -0 "$pid" 2>/dev/null && [ "$waited" -lt "$((timeout_s * 10))" ]; do
        sleep 0.1
        waited=$((waited + 1))
    done
    if kill -0 "$pid" 2>/dev/null; then
        kill -KILL "$pid" 2>/dev/null || true
        cat "$artefacts/smoke-stderr-$tag.txt"
        echo "FAILED ($tag): still running ${timeout_s} s after the quit request"
        return 1
    fi
    wait "$pid" || code=$?
    cat "$artefacts/smoke-stderr-$tag.txt"
    if [ "$code" -ne 0 ]; then
        echo "FAILED ($tag): exit code $code after the quit request"
        return 1
    fi
    local status=$steps
    for f in config.json editor.json settings.json window.json; do
        if [ ! -s "$data/$f" ]; then
            echo "FAILED ($tag): $f was not written"
            status=1
        fi
    done
    if [ "$pointer" = 1 ]; then
        # 48 steps over 200 px: 75 px make 18.
        local transpose latch
        transpose="$(grep -o '"onscreenKeyboardTranspose": *-\?[0-9]*' "$data/editor.json" | grep -o -- '-\?[0-9]*$')"
        latch="$(grep -o '"onscreenKeyboardLatch": *[a-z]*' "$data/editor.json" | grep -o '[a-z]*$')"
        echo "$tag: transpose $transpose, latch $latch after the pointer steps"
        [ "$transpose" = 18 ] || { echo "FAILED ($tag): the drag did not reach the Transpose knob"; status=1; }
        [ "$latch" = true ] || { echo "FAILED ($tag): the click did not reach Latch"; status=1; }
    fi
    grep -q "Initializing Tarnwick 1.9.0-za410v6..." "$artefacts/smoke-stderr-$tag.txt" || {
        echo "FAILED ($tag): no start-up banner in the log"
        status=1
    }
    echo "$tag: quit by $quit_by with 0, files saved"
    return "$status"
}

status=0
run_program plain "$screenshot" || status=1
if command -v identify >/dev/null 2>&1; then
    colours="$(identify -format '%k' "$screenshot")"
    width="$(identify -format '%w' "$screenshot")"
    height="$(identify -format '%h' "$screenshot")"
    echo "screenshot: ${width}x${height}, $colours colours"
    if [ "$colours" -lt 2 ]; then
        echo "FAILED: the screenshot is blank"
        status=1
    fi
    # The menu bar (top) and the status bar (bottom) share one background;
    # the regions between them are the window background, with their borders
    # where the default layout splits: the right 40 %, the lower 40 %.
    pixel() { convert "$screenshot" -format "%[pixel:p{$1,$2}]" info:; }
    colours_in() { convert "$screenshot" -crop "$1" +repage -format '%k' info:; }
    menu="$(pixel $((width - 4)) 4)"
    bar="$(pixel 4 $((height - 4)))"
    region="$(pixel $((width / 4)) $((height / 4)))"
    echo "menu bar $menu, status bar $bar, region $region"
    [ "$menu" = "$bar" ] || { echo "FAILED: no menu bar over a status bar"; status=1; }
    [ "$region" != "$menu" ] || { echo "FAILED: no layout region between the bars"; status=1; }
    split_x=$((width * 6 / 10))
    if [ "$(colours_in "9x1+$((split_x - 4))+$((height / 4))")" -lt 2 ]; then
        echo "FAILED: no border between the left and right regions"; status=1
    fi
    if [ "$(colours_in "1x40+$((width / 4))+$((height * 6 / 10 - 30))")" -lt 2 ]; then
        echo "FAILED: no border above the bottom region"; status=1
    fi
    # The menu captions at the left and the tempo at the right end are text.
    if [ "$(colours_in "300x30+0+0")" -lt 3 ]; then
        echo "FAILED: the menu bar shows no captions"; status=1
    fi
    if [ "$(colours_in "160x30+$((width - 170))+$((height - 30))")" -lt 3 ]; then
        echo "FAILED: the status bar shows no tempo"; status=1
    fi
fi

# The same under a window manager, which frames, places and focuses the window.
if [ "$pointer" = 1 ] && command -v icewm >/dev/null 2>&1; then
    use_fresh_data_folder icewm
    icewm > "$artefacts/icewm.txt" 2>&1 &
    wm_pid=$!
    trap '[ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null; kill "$wm_pid" 2>/dev/null; rm -rf "$home"' EXIT
    run_program icewm "$shots/smoke-icewm.png" || status=1
    kill "$wm_pid" 2>/dev/null || true
else
    echo "no icewm run (needs X, xdotool and icewm)"
fi
[ "$status" -eq 0 ] && echo "PASSED: window drawn ($screenshot), pointer steps and quit in every run, files saved"
exit "$status"
