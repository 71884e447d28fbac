#!/usr/bin/env bash
# What the program costs while nobody touches it: CPU (all its threads) and
# resident memory with its window shown and with it hidden, under a virtual X
# display with Mesa's software OpenGL, against a real sequencer. Several builds
# can be compared in one run: each round gives every program in turn a shown
# phase, then a hidden one (the window unmapped, as the tray hides it), while
# the others are stopped (SIGSTOP), so only one runs at a time.
#
#   bench/window_idle.sh [--rounds=R] [--shown=S] [--hidden=H] [--every=E] [--catch-up=C] [--route]
#                        [--notes-per-s=N] LABEL:PROGRAM...
#   defaults: 3 rounds, 100 s shown, 40 s hidden, a sample every 5 s, 3 s to
#   catch up after being stopped (the emulated VM may need 30 s to build the
#   renderer again for a window shown just before it was stopped)
#
# --route: each program starts with a routes preset of one +12 route (from a
# virtual MIDI port to Midi Through, its internal clock running), written by
# the build's bench/alsa_latency. --notes-per-s=N: N notes a second (each with
# its note-off) go through that route while the window is shown.
#
# Without /dev/snd/seq it runs itself in the sequencer VM (2 vCPUs). Not part of
# CI: an emulated VM run of two programs takes about 20 minutes.
set -euo pipefail
self="$(readlink -f "$0")"
cd "$(dirname "$self")/.."

rounds=3 shown=100 hidden=40 every=5 catchup=3 route=0 notes=0
programs=()
vm_args=()
for arg in "$@"; do
    case "$arg" in
    --rounds=*) rounds="${arg#*=}" ;;
    --shown=*) shown="${arg#*=}" ;;
    --hidden=*) hidden="${arg#*=}" ;;
    --every=*) every="${arg#*=}" ;;
    --catch-up=*) catchup="${arg#*=}" ;;
    --route) route=1 vm_args=(--module 'snd-virmidi midi_devs=1') ;;
    --notes-per-s=*) notes="${arg#*=}" ;;
    *:*) programs+=("$arg") ;;
    *) echo "usage: $0 [--rounds=R] [--shown=S] [--hidden=H] [--every=E] LABEL:PROGRAM..." >&2; exit 2 ;;
    esac
