#!/usr/bin/env bash
# How often a save that keeps failing is told, for builds in turn in the
# sequencer VM: window.json a link that leads nowhere, the window moved every
# half second for 14 s (Xvfb, no window manager), a picture of the screen
# (the toasts), then the link's target made, and SIGTERM once the place is
# in it (10 s at most). Prints, per build and round, the lines of
# application.log at WARNING and at ERROR, those naming window.json, and when
# the place reached the link's target.
#
#   run-in-alsa-vm -- bench/save_failure_log.sh <artefact folder> <rounds> <tarnwick>...
set -uo pipefail
artefacts="$(realpath -m "$1")"
rounds="$2"
shift 2
builds=()
for b in "$@"; do builds+=("$(realpath "$b")"); done
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/../tests/smoke/program_home.sh"

if [ ! -e /dev/snd/seq ]; then
    echo "SKIPPED: needs an ALSA sequencer (run it through run-in-alsa-vm)"
    exit 0
fi
mkdir -p "$artefacts"
program="" xvfb=""
trap '[ -n "$program" ] && kill -KILL "$program" 2>/dev/null; [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null' EXIT

run_case() { # build number, round
    local exe=${builds[$1]} tag="build$1-round$2" home
    home="$(mktemp -d "$artefacts/$tag.XXXXXX")"
    use_fresh_data_folder "$home"
    ln -s "$home/gone/window.json" "$data/window.json"
    start_virtual_display "$home/display"
    export TARNWICK_SCREENSHOT="$home/first-frame.png"
    "$exe" > "$home/stdout.txt" 2> "$home/stderr.txt" &
    program=$!
    local deadline=$((SECONDS + 300))
    until [ -s "$TARNWICK_SCREENSHOT" ] || [ "$SECONDS" -ge "$deadline" ]; do sleep 0.2; done
    unset TARNWICK_SCREENSHOT
    local window
    window="$(xdotool search --sync --onlyvisible --limit 1 --name '^Tarnwick' | head -n 1)"
    local moved=0 started=$SECONDS
    for i in $(seq 1 28); do
        xdotool windowmove "$window" $((20 + i * 8)) $((10 + i * 4)) && moved=$((moved + 1))
        sleep 0.5
    done
    local seconds=$((SECONDS - started))
    import -display "$DISPLAY" -window root "$artefacts/save-failure-$tag.png" 2>/dev/null
    mkdir -p "$home/gone"
    printf '{}' > "$home/gone/window.json"
    local mended="" made=$(date +%s%N)
    while [ $(($(date +%s%N) - made)) -lt 10000000000 ]; do
        [ "$(jq -r '.x // empty' "$home/gone/window.json" 2>/dev/null)" != "" ] &&
            mended="$(jq -c '[.x, .y]' "$home/gone/window.json") after $((($(date +%s%N) - made) / 1000000)) ms" &&
            break
        sleep 0.2
    done
    kill -TERM "$program"
    wait "$program"
    local code=$?
    program=""
    kill "$xvfb" 2>/dev/null
    wait "$xvfb" 2>/dev/null
    xvfb=""
    local log="$data/application.log"
    echo "RESULT build $1 round $2: moves $moved in ${seconds} s, exit $code;" \
        "WARNING $(grep -c '\[WARNING\]' "$log"), ERROR $(grep -c '\[ERROR\]' "$log")," \
        "lines naming window.json $(grep -c 'window.json' "$log"), INFO naming it $(grep -c 'INFO.*window.json' "$log");" \
        "the place in the target: ${mended:-not within 10 s}"
    grep -E '\[(WARNING|ERROR)\]|window.json' "$log" | cut -c 21- | sort | uniq -c | sed "s/^/    build $1: /"
}

for round in $(seq 1 "$rounds"); do
    for i in "${!builds[@]}"; do run_case "$i" "$round"; done
done
