#!/usr/bin/env bash
# The first second against Zolt's own floor: starts build/zolt on a nearly
# empty store (200 events, Qt's start and the first window), a 10k and a 50k
# store, warm (the index of the run before in place), in interleaved rounds so
# that a change of the machine's load falls on all three alike, and prints the
# medians with each store's page time as a multiple of the floor's.
#
#   XPROBE=path/to/xprobe bash bench/floor-figures.sh [ROUNDS] [SECONDS]
#
# Each start is one run of bench/xprobe-figures.sh (see there for what each
# figure is). Goals: a 10k page within 1.5x the floor and a 50k page within 3x;
# the longest ping after the map under 16 ms at 10k and 50 ms at 50k; peak
# memory under 150 and 400 MiB.
set -euo pipefail
cd "$(dirname "$0")/.."
ROUNDS=${1:-3}
SECONDS_RUN=${2:-12}
: "${XPROBE:?XPROBE must name the built xprobe}"
SIZES=(200 10000 50000)
LINES=$(mktemp)
trap 'rm -f "$LINES"' EXIT

# One start of each before the measured rounds: it writes the indexes that
# make the measured starts warm.
for events in "${SIZES[@]}"; do
    bash bench/xprobe-figures.sh "$events" 1 "$SECONDS_RUN" >/dev/null
done
for _ in $(seq 1 "$ROUNDS"); do
    for events in "${SIZES[@]}"; do
        bash bench/xprobe-figures.sh "$events" 1 "$SECONDS_RUN" | tee -a "$LINES" >&2
    done
done

python3 - "$LINES" "$(nproc)" <<'EOF'
import statistics, sys
lines, cores = sys.argv[1], sys.argv[2]
runs = {}
for line in open(lines):
    fields = dict(f.split("=", 1) for f in line.split())
    runs.setdefault(int(fields["events"]), []).append(fields)

def med(rows, key):
    vals = [float(r[key]) for r in rows if r[key] != "-"]
    return statistics.median(vals) if vals else None

def show(v, unit):
    return "-" if v is None else f"{v:.0f} {unit}"

loads = [float(r["load"]) for rows in runs.values() for r in rows]
print(f"cores {cores}, load {min(loads):.1f}-{max(loads):.1f}, "
      f"medians of {len(runs[200])} warm starts each")
print("| store | page complete | × floor | goal | longest ping after the map | goal | peak | goal |")
print("|---|---|---|---|---|---|---|---|")
floor = med(runs[200], "page_ms")
goals = {200: ("", "", ""), 10000: ("1.5×", "16 ms", "150 MiB"), 50000: ("3×", "50 ms", "400 MiB")}
for events, rows in sorted(runs.items()):
    page = med(rows, "page_ms")
    ratio = "-" if page is None or not floor else f"{page / floor:.2f}×"
    g = goals[events]
    print(f"| {events:,} | {show(page, 'ms')} | {ratio} | {g[0]} | "
          f"{show(med(rows, 'ping_ms'), 'ms')} | {g[1]} | {show(med(rows, 'hwm_mib'), 'MiB')} | {g[2]} |")
EOF
