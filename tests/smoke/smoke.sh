#!/usr/bin/env bash
# Starts the real program against a real ALSA sequencer (inside the sequencer
# VM), waits for its window to draw, keeps a screenshot, asks it to quit the
# way a desktop does (SIGTERM, which SDL turns into a quit event) and checks
# that it exited 0 and saved its files.
#
#   smoke.sh <tarnwick executable> <artefact folder>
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

screenshot="$artefacts/smoke-screenshot.png"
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

kill -TERM "$pid"
# The shutdown joins the MIDI threads and saves the files; it must not hang.
waited=0
while kill -0 "$pid" 2>/dev/null && [ "$waited" -lt "$((timeout_s * 10))" ]; do
    sleep 0.1
    waited=$((waited + 1))
done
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
    echo "screenshot: $(identify -format '%wx%h' "$screenshot"), $colours colours"
    if [ "$colours" -lt 2 ]; then
        echo "FAILED: the screenshot is blank"
        status=1
    fi
fi
grep -q "Initializing Tarnwick 1.9.0-za410v6..." "$artefacts/smoke-stderr.txt" || {
    echo "FAILED: no start-up banner in the log"
    status=1
}
[ "$status" -eq 0 ] && echo "PASSED: window drawn ($screenshot), quit with 0, files saved"
exit "$status"
