#!/usr/bin/env bash
# The piano's audio thread at one SCHED_FIFO priority against another, round
# after round in one VM (the settings interleaved), each run beside FluidSynth
# on the same bank with the window minimized (bench/piano_live/run.sh). Prints
# one line per run: silence while chords were held and the longest, the same
# for FluidSynth, the dropouts in the recording against those the program's
# log told, and a routed note's way to the virtual MIDI card (median, p99);
# with the host's load over the run (sampled outside the VM).
#
#   [VM_CPUS=2] [BUSY=N] bench/piano_priority.sh TARNWICK_EXECUTABLE OUT_DIR [ROUNDS] [PRIORITY...]
#
# ROUNDS defaults to 5, the priorities to "10 15" (the MIDI threads run at
# 10). BUSY=N keeps N busy loops (stress-ng) running on the host meanwhile.
# Not part of CI: a run takes about two minutes under the emulator.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
exe="$(realpath "$1")"
out="$(mkdir -p "$2" && realpath "$2")"
rounds="${3:-5}"
shift $(($# < 3 ? $# : 3))
priorities=("${@:-}")
[ -n "${priorities[0]}" ] || priorities=(10 15)

if [ -n "${RUN_IN_ALSA_VM:-}" ]; then
    for round in $(seq 1 "$rounds"); do
        for priority in "${priorities[@]}"; do
            name="$out/run-$round-fifo$priority.txt"
            echo "start $(date +%s)" > "$name"
            PIANO_LIVE_WINDOW=minimized PIANO_LIVE_AUDIO_PRIORITY="$priority" \
                "$here/piano_live/run.sh" "$exe" 40 512 >> "$name" 2>&1 || echo "run failed: $?" >> "$name"
            echo "end $(date +%s)" >> "$name"
        done
    done
    exit 0
fi

command -v fluidsynth >/dev/null || apt-get install -y -q fluidsynth >/dev/null
gcc -O2 -Wall -o "$here/piano_live/piano_live" "$here/piano_live/piano_live.c" -lasound -lpthread -lm
rm -f "$out"/run-*.txt
(while sleep 5; do echo "$(date +%s) $(cut -d ' ' -f 1 /proc/loadavg)"; done) > "$out/host-load.txt" &
sampler=$!
busy=""
if [ "${BUSY:-0}" -gt 0 ]; then
    stress-ng --cpu "$BUSY" --quiet &
    busy=$!
fi
trap 'kill $sampler $busy 2>/dev/null || true' EXIT
cd "$out"
/work/shared/tools/alsa-vm/run-in-alsa-vm --timeout $((rounds * ${#priorities[@]} * 400)) --cpus "${VM_CPUS:-2}" \
    --module snd-aloop --module 'snd-virmidi midi_devs=1' -- "$here/piano_priority.sh" "$exe" "$out" "$rounds" \
    "${priorities[@]}" || echo "the VM ended with status $?"
python3 "$here/piano_priority_table.py" "$out"
