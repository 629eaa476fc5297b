#!/usr/bin/env bash
# The start-up figures measured from outside the program: starts build/zolt
# under Xvfb on a generated store with fresh settings, watched by xprobe (a
# small X client that grabs the screen every 20 ms, pings the window back to
# back and samples the process's memory), with the settings of a user past the
# first start, and prints one line per run once all runs are done:
#
#   load        the one-minute load average when the run started
#   window_ms   the window first mapped, from exec
#   page_ms     the last change of the year page's area within the whole run:
#               the page shows every calendar's bars from then on; "-" when the
#               run ended on another picture than the complete page (below)
#   page_end    "complete" when the page's last picture is the complete page,
#               "INCOMPLETE" when not, "unchecked" when there is nothing yet to
#               compare it with
#   quiet_ms    how long the page stayed unchanged until the end of the run
#   screen_ms   the last change of the whole screen within the run
#   ping_ms     the longest ping round trip from the first map to the end
#   hwm_mib     peak resident memory (VmHWM) at the end
#
# The complete page is the picture most runs of the same program, store and
# day end on: nothing but the page's bars changes that area once the window is
# up (the pointer rests where Xvfb puts it, nothing there blinks or moves), and
# the page is drawn the same way every time. The pictures runs end on are kept
# in $FIGURES_DIR/page-ends.tsv so that later calls compare with earlier ones;
# each run's last picture of the page is kept as page-end.ppm in its folder.
#
#   XPROBE=path/to/xprobe bash bench/xprobe-figures.sh EVENTS [RUNS] [SECONDS]
#
# XPROBE names the built watcher (cc -O2 -o xprobe xprobe.c -lX11 -lpthread).
# Stores are made once under ${FIGURES_DIR:-/tmp/zolt-xprobe} by the build's
# zolt-sample-store. The program's cache folder (with the store's index) is
# $FIGURES_DIR/cache: INDEX=cold empties it before each run (a first start on
# the store); otherwise each run finds what the run before left there.
set -euo pipefail
cd "$(dirname "$0")/.."
EVENTS=${1:?events of the sample store}
RUNS=${2:-2}
SECONDS_RUN=${3:-15}
BUILD=$(realpath "${BUILD_DIR:-build}")
: "${XPROBE:?XPROBE must name the built xprobe}"
XPROBE=$(realpath "$XPROBE")
BENCH_DIR=$(realpath bench)
WORK=${FIGURES_DIR:-/tmp/zolt-xprobe}
STORE="$WORK/store-$EVENTS"
mkdir -p "$WORK"
[ -d "$STORE" ] || "$BUILD/bench/zolt-sample-store" "$STORE" "$EVENTS" >/dev/null
# The program (the window's, which `zolt` starts), store and day the page's
# pictures belong to.
KEY="$(sha1sum "$BUILD/zolt-window" | cut -c1-12)-$EVENTS-$(date +%F)"

outs=()
for run in $(seq 1 "$RUNS"); do
    out="$WORK/run-$EVENTS-$run"
    rm -rf "$out" "$WORK/settings"
    mkdir -p "$out" "$WORK/settings"
    # Settings of a user past the first start: no set-up assistant.
    cp bench/past-first-start.plist "$WORK/settings/Defaults.plist"
    [ "${INDEX:-}" = cold ] && rm -rf "$WORK/cache"
    mkdir -p "$WORK/cache"
    cut -d' ' -f1 /proc/loadavg > "$out/load"
    (cd "$out" && ZOLT_STORE_DIR="$STORE" ZOLT_DEFAULTS="$WORK/settings/Defaults.plist" \
        XDG_CONFIG_HOME="$WORK/settings" XDG_DATA_HOME="$WORK/settings" \
        XDG_CACHE_HOME="$WORK/cache" \
        bash "$BENCH_DIR/used-xvfb.sh" "$XPROBE" . "$SECONDS_RUN" -- \
        "$BUILD/zolt" >/dev/null 2>"$out/stderr.log") || true
    outs+=("$out")
done

python3 - "$EVENTS" "$KEY" "$WORK/page-ends.tsv" "${outs[@]}" <<'EOF'
import collections, glob, os, sys
events, key, ends_path, *outs = sys.argv[1:]

def run_figures(out):
    # grabs.tsv: t_ms, window, coloured, checksum (whole screen), rss_kb,
    # hwm_kb, page_sum (the year page's area), blue
    grabs = [l.rstrip("\n").split("\t") for l in open(f"{out}/grabs.tsv")][1:]
    grabs = [g for g in grabs if len(g) >= 8]
    mapped = next((float(g[0]) for g in grabs if g[1] != "0"), None)
    end = float(grabs[-1][0]) if grabs else 0

    def last_change(column):
        changes = [float(grabs[i][0]) for i in range(1, len(grabs))
                   if grabs[i][column] != grabs[i - 1][column]]
        changes = [t for t in changes if mapped is not None and t >= mapped]
        return changes[-1] if changes else None

    pings = []
    for line in open(f"{out}/pings.tsv"):
        f = line.split("\t")
        if line.startswith("#") or len(f) < 2 or f[0] == "sent_ms":
            continue
        if mapped is not None and float(f[0]) >= mapped:
            pings.append(float(f[1]))
    page = last_change(6)
    # xprobe keeps a picture of the screen at each of the page's first 60
    # changes; the newest is the page's last picture when it is at its last change.
    snaps = sorted(glob.glob(f"{out}/snap-*.ppm"))
    if snaps and page is not None and abs(float(snaps[-1].split("-")[-2]) - page) < 1:
        os.replace(snaps[-1], f"{out}/page-end.ppm")
    return {
        "load": open(f"{out}/load").read().strip(),
        "mapped": mapped,
        "page": page,
        "page_end": grabs[-1][6] if grabs else None,
        "quiet": None if page is None else end - page,
        "screen": last_change(3),
        "ping": max(pings) if pings else None,
        "hwm": int(grabs[-1][5]) / 1024 if grabs and int(grabs[-1][5]) >= 0 else None,
    }

runs = [run_figures(out) for out in outs]

# The complete page: the picture most runs of this program, store and day end on.
ends = collections.Counter(r["page_end"] for r in runs if r["page_end"])
if os.path.exists(ends_path):
    for line in open(ends_path):
        k, checksum = line.split()
        if k == key:
            ends[checksum] += 1
with open(ends_path, "a") as f:
    for r in runs:
        if r["page_end"]:
            f.write(f"{key}\t{r['page_end']}\n")
ranked = ends.most_common(2)
complete = None
if ranked and (len(ranked) == 1 or ranked[0][1] > ranked[1][1]) and ranked[0][1] >= 2:
    complete = ranked[0][0]

fmt = lambda v: "-" if v is None else f"{v:.0f}"
for run, r in enumerate(runs, 1):
    if complete is None:
        state = "unchecked"
    else:
        state = "complete" if r["page_end"] == complete else "INCOMPLETE"
    page = r["page"] if state != "INCOMPLETE" else None
    print(f"events={events} run={run} load={r['load']} window_ms={fmt(r['mapped'])} "
          f"page_ms={fmt(page)} page_end={state} quiet_ms={fmt(r['quiet'])} "
          f"screen_ms={fmt(r['screen'])} ping_ms={fmt(r['ping'])} hwm_mib={fmt(r['hwm'])}")
EOF
