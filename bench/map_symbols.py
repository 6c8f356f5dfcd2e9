#!/usr/bin/env python3
"""Names the addresses of a perf report by the functions of a GNU ld map file and sums the
shares per function. Input lines: "SHARE% ADDRESS" (perf's unresolved symbols of a stripped
program, as virtual addresses). Prints the COUNT (12) largest functions, demangled."""
import bisect
import re
import subprocess
import sys
from collections import defaultdict


def starts_of(map_path):
    starts = {}
    section = re.compile(r"^ \.text\$(\S+)\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)")
    wrapped = re.compile(r"^ \.text\$(\S+)$")
    symbol = re.compile(r"^\s+0x([0-9a-f]+)\s+([A-Za-z_.$@?][\w.$@?]*)$")
    follow = re.compile(r"^\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s")
    pending = None
    for line in open(map_path, encoding="utf-8", errors="replace"):
        line = line.rstrip("\n")
        m = section.match(line)
        if m and int(m.group(2), 16):
            starts.setdefault(int(m.group(2), 16), m.group(1))
            continue
        m = wrapped.match(line)
        if m:
            pending = m.group(1)
            continue
        m = follow.match(line)
        if m and pending and int(m.group(1), 16):
            starts.setdefault(int(m.group(1), 16), pending)
        pending = None
        m = symbol.match(line)
        if m and int(m.group(1), 16) >= 0x400000:
            starts[int(m.group(1), 16)] = m.group(2)
    return starts


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit("usage: map_symbols.py LINKER.map SAMPLES [COUNT]")
    count = int(sys.argv[3]) if len(sys.argv) == 4 else 12
    starts = starts_of(sys.argv[1])
    addresses = sorted(starts)
    shares = defaultdict(float)
    for line in open(sys.argv[2]):
        parts = line.split()
        if len(parts) != 2 or not parts[1].startswith("0x"):
            continue
        address = int(parts[1], 16)
        i = bisect.bisect_right(addresses, address) - 1
        name = starts[addresses[i]] if i >= 0 else "?"
        shares[name] += float(parts[0].rstrip("%"))
    ranked = sorted(shares.items(), key=lambda kv: -kv[1])[:count]
    names = [n.lstrip("_") if n.startswith("__Z") else n for n, _ in ranked]
    demangled = subprocess.run(["c++filt"], input="\n".join(names), capture_output=True, text=True).stdout.split("\n")
    for (_, share), name in zip(ranked, demangled):
        print(f"  {share:6.2f}%  {name[:110]}")


main()
