#!/usr/bin/env python3
"""The table of bench/piano_priority.sh: one row per run, in the order run,
then each priority's medians. Reads OUT_DIR/run-*.txt and host-load.txt."""
import glob
import os
import re
import statistics
import sys

out = sys.argv[1]
loads = []
if os.path.exists(os.path.join(out, "host-load.txt")):
    for line in open(os.path.join(out, "host-load.txt")):
        t, load = line.split()
        loads.append((int(t), float(load)))


def number(pattern, text, default=float("nan")):
    m = re.search(pattern, text)
    return float(m.group(1)) if m else default


rows = []
for path in glob.glob(os.path.join(out, "run-*.txt")):
    text = open(path).read()
    start, end = number(r"start (\d+)", text), number(r"end (\d+)", text)
    window = [load for t, load in loads if start <= t <= end]
    row = {
        "round": int(re.search(r"run-(\d+)-", path).group(1)),
        "prio": int(re.search(r"fifo(\d+)", path).group(1)),
        "start": start,
        "load": statistics.mean(window) if window else float("nan"),
    }
    for player in ("tarnwick", "fluidsynth"):
        row[player + "_held"] = number(player + r" .*silence while held (\d+) ms", text)
        row[player + "_longest"] = number(player + r" .*silence while held .*longest (\d+) ms", text)
        row[player + "_drop"] = number(player + r" +dropouts heard \d+, ([\d.]+) ms", text)
    row["log_ms"] = number(r"log +dropouts told \d+, (\d+) ms", text)
    row["log_n"] = number(r"log +dropouts told (\d+)", text)
    row["heard_n"] = number(r"tarnwick +dropouts heard (\d+)", text)
    row["route_median"] = number(r"route output median ([\d.]+) ms", text)
    row["route_p99"] = number(r"p99 ([\d.]+) ms", text)
    row["route_n"] = number(r"notes through (\d+)/", text)
    # What the log told against what the recording heard, and the piano's
    # loss against FluidSynth's in the same run (the VM's stalls hit both).
    row["log_ratio"] = row["log_ms"] / row["tarnwick_drop"] if row["tarnwick_drop"] > 0 else float("nan")
    row["held_ratio"] = (row["tarnwick_held"] / row["fluidsynth_held"] if row["fluidsynth_held"] > 0
                         else float("nan"))
    rows.append(row)
rows.sort(key=lambda r: r["start"])

print("round prio load | piano held/longest ms | fluid held/longest ms | piano/fluid held"
      " | piano dropouts heard n/ms vs log n/ms, log/heard | route notes, median/p99 ms")
for r in rows:
    print(f"{r['round']:5} {r['prio']:4} {r['load']:4.1f} | {r['tarnwick_held']:6.0f} {r['tarnwick_longest']:6.0f}"
          f"       | {r['fluidsynth_held']:6.0f} {r['fluidsynth_longest']:6.0f}       | {r['held_ratio']:5.2f}           |"
          f" {r['heard_n']:4.0f} {r['tarnwick_drop']:7.1f} vs {r['log_n']:4.0f} {r['log_ms']:6.0f}, {r['log_ratio']:5.2f}"
          f"                 | {r['route_n']:3.0f} {r['route_median']:6.3f} {r['route_p99']:7.3f}")
print()
print("medians per priority (runs): piano held, longest | fluid held, longest | piano/fluid held | log/heard"
      " | route median, p99 | host load")
for prio in sorted({r["prio"] for r in rows}):
    mine = [r for r in rows if r["prio"] == prio]

    def med(key):
        values = [r[key] for r in mine if r[key] == r[key]]
        return statistics.median(values) if values else float("nan")

    print(f"FIFO {prio:2} ({len(mine)}): {med('tarnwick_held'):6.0f} {med('tarnwick_longest'):6.0f} |"
          f" {med('fluidsynth_held'):6.0f} {med('fluidsynth_longest'):6.0f} | {med('held_ratio'):5.2f} |"
          f" {med('log_ratio'):5.2f} | {med('route_median'):6.3f} {med('route_p99'):7.3f} | {med('load'):4.1f}")
