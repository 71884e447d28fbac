#!/usr/bin/env bash
# The real program's first window in Japanese with the welcome dialog, at two
# window widths, for each build given: the screenshot each writes of its
# third frame is kept as <build>/screenshots/welcome_<label>_<width>.png.
# Runs in the sequencer VM (Xvfb with icewm) when this kernel has none.
#
#   bench/welcome_in_japanese.sh LABEL:PROGRAM...
#   e.g. bench/welcome_in_japanese.sh before:build/tarnwick.before after:build/tarnwick
set -euo pipefail
cd "$(dirname "$0")/.."
[ $# -gt 0 ] || { echo "usage: $0 LABEL:PROGRAM..." >&2; exit 2; }

. bench/window_display.sh
run_in_sequencer_vm_if_needed "$0" "$@"
. bench/vm_desktop.sh

shots="$(readlink -f "${TARNWICK_BUILD_DIR:-build}")/screenshots"
mkdir -p "$shots"
work="$(mktemp -d /tmp/welcome-ja.XXXXXX)"
pid=""
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
start_vm_desktop "$work"
for width in 1000 560; do
    for entry in "$@"; do
        label="${entry%%:*}" exe="$(readlink -f "${entry#*:}")"
        use_fresh_data_folder "$work/$label-$width"
        printf '{"settings": {"checkForUpdatesOnStartup": false, "hideWelcomeOnStartup": false, "language": "ja-JP"}}' \
            > "$data/settings.json"
        printf '{"x": 0, "y": 0, "width": %d, "height": 640}' "$width" > "$data/window.json"
        TARNWICK_SCREENSHOT="$shots/welcome_${label}_$width.png" "$exe" > "$work/$label-$width.log" 2>&1 &
        pid=$!
        for _ in $(seq 1 1200); do [ -s "$shots/welcome_${label}_$width.png" ] && break; sleep 0.1; done
        kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null || true; pid=""
        ls -la "$shots/welcome_${label}_$width.png"
    done
done
