#!/usr/bin/env bash
# The start-up figures measured from outside the program: starts build/zolt
# under Xvfb on a generated store with fresh settings, watched by xprobe (a
# small X client that grabs the screen every 20 ms, pings the window back to
# back and samples the process's memory), with the settings of a user past the
# first start, and prints one line per run:
#
#   window_ms   the window first mapped, from exec
#   page_ms     the last change of the year page's area followed by 2 s without one
#   screen_ms   the same for the whole screen
#   ping_ms     the longest ping round trip from the first map to the end
#   hwm_mib     peak resident memory (VmHWM) at the end
#
#   XPROBE=path/to/xprobe bash bench/xprobe-figures.sh EVENTS [RUNS] [SECONDS]
#
# XPROBE names the built watcher (cc -O2 -o xprobe xprobe.c -lX11 -lpthread).
# Stores are made once under ${FIGURES_DIR:-/tmp/zolt-xprobe} by the build's
# zolt-sample-store.
set -euo pipefail
cd "$(dirname "$0")/.."
EVENTS=${1:?events of the sample store}
RUNS=${2:-2}
SECONDS_RUN=${3:-15}
BUILD=${BUILD_DIR:-build}
: "${XPROBE:?XPROBE must name the built xprobe}"
WORK=${FIGURES_DIR:-/tmp/zolt-xprobe}
STORE="$WORK/store-$EVENTS"
mkdir -p "$WORK"
[ -d "$STORE" ] || "$BUILD/bench/zolt-sample-store" "$STORE" "$EVENTS" >/dev/null

for run in $(seq 1 "$RUNS"); do
    out="$WORK/run-$EVENTS-$run"
    rm -rf "$out" "$WORK/settings"
    mkdir -p "$out" "$WORK/settings"
    # Settings of a user past the first start: no set-up assistant.
    cat > "$WORK/settings/Defaults.plist" <<'PLIST'
<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0">
<dict>
	<key>Check Config at Startup</key>
	<false/>
</dict>
</plist>
PLIST
    load=$(cut -d' ' -f1 /proc/loadavg)
    (cd "$out" && ZOLT_STORE_DIR="$STORE" ZOLT_DEFAULTS="$WORK/settings/Defaults.plist" \
        XDG_CONFIG_HOME="$WORK/settings" XDG_DATA_HOME="$WORK/settings" \
        xvfb-run -a -s "-screen 0 1440x900x24" "$XPROBE" . "$SECONDS_RUN" -- \
        "$OLDPWD/$BUILD/zolt" >/dev/null 2>"$out/stderr.log") || true
    python3 - "$out" "$EVENTS" "$run" "$load" <<'EOF'
import sys
out, events, run, load = sys.argv[1:]
grabs = [l.rstrip("\n").split("\t") for l in open(f"{out}/grabs.tsv")][1:]
grabs = [g for g in grabs if len(g) >= 6]
mapped = next((float(g[0]) for g in grabs if g[1] != "0"), None)
end = float(grabs[-1][0]) if grabs else 0
def settled(column):
    """The last change of a checksum column before 2 s without one."""
    changes = [float(grabs[i][0]) for i in range(1, len(grabs))
               if grabs[i][column] != grabs[i - 1][column]]
    for i, t in enumerate(changes):
        following = changes[i + 1] if i + 1 < len(changes) else end + 1e9
        if mapped is not None and t >= mapped and following - t >= 2000:
            return t
    return None
# The year page's own area, and the whole screen (the week and the progress
# strips below the page go on changing a little longer).
page = settled(6)
screen = settled(3)
pings = []
for line in open(f"{out}/pings.tsv"):
    f = line.split("\t")
    if line.startswith("#") or len(f) < 2 or f[0] == "sent_ms":
        continue
    if mapped is None or float(f[0]) >= mapped:
        pings.append(float(f[1]))
hwm = int(grabs[-1][5]) / 1024 if grabs else 0
fmt = lambda v: "-" if v is None else f"{v:.0f}"
print(f"events={events} run={run} load={load} window_ms={fmt(mapped)} page_ms={fmt(page)} "
      f"screen_ms={fmt(screen)} ping_ms={fmt(max(pings) if pings else None)} hwm_mib={hwm:.0f}")
EOF
done
