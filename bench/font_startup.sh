#!/usr/bin/env bash
# Start-up of two or more builds in turn, in Japanese and in English: the
# time from launch until the third frame is drawn (the program writes its
# screenshot then) and the resident memory a second later, when the font
# atlas is baked and uploaded. Runs on a private Xvfb with Mesa, in the
# sequencer VM when this kernel has no sequencer.
#
#   bench/font_startup.sh [--rounds N] LABEL:PROGRAM...
#   e.g. bench/font_startup.sh before:build/tarnwick.before after:build/tarnwick
set -euo pipefail
cd "$(dirname "$0")/.."

self=("$0" "$@")
rounds=5
programs=()
while [ $# -gt 0 ]; do
    case "$1" in
        --rounds) rounds="$2"; shift 2 ;;
        *) programs+=("$1"); shift ;;
    esac
done
[ ${#programs[@]} -gt 0 ] || { echo "usage: $0 [--rounds N] LABEL:PROGRAM..." >&2; exit 2; }

. bench/window_display.sh
run_in_sequencer_vm_if_needed "${self[@]}"
work="$(mktemp -d /tmp/font-startup.XXXXXX)"
xvfb_pid=""
pid=""
cleanup() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
start_virtual_display "$work"
now_ms() { date +%s%3N; }

echo "host: $(uptime)"
printf '%-8s %-6s %5s %8s %8s\n' label lang round ms rss_kb
for round in $(seq 1 "$rounds"); do
    for language in ja-JP en-US; do
        for entry in "${programs[@]}"; do
            label="${entry%%:*}" exe="$(readlink -f "${entry#*:}")"
            dir="$work/$label-$language-$round"
            mkdir -p "$dir/home" "$dir/data/Tarnwick" "$dir/config"
            printf '{"settings": {"checkForUpdatesOnStartup": false, "hideWelcomeOnStartup": true, "language": "%s"}}' \
                "$language" > "$dir/data/Tarnwick/settings.json"
            t0="$(now_ms)"
            HOME="$dir/home" XDG_DATA_HOME="$dir/data" XDG_CONFIG_HOME="$dir/config" \
                TARNWICK_SCREENSHOT="$dir/drawn.png" "$exe" > "$dir/log.txt" 2>&1 &
            pid=$!
            until [ -s "$dir/drawn.png" ]; do
                kill -0 "$pid" 2>/dev/null || { echo "$label ended before drawing"; cat "$dir/log.txt"; exit 1; }
                sleep 0.01
            done
            t1="$(now_ms)"
            sleep 1
            rss="$(awk '/^VmRSS:/ {print $2}' "/proc/$pid/status")"
            kill "$pid"; wait "$pid" 2>/dev/null || true; pid=""
            printf '%-8s %-6s %5s %8s %8s\n' "$label" "$language" "$round" $((t1 - t0)) "$rss" | tee -a "$work/rows"
        done
    done
done
echo "medians (ms, rss_kB):"
median() { sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
for key in $(awk '{print $1 "/" $2}' "$work/rows" | sort -u); do
    rows="$(awk -v k="$key" '$1 "/" $2 == k' "$work/rows")"
    printf '%-16s %8s %8s\n' "$key" "$(awk '{print $4}' <<<"$rows" | median)" "$(awk '{print $5}' <<<"$rows" | median)"
done
echo "host: $(uptime)"
