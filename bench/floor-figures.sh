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
# memory under 150 and 400 MiB. Each round also starts a bare Qt window of the
# same size (bench/zolt-bare-window) and a plain X client without a toolkit
# that puts one image of that size (bench/BareXClient.c, built here with cc),
# over the connection and from a new shared-memory segment as Qt does: their
# longest pings after the map are the floors of the stalls on that display,
# the toolkit's and the X server's own. Every start is on a fresh X server
# made to look used (bench/used-xvfb.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
ROUNDS=${1:-3}
SECONDS_RUN=${2:-12}
: "${XPROBE:?XPROBE must name the built xprobe}"
SIZES=(200 10000 50000)
LINES=$(mktemp)
XCLIENT=$(mktemp)
trap 'rm -f "$LINES" "$XCLIENT"' EXIT

# One start of each before the measured rounds: it writes the indexes that
# make the measured starts warm.
for events in "${SIZES[@]}"; do
    bash bench/xprobe-figures.sh "$events" 1 "$SECONDS_RUN" >/dev/null
done
# A window that does nothing else, of the same size on the same display: how
# long it leaves a ping unanswered after its map (the stalls' floor), one line
# as xprobe-figures.sh prints, with "events=LABEL" (0: the bare Qt window, -1:
# the plain X client, -2: the same from shared memory).
bare() {
    local label=$1 out
    shift
    out=$(mktemp -d)
    cut -d' ' -f1 /proc/loadavg > "$out/load"
    (cd "$out" && bash "$BENCH_DIR/used-xvfb.sh" "$(realpath "$XPROBE")" . "$SECONDS_RUN" -- \
        "$@" >/dev/null 2>&1) || true
    python3 - "$out" "$label" <<'PY'
import sys
out, label = sys.argv[1], sys.argv[2]
grabs = [l.rstrip("\n").split("\t") for l in open(f"{out}/grabs.tsv")][1:]
mapped = next((float(g[0]) for g in grabs if len(g) >= 2 and g[1] != "0"), None)
pings = [float(f[1]) for f in (l.split("\t") for l in open(f"{out}/pings.tsv"))
         if len(f) >= 2 and f[0] != "sent_ms" and not f[0].startswith("#")
         and mapped is not None and float(f[0]) >= mapped]
hwm = int(grabs[-1][5]) / 1024 if grabs and len(grabs[-1]) > 5 else 0
print(f"events={label} run=1 load={open(out + '/load').read().strip()} window_ms={mapped or 0:.0f} "
      f"page_ms=- page_end=- quiet_ms=- screen_ms=- ping_ms={max(pings) if pings else 0:.0f} hwm_mib={hwm:.0f}")
PY
    rm -rf "$out"
}

BUILD=$(realpath "${BUILD_DIR:-build}")
BENCH_DIR=$(realpath bench)
cc -O2 -o "$XCLIENT" bench/BareXClient.c -lX11 -lXext || { rm -f "$XCLIENT"; XCLIENT=; }
for _ in $(seq 1 "$ROUNDS"); do
    for events in "${SIZES[@]}"; do
        bash bench/xprobe-figures.sh "$events" 1 "$SECONDS_RUN" | tee -a "$LINES" >&2
    done
    if [ -x "$BUILD/bench/zolt-bare-window" ]; then
        bare 0 "$BUILD/bench/zolt-bare-window" | tee -a "$LINES" >&2
    fi
    if [ -n "$XCLIENT" ]; then
        bare -1 "$XCLIENT" | tee -a "$LINES" >&2
        bare -2 "$XCLIENT" shm | tee -a "$LINES" >&2
    fi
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
    if events <= 0:
        continue
    page = med(rows, "page_ms")
    ratio = "-" if page is None or not floor else f"{page / floor:.2f}×"
    g = goals[events]
    print(f"| {events:,} | {show(page, 'ms')} | {ratio} | {g[0]} | "
          f"{show(med(rows, 'ping_ms'), 'ms')} | {g[1]} | {show(med(rows, 'hwm_mib'), 'MiB')} | {g[2]} |")
for label, name in ((0, "a bare Qt window of the same size"),
                    (-1, "a plain X client putting one image of that size"),
                    (-2, "the same from a new shared-memory segment")):
    if label in runs:
        print(f"| {name} | - | - | | {show(med(runs[label], 'ping_ms'), 'ms')} | | "
              f"{show(med(runs[label], 'hwm_mib'), 'MiB')} | |")
EOF
