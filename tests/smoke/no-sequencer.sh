#!/usr/bin/env bash
# Without an ALSA sequencer the program must say so, exit with the session's
# code 1 and leave every file of the user byte for byte as it was.
#
#   no-sequencer.sh <tarnwick executable>
set -euo pipefail
exe="$1"

if [ -e /dev/snd/seq ]; then
    echo "SKIPPED: this machine has an ALSA sequencer"
    exit 0
fi

home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
export HOME="$home/home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config"
dir="$XDG_DATA_HOME/Tarnwick"
mkdir -p "$HOME" "$dir"
printf '{"settings": {"uiScale": 1.5, "unknownKey": 1}}\n' > "$dir/settings.json"
printf '{ "onscreenKeyboardFirstNote": 0, "onscreenKeyboardLastNote": 127 }' > "$dir/editor.json"
printf '[broken' > "$dir/config.json"
printf '{"inputPortId": 3, "mappings": []}' > "$dir/remote-control.json"
printf '{"x": 1, "y": 2, "width": 800, "height": 600}' > "$dir/window.json"
( cd "$dir" && md5sum settings.json editor.json config.json remote-control.json window.json ) > "$home/before.md5"

# No display at all: the error box falls back to standard error.
unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS
export SDL_VIDEODRIVER=offscreen
code=0
"$exe" 2> "$home/stderr.txt" || code=$?
cat "$home/stderr.txt"

status=0
if [ "$code" -ne 1 ]; then
    echo "FAILED: exit code $code, expected 1"
    status=1
fi
if ! grep -qx "Initialization failed with error code 1." "$home/stderr.txt"; then
    echo "FAILED: no \"Initialization failed with error code 1.\" line"
    status=1
fi
if ! ( cd "$dir" && md5sum --quiet -c "$home/before.md5" ); then
    echo "FAILED: the user's files changed"
    status=1
fi
if ls "$dir" | grep -q '\.bak$'; then
    echo "FAILED: backup copies were made: $(ls "$dir")"
    status=1
fi
[ "$status" -eq 0 ] && echo "PASSED: clean failure without a sequencer, files untouched"
exit "$status"
