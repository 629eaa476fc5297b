#!/usr/bin/env bash
# What a start of the window costs the machine, measured from outside: starts
# build/zolt under Xvfb on a generated store with fresh settings of a user past
# the first start and the store's index warm (written by a first start that is
# not counted), lets it run, and prints one line per run:
#
#   load    the one-minute load average when the run started
#   cpu_s   the process's CPU time (user and system, every thread) at the end
#           of the run: the start, the store's check of its files and what the
#           watch of the folders does after it
#   hwm_mib peak resident memory (VmHWM) at the end
#
#   bash bench/start-cpu-figures.sh EVENTS [RUNS] [SECONDS]
#
# The store is made once under ${FIGURES_DIR:-/tmp/zolt-start-cpu} by the
# build's zolt-sample-store; the index lies in a cache folder of the build.
set -euo pipefail
cd "$(dirname "$0")/.."
EVENTS=${1:?events of the sample store}
RUNS=${2:-3}
SECONDS_RUN=${3:-8}
BUILD=$(realpath "${BUILD_DIR:-build}")
WORK=${FIGURES_DIR:-/tmp/zolt-start-cpu}
STORE="$WORK/store-$EVENTS"
# The window's program, which `zolt` starts, names the build.
CACHE="$WORK/cache-$(sha1sum "$BUILD/zolt-window" | cut -c1-12)"
mkdir -p "$WORK" "$CACHE"
[ -d "$STORE" ] || "$BUILD/bench/zolt-sample-store" "$STORE" "$EVENTS" >/dev/null

run_one() {  # $1: the run's folder
    local out=$1
    rm -rf "$out"
    mkdir -p "$out/settings"
    cp bench/past-first-start.plist "$out/settings/Defaults.plist"
    cut -d' ' -f1 /proc/loadavg > "$out/load"
    ZOLT_STORE_DIR="$STORE" ZOLT_DEFAULTS="$out/settings/Defaults.plist" \
        XDG_CONFIG_HOME="$out/settings" XDG_DATA_HOME="$out/settings" \
        XDG_CACHE_HOME="$CACHE" OUT="$out" ZOLT="$BUILD/zolt" SECONDS_RUN="$SECONDS_RUN" \
        xvfb-run -a -s "-screen 0 1440x900x24" bash -c '
        set -euo pipefail
        "$ZOLT" >"$OUT/stderr.log" 2>&1 &
        PID=$!
        sleep "$SECONDS_RUN"
        ticks=$(getconf CLK_TCK)
        cpu=$(awk -v t="$ticks" "{ printf \"%.2f\", (\$14 + \$15) / t }" /proc/$PID/stat)
        hwm=$(awk "/^VmHWM/ { printf \"%.0f\", \$2 / 1024 }" /proc/$PID/status)
        kill $PID; wait $PID || true
        echo "$(cat "$OUT/load") $cpu $hwm" > "$OUT/figures"
        '
}

# The index of the store, written by a start that is not counted.
run_one "$WORK/warm" >/dev/null 2>&1 || true
echo "load cpu_s hwm_mib"
for run in $(seq 1 "$RUNS"); do
    run_one "$WORK/run-$EVENTS-$run"
    cat "$WORK/run-$EVENTS-$run/figures"
done
