#!/usr/bin/env bash
# A flood of MIDI through the real program under a real-time run limit,
# inside the sequencer VM: Xvfb, the program started with
# `prlimit --rttime=LIMIT_US` (soft and hard), and session_end_peer sending
# pitch bends with a running number through one route for SECONDS with up to
# IN_FLIGHT on the way. Prints the peer's count (lost, out of order), whether
# the program was still alive afterwards, and its exit status after SIGTERM.
# Where the kernel's tracing is there, it also names every thread that got
# SIGKILL or SIGXCPU. The peer gives up a minute after the flood should have
# ended (a killed program never answers). KEEP=dir keeps the data folder, the
# program's stdout and stderr and the trace there.
#
#   run-in-alsa-vm -- bench/rttime_flood.sh <tarnwick> <session_end_peer> [SECONDS] [IN_FLIGHT] [LIMIT_US]
set -euo pipefail
exe="$(realpath "$1")"
peer="$(realpath "$2")"
seconds="${3:-30}"
in_flight="${4:-1000}"
limit_us="${5:-50000}"

. "$(dirname "$0")/../tests/smoke/program_home.sh"
home="${KEEP:-$(mktemp -d)}"
mkdir -p "$home"
use_fresh_data_folder "$home"
start_virtual_display "$home/display"
program=""
trap '[ -n "$program" ] && kill -KILL "$program" 2>/dev/null; kill "$xvfb" 2>/dev/null; [ -n "${KEEP:-}" ] || rm -rf "$home"' EXIT

tracing=/sys/kernel/tracing
[ -d "$tracing/events" ] || mount -t tracefs nodev "$tracing" 2>/dev/null || true
traced=no
if [ -w "$tracing/events/signal/signal_generate/enable" ]; then
    echo > "$tracing/trace"
    echo 'sig == 9 || sig == 24' > "$tracing/events/signal/signal_generate/filter"
    echo 1 > "$tracing/events/signal/signal_generate/enable" && traced=yes
fi

timeout --signal=KILL $((seconds + 60)) "$peer" flood "$seconds" "$in_flight" > "$home/peer.txt" 2>&1 &
flood=$!
until grep -q ready "$home/peer.txt" 2>/dev/null; do
    kill -0 "$flood" 2>/dev/null || { cat "$home/peer.txt"; exit 1; }
    sleep 0.1
done
prlimit --rttime="$limit_us" "$exe" > "$home/stdout.txt" 2> "$home/stderr.txt" &
program=$!
peer_status=0
wait "$flood" || peer_status=$?
grep -v ready "$home/peer.txt" || echo "flood: the peer gave up (the program never took its keys or never answered)"
alive=no
kill -0 "$program" 2>/dev/null && alive=yes
code=none
if [ "$alive" = yes ]; then
    kill -TERM "$program"
    code=0
    wait "$program" || code=$?
else
    wait "$program" || code=$?
    # Was it the kernel's memory killer?
    dmesg > "$home/dmesg.txt" 2>/dev/null || true
    grep -iE 'out of memory|oom|killed process' "$home/dmesg.txt" | sed 's/^/dmesg: /' || true
fi
program=""
echo "RLIMIT_RTTIME ${limit_us} us: peer status $peer_status, program alive after the flood: $alive, exit status $code"
grep -E 'real-time|RLIMIT|came faster|queue is full' "$home/stderr.txt" | sed 's/^/log: /' || true
if [ "$traced" = yes ]; then
    echo 0 > "$tracing/events/signal/signal_generate/enable"
    cp "$tracing/trace" "$home/trace.txt"
    # The kernel's own signals to the program's threads (not the script's kill).
    grep -E 'sig=(9|24) ' "$home/trace.txt" | grep -vE ' (bash|timeout|kill)-[0-9]+ ' | sed 's/^ */signal: /' || true
fi
