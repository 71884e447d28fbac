#!/usr/bin/env bash
# The program with its window shown against midish (Debian's single-threaded
# router; TARNWICK_SETUP_BENCH=1 scripts/setup installs it) on the same job: one
# +12 route, measured by bench/alsa_latency in one sequencer VM run, the
# routers interleaved round by round and each alone while it is measured.
# Several builds of the program can be given (for example before and after a
# change); their window draws on a private virtual X display.
#
#   bench/window_routing.sh [--rounds=R] [alsa_latency options] LABEL:PROGRAM...
#   default: 5 rounds; the build's alsa_latency from ${TARNWICK_BUILD_DIR:-build}
#
# Without /dev/snd/seq it runs itself in the sequencer VM. Not part of CI.
set -euo pipefail
self="$(readlink -f "$0")"
cd "$(dirname "$self")/.."

options=(--rounds=5)
programs=()
for arg in "$@"; do
    case "$arg" in
    --*) options+=("$arg") ;;
    *:*) programs+=("--program=$arg") ;;
    *) echo "usage: $0 [--rounds=R] [alsa_latency options] LABEL:PROGRAM..." >&2; exit 2 ;;
    esac
done
[ ${#programs[@]} -gt 0 ] || { echo "usage: $0 [options] LABEL:PROGRAM..." >&2; exit 2; }
midish="$(command -v midish || true)"
[ -n "$midish" ] || { echo "midish is not installed (TARNWICK_SETUP_BENCH=1 scripts/setup)" >&2; exit 1; }
bench="${TARNWICK_BUILD_DIR:-build}/bench/alsa_latency"
[ -x "$bench" ] || { echo "no $bench: build the alsa_latency target" >&2; exit 1; }

. bench/window_display.sh
run_in_sequencer_vm_if_needed "$self" "$@"

work="$(mktemp -d /tmp/window-routing.XXXXXX)"
xvfb_pid=""
trap '[ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null; rm -rf "$work"' EXIT
start_virtual_display "$work"
"$bench" "${options[@]}" --work="$work" "${programs[@]}" --midish="$midish" --benchmark_counters_tabular=true
