#!/usr/bin/env python3
"""Names the frames of the stacks a benchmark wrote with BENCH_STALL_STACKS set.

    BENCH_STALL_STACKS=25 build/bench/bench_gestures --benchmark_filter=... 2>err
    python3 bench/stall-stacks.py err [--frames N]

Each stack is printed as its wait in ms, and each figure the benchmark took
("== figure taken") after the stacks that belong to it and one line per frame, the program's
own frames named by addr2line (file and line), the libraries' by their
exported names; after each figure's stacks, the frames seen in the most of
them, with how many: the main thread's work during that figure's waits.
"""
import argparse
import collections
import re
import subprocess
import sys

FRAME = re.compile(r"^(?P<module>[^(\s]+)\((?P<symbol>[^)+]*)\+?(?P<offset>0x[0-9a-f]+)?\)\[(?P<address>0x[0-9a-f]+)\]$")


def read_stacks(path):
    stacks = []
    with open(path, errors="replace") as f:
        for line in f:
            line = line.rstrip("\n")
            if line.startswith("stall figure "):
                # A figure was taken: the stacks so far belong to it.
                stacks.append(("figure", line.split()[2]))
            elif line.startswith("stall ") and line.endswith(":"):
                stacks.append((float(line[6:-1]), []))
            elif stacks and stacks[-1][0] != "figure" and FRAME.match(line):
                stacks[-1][1].append(FRAME.match(line))
    return stacks


def name_frames(stacks):
    """Maps (module, offset) of frames without an exported name to a name."""
    wanted = collections.defaultdict(set)
    for waited, frames in stacks:
        if waited == "figure":
            continue
        for m in frames:
            if not m.group("symbol") and m.group("offset"):
                wanted[m.group("module")].add(m.group("offset"))
    names = {}
    for module, offsets in wanted.items():
        ordered = sorted(offsets)
        # Return addresses point after the call: one byte back is in it.
        query = [hex(int(o, 16) - 1) for o in ordered]
        out = subprocess.run(["addr2line", "-f", "-C", "-e", module] + query,
                             capture_output=True, text=True).stdout.splitlines()
        for i, offset in enumerate(ordered):
            if 2 * i + 1 < len(out):
                function, place = out[2 * i], out[2 * i + 1]
                names[(module, offset)] = f"{function}  [{place.rsplit('/', 1)[-1]}]"
    return names


def frame_name(m, names):
    if m.group("symbol"):
        demangled = subprocess.run(["c++filt", m.group("symbol")], capture_output=True,
                                   text=True).stdout.strip()
        return demangled or m.group("symbol")
    return names.get((m.group("module"), m.group("offset")),
                     f"{m.group('module').rsplit('/', 1)[-1]}+{m.group('offset')}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("file")
    parser.add_argument("--frames", type=int, default=14, help="frames printed per stack")
    args = parser.parse_args()
    stacks = read_stacks(args.file)
    if not stacks:
        sys.exit("no stacks in " + args.file)
    names = name_frames(stacks)
    cache = {}

    def named(m):
        key = m.group(0)
        if key not in cache:
            cache[key] = frame_name(m, names)
        return cache[key]

    seen = collections.Counter()
    sampled = 0
    for waited, frames in stacks:
        if waited == "figure":
            print(f"== figure taken: longest wait {frames} ms; the stacks above belong to it")
            if sampled:
                summary(seen, sampled)
            seen, sampled = collections.Counter(), 0
            continue
        sampled += 1
        # The first two frames are the handler and the signal's return.
        frames = frames[2:]
        print(f"-- {waited:.1f} ms")
        for m in frames[:args.frames]:
            print("   " + named(m))
        for n in set(named(m) for m in frames):
            seen[n] += 1
    if sampled:
        summary(seen, sampled)


def summary(seen, sampled):
    print(f"   frames in the most of these {sampled} stacks:")
    for n, count in seen.most_common(25):
        print(f"   {count:5d}  {n}")


if __name__ == "__main__":
    main()
