#!/usr/bin/env bash
# Without an ALSA sequencer the program must say so, exit with the session's
# code 1 and leave every file of the user byte for byte as it was. It must
# name ALSA's own reason even when standard error is a pipe nobody reads.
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
# The box its own process could not show is in application.log with why.
unseen="[ERROR] An error could not be shown in a box (the desktop could not show it): Initialization failed with error code 1."
if ! grep -qF "$unseen" "$dir/application.log"; then
    echo "FAILED: application.log does not say the box was not seen"
    status=1
fi

# Standard error as `2>&1 | head -c 10` leaves it once head has gone: a pipe
# whose reader has ended. alsa-lib's own message would fail there and leave
# "Broken pipe" as the reason; it goes to application.log instead.
rm -f "$dir/application.log"
exec {readerGone}> >(:)
wait $!
code=0
"$exe" 2>&"$readerGone" || code=$?
exec {readerGone}>&-
log="$dir/application.log"
if [ "$code" -ne 1 ]; then
    echo "FAILED: exit code $code with standard error closed, expected 1"
    status=1
fi
reason="Could not open the ALSA sequencer: No such file or directory"
if ! grep -q "\[ERROR\] $reason\$" "$log"; then
    echo "FAILED: with standard error closed, no \"$reason\" line in application.log:"
    cat "$log" || true
    status=1
fi
if ! grep -q '\[DEBUG\] ALSA library: .*No such file or directory' "$log"; then
    echo "FAILED: with standard error closed, ALSA's own message is not in application.log"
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

[ "$status" -eq 0 ] && echo "PASSED: clean failure without a sequencer, ALSA's reason named, files untouched"
exit "$status"
