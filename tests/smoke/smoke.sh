#!/usr/bin/env bash
# Starts the real program against a real ALSA sequencer (inside the sequencer
# VM), waits for its window to draw, keeps a screenshot and checks it shows
# the menu bar, the layout regions and the status bar, quits with Ctrl+Q
# (SIGTERM, which SDL turns into a quit event, where there is no X display or
# no xdotool) and checks that it exited 0 and saved its files.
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
export HOME="$home/home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config"
mkdir -p "$HOME" "$XDG_DATA_HOME/Tarnwick"
# No network here: no update check. No welcome dialog over the screenshot.
printf '{"settings": {"checkForUpdatesOnStartup": false, "hideWelcomeOnStartup": true}}' \
    > "$XDG_DATA_HOME/Tarnwick/settings.json"

shots="${3:-$artefacts}"
mkdir -p "$shots"
screenshot="$shots/smoke.png"
rm -f "$screenshot"
# A virtual X display with Mesa's software OpenGL. SDL's offscreen driver is
# the fallback; there llvmpipe can queue up frames that take minutes to drain
# under the emulator when the context is released.
xvfb_pid=""
if [ -z "${SDL_VIDEODRIVER:-}" ] && command -v Xvfb >/dev/null 2>&1; then
    Xvfb -displayfd 3 -nolisten tcp -screen 0 1600x1000x24 3> "$home/display" 2>/dev/null &
    xvfb_pid=$!
    for _ in $(seq 1 300); do
        [ -s "$home/display" ] && break
        sleep 0.1
    done
    if [ -s "$home/display" ]; then
        export DISPLAY=":$(head -n 1 "$home/display")" SDL_VIDEODRIVER=x11
    fi
fi
trap '[ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null; rm -rf "$home"' EXIT
export SDL_VIDEODRIVER="${SDL_VIDEODRIVER:-offscreen}"
echo "video driver: $SDL_VIDEODRIVER ${DISPLAY:-}"
export SDL_AUDIODRIVER=dummy
export TARNWICK_SCREENSHOT="$screenshot"
unset DBUS_SESSION_BUS_ADDRESS

"$exe" > "$artefacts/smoke-stdout.txt" 2> "$artefacts/smoke-stderr.txt" &
pid=$!

waited=0
while [ ! -s "$screenshot" ]; do
    if ! kill -0 "$pid" 2>/dev/null; then
        wait "$pid" && code=0 || code=$?
        echo "FAILED: the program ended (exit $code) before drawing its window"
        cat "$artefacts/smoke-stderr.txt"
        exit 1
    fi
    if [ "$waited" -ge "$((timeout_s * 10))" ]; then
        kill -KILL "$pid" 2>/dev/null || true
        echo "FAILED: no frame drawn within ${timeout_s} s"
        cat "$artefacts/smoke-stderr.txt"
        exit 1
    fi
    sleep 0.1
    waited=$((waited + 1))
done
# Let it finish writing the PNG and draw a few more frames.
sleep 1

if [ "$SDL_VIDEODRIVER" = x11 ] && command -v xdotool >/dev/null 2>&1; then
    # No window manager here: give the window the keyboard, then Ctrl+Q.
    window="$(xdotool search --sync --limit 1 --name '^Tarnwick' | head -n 1)"
    xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
    xdotool mousemove --window "$window" 200 200
    sleep 0.5
    # Held until the program has gone: this Dear ImGui sees a key only when
    # it is down at the start of a frame, and frames are slow in the VM.
    xdotool keydown --clearmodifiers ctrl+q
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
[ "$quit_by" = "Ctrl+Q" ] && { xdotool keyup ctrl+q 2>/dev/null || true; }
if kill -0 "$pid" 2>/dev/null; then
    kill -KILL "$pid" 2>/dev/null || true
    cat "$artefacts/smoke-stderr.txt"
    echo "FAILED: still running ${timeout_s} s after the quit request"
    exit 1
fi
code=0
wait "$pid" || code=$?
cat "$artefacts/smoke-stderr.txt"
if [ "$code" -ne 0 ]; then
    echo "FAILED: exit code $code after the quit request"
    exit 1
fi

status=0
for f in config.json editor.json settings.json window.json; do
    if [ ! -s "$XDG_DATA_HOME/Tarnwick/$f" ]; then
        echo "FAILED: $f was not written"
        status=1
    fi
done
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
grep -q "Initializing Tarnwick 1.9.0-za410v6..." "$artefacts/smoke-stderr.txt" || {
    echo "FAILED: no start-up banner in the log"
    status=1
}
[ "$status" -eq 0 ] && echo "PASSED: window drawn ($screenshot), quit by $quit_by with 0, files saved"
exit "$status"
