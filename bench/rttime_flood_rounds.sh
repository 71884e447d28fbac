#!/usr/bin/env bash
# bench/rttime_flood.sh for two builds in turn, round after round in the same
# VM, so that both meet the same load. Each run's files are kept under
# build/evidence/rttime-TAG/<before|after>-<round>; the lines to count are
# "program alive after the flood", "signal:" (the kernel's SIGKILL or SIGXCPU
# to a thread) and the log's "ran for the whole real-time limit".
#
#   run-in-alsa-vm --cpus 2 -- bench/rttime_flood_rounds.sh <before build dir> <after build dir> ROUNDS [LIMIT_US] [TAG]
set -uo pipefail
before="$1"
after="$2"
rounds="$3"
limit_us="${4:-50000}"
out="build/evidence/rttime-${5:-$(date +%s)}"
mkdir -p "$out"
for round in $(seq 1 "$rounds"); do
    for build in before after; do
        dir="$before"
        [ "$build" = after ] && dir="$after"
        echo "== round $round $build, RLIMIT_RTTIME $limit_us us, $(date +%T)"
        KEEP="$out/$build-$round" timeout 400 "$(dirname "$0")/rttime_flood.sh" "$dir/tarnwick" \
            "$dir/tests/session_end_peer" 30 1000 "$limit_us"
    done
done
