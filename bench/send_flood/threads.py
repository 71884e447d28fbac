#!/usr/bin/env python3
"""Reads the threads.txt that bench/send_flood/run.sh keeps (KEEP=FOLDER) and
prints, for each second, how busy the VM was, where the program's main thread
waited, and what each of the program's threads (by name) and each other
process ("P:" before its name) used of one processor since the sample before,
with the states seen (R running, S sleeping).

    bench/send_flood/threads.py FOLDER/threads.txt [ZERO_MS [LEAST_PERCENT]]

ZERO_MS: the time (ms since the epoch, as in FOLDER/timing.txt) printed as 0,
e.g. when SIGTERM was sent. LEAST_PERCENT: leave out anything below it (5).
"""
import re
import sys

samples = []
current = None
for line in open(sys.argv[1], errors="replace"):
    if line.startswith("at "):
        fields = line.split()
        current = {"ms": int(fields[1]) / 1000, "cpu": [int(x) for x in fields[3:]], "main": "", "use": {}}
        samples.append(current)
        continue
    if current is None:
        continue
    if line.startswith("main waits in"):
        current["main"] = line[len("main waits in"):].strip()
        continue
    if line.startswith("processes"):
        current["processes"] = True
        continue
    match = re.match(r"(\d+) \((.*)\) (\S) (.*)", line)
    if not match:
        continue
    rest = match.group(4).split()
    ticks = int(rest[10]) + int(rest[11])  # utime + stime
    name = match.group(2).replace(" ", "_")
    if current.get("processes"):
        if int(match.group(1)) == current.get("program"):
            continue  # its threads are counted one by one
        name = "P:" + name
    elif "program" not in current:
        current["program"] = int(match.group(1))  # the main thread comes first
    used, states = current["use"].get(name, (0, ""))
    current["use"][name] = (used + ticks, states + match.group(3))

zero = float(sys.argv[2]) if len(sys.argv) > 2 else samples[0]["ms"]
least = float(sys.argv[3]) if len(sys.argv) > 3 else 5
for before, after in zip(samples, samples[1:]):
    seconds = (after["ms"] - before["ms"]) / 1000
    busy = []
    for name, (ticks, states) in after["use"].items():
        if name in before["use"]:
            percent = (ticks - before["use"][name][0]) / seconds  # 100 ticks a second
            if percent >= least:
                busy.append((percent, name, states))
    busy.sort(reverse=True)
    spent = [b - a for a, b in zip(before["cpu"], after["cpu"])]
    total = sum(spent[:8]) or 1
    idle = spent[3] + spent[4]
    print(f"{(after['ms'] - zero) / 1000:6.1f} s  VM busy {100 * (total - idle) / total:3.0f}%  "
          f"main waits in {after['main'][:20]:<20} "
          + " ".join(f"{name[:15]}={percent:.0f}%{states[:3]}" for percent, name, states in busy))