done
[ ${#programs[@]} -gt 0 ] || { echo "usage: $0 [options] LABEL:PROGRAM..." >&2; exit 2; }

. bench/window_display.sh
run_in_sequencer_vm_if_needed "$self" "$@"

work="$(mktemp -d /tmp/window-idle.XXXXXX)"
pids=()
xvfb_pid=""
cleanup() {
    for pid in "${pids[@]}"; do kill -CONT "$pid" 2>/dev/null || true; kill -TERM "$pid" 2>/dev/null || true; done
    sleep 2
    for pid in "${pids[@]}"; do kill -KILL "$pid" 2>/dev/null || true; done
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

start_virtual_display "$work"
hz="$(getconf CLK_TCK)"

prepare=""
if [ "$route" = 1 ]; then
    prepare="$(readlink -f "${TARNWICK_BUILD_DIR:-build}/bench/alsa_latency")"
    [ -x "$prepare" ] || { echo "no $prepare: build the benchmarks (TARNWICK_SETUP_BENCH=1)" >&2; exit 1; }
    virmidi="$(aconnect -i | awk '/Virtual Raw MIDI/ { sub(":", "", $2); print $2; exit }')"
    rawmidi="$(ls /dev/snd/midiC*D0 | head -n 1)"
    [ -n "$virmidi" ] && [ -n "$rawmidi" ] || { echo "no virtual MIDI port (snd-virmidi)" >&2; exit 1; }
fi
# Notes into the virtual port's raw side: the sequencer hands them on from its
# port, the route's input.
send_notes() {
    python3 - "$rawmidi" "$notes" <<'PY'
import os, sys, time
fd = os.open(sys.argv[1], os.O_WRONLY)
half = 0.5 / float(sys.argv[2])
t = time.monotonic()
n = 0
while True:
    note = 36 + n % 60
    for message in (bytes([0x90, note, 80]), bytes([0x80, note, 0])):
        os.write(fd, message)
        t += half
        time.sleep(max(0.0, t - time.monotonic()))
    n += 1
PY
}

ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
rss_kb() { awk '/^VmRSS:/ {print $2}' "/proc/$1/status"; }
now_ms() { date +%s%3N; }

# Start every program from a fresh data folder and wait for its first frames.
labels=()
for entry in "${programs[@]}"; do
    label="${entry%%:*}" exe="${entry#*:}"
    dir="$work/$label"
    mkdir -p "$dir/home" "$dir/data/Tarnwick" "$dir/config"
    printf '{"settings": {"checkForUpdatesOnStartup": false, "hideWelcomeOnStartup": true}}' \
        > "$dir/data/Tarnwick/settings.json"
    [ -z "$prepare" ] || "$prepare" --prepare="$dir" "$virmidi:0,14:0"
    HOME="$dir/home" XDG_DATA_HOME="$dir/data" XDG_CONFIG_HOME="$dir/config" TARNWICK_SCREENSHOT="$dir/drawn.png" \
        "$exe" > "$dir/log.txt" 2>&1 &
    pid=$!
    pids+=("$pid")
    labels+=("$label")
    for _ in $(seq 1 6000); do
        [ -s "$dir/drawn.png" ] && break
        kill -0 "$pid" 2>/dev/null || { echo "$label ended before drawing"; cat "$dir/log.txt"; exit 1; }
        sleep 0.1
    done
    [ -s "$dir/drawn.png" ] || { echo "$label drew nothing within 600 s"; exit 1; }
    window="$(xdotool search --sync --pid "$pid" | head -n 1)"
    echo "$window" > "$dir/window"
    sleep 5 # the start-up settles
    kill -STOP "$pid"
    echo "$label started (pid $pid, window $window)" >&2
done

# One phase: samples of CPU (% of one vCPU) and RSS every $every seconds,
# appended to $work/samples as "label phase round cpu% rss_kb xvfb_cpu% t_s".
sample_phase() {
    local label="$1" phase="$2" round="$3" pid="$4" seconds="$5"
    local t0 c0 x0 t1 c1 x1 start
    start="$(now_ms)"
    t0="$start" c0="$(ticks "$pid")" x0="$(ticks "$xvfb_pid")"
    while [ $(( $(now_ms) - start )) -lt $((seconds * 1000)) ]; do
        sleep "$every"
        t1="$(now_ms)" c1="$(ticks "$pid")" x1="$(ticks "$xvfb_pid")"
        awk -v l="$label" -v p="$phase" -v r="$round" -v dt="$((t1 - t0))" -v dc="$((c1 - c0))" -v dx="$((x1 - x0))" \
            -v hz="$hz" -v rss="$(rss_kb "$pid")" -v t="$t1" \
            'BEGIN { printf "%s %s %d %.2f %d %.2f %.3f\n", l, p, r, 100 * dc / hz / (dt / 1000), rss, 100 * dx / hz / (dt / 1000), t / 1000 }' \
            >> "$work/samples"
        t0="$t1" c0="$c1" x0="$x1"
    done
}

for round in $(seq 1 "$rounds"); do
    for i in "${!labels[@]}"; do
        label="${labels[$i]}" pid="${pids[$i]}" window="$(cat "$work/${labels[$i]}/window")"
        kill -CONT "$pid"
        sender=""
        if [ "$notes" != 0 ]; then
            send_notes &
            sender=$!
        fi
        sleep "$catchup" # let it catch up after the stop
        sample_phase "$label" shown "$round" "$pid" "$shown"
        [ -z "$sender" ] || { kill "$sender"; wait "$sender" 2>/dev/null || true; }
        xdotool windowunmap "$window"
        sleep 3
        sample_phase "$label" hidden "$round" "$pid" "$hidden"
        xdotool windowmap "$window"
        sleep 3
        kill -STOP "$pid"
        echo "round $round: $label done" >&2
    done
done
for i in "${!labels[@]}"; do
    grep -c "lock-free UI event queue" "$work/${labels[$i]}/log.txt" > /dev/null && \
        echo "${labels[$i]}: $(grep "lock-free UI event queue" "$work/${labels[$i]}/log.txt" | head -3)"
done

echo
echo "samples (label phase round cpu% rss_kb xvfb_cpu% time_s):"
cat "$work/samples"
echo
echo "$rounds rounds, ${shown} s shown and ${hidden} s hidden each, a sample every ${every} s;"
echo "CPU in % of one vCPU (all the program's threads), median over the samples [lowest .. highest]"
for label in "${labels[@]}"; do
    awk -v l="$label" '
        function sort(a, n,   i, j, t) { for (i = 2; i <= n; i++) { t = a[i]; for (j = i - 1; j > 0 && a[j] > t; j--) a[j + 1] = a[j]; a[j + 1] = t } }
        function median(a, n) { sort(a, n); return n ? a[int((n + 1) / 2)] : 0 }
        $1 == l && $2 == "shown" { s[++ns] = $4; xs[++nx] = $6; rss[++nr] = $5; sum[$3] += $4; cnt[$3]++
                                  if (!($3 in t0)) t0[$3] = $7; t1[$3] = $7 }
        $1 == l && $2 == "hidden" { h[++nh] = $4; hsum[$3] += $4; hcnt[$3]++ }
        END {
            for (r in sum) if (hcnt[r] && hsum[r] > 0) ratio[++nq] = (sum[r] / cnt[r]) / (hsum[r] / hcnt[r])
            first = rss[1]; last = rss[nr]; lo = rss[1]; hi = rss[1]
            for (i = 1; i <= nr; i++) { if (rss[i] < lo) lo = rss[i]; if (rss[i] > hi) hi = rss[i] }
            ms = median(s, ns); lo_s = s[1]; hi_s = s[ns]
            mh = median(h, nh); lo_h = h[1]; hi_h = h[nh]
            mx = median(xs, nx); lo_x = xs[1]; hi_x = xs[nx]
            mq = median(ratio, nq); lo_q = ratio[1]; hi_q = ratio[nq]
            printf "%-12s shown %6.1f [%6.1f .. %6.1f]  hidden %6.1f [%6.1f .. %6.1f]  shown/hidden per round %5.2f [%5.2f .. %5.2f]  Xvfb while shown %5.1f [%5.1f .. %5.1f]\n", l, ms, lo_s, hi_s, mh, lo_h, hi_h, mq, lo_q, hi_q, mx, lo_x, hi_x
            printf "%-12s RSS while shown, samples spanning %.0f s of its running: first %d kB, last %d kB, lowest %d, highest %d\n", l, cnt_total(), first, last, lo, hi
        }
        function cnt_total(   r, n) { n = 0; for (r in t0) n += t1[r] - t0[r]; return n }
    ' "$work/samples"
done
