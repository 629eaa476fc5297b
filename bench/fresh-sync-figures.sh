#!/usr/bin/env bash
# The CPU a fresh `zolt --sync` costs when nothing changed on either side, as
# a timer runs it: a local Radicale with one calendar of EVENTS events, an
# account added with `zolt --add-account` (its password kept by gnome-keyring
# on a session bus of this script's own), synced until its files have
# settled, then ROUNDS runs of `zolt --sync`, each a new process. Prints each
# run's CPU (task-clock: every thread, user and system) and wall clock, and
# their medians; then, for what part of it is the program's start, the median
# CPU of `zolt --accounts` (the same start, no sync) and of the sync alone
# inside one process (bench/zolt-sync-once, when built).
#
#   bench/fresh-sync-figures.sh                  10,000 events, 9 runs
#   EVENTS=1000 ROUNDS=5 bench/fresh-sync-figures.sh
#   ZOLT=/path/to/zolt bench/fresh-sync-figures.sh   another build of the program
#   PERF=1 bench/fresh-sync-figures.sh           also a flat `perf record` of one run
#                                                (its report in build/fresh-sync.perf.txt)
set -euo pipefail
cd "$(dirname "$0")/.."

EVENTS=${EVENTS:-10000}
ROUNDS=${ROUNDS:-9}
BUILD_DIR=${BUILD_DIR:-build}
ZOLT=${ZOLT:-$BUILD_DIR/zolt}
export LANG=C.UTF-8

for program in radicale dbus-daemon gnome-keyring-daemon curl perf; do
    command -v "$program" >/dev/null 2>&1 || { echo "$program is not installed (tools/setup.sh)" >&2; exit 1; }
done
[ -x "$ZOLT" ] || JOBS="${JOBS:-4}" BUILD_DIR="$BUILD_DIR" bash tools/build.sh zolt >/dev/null

WORK=$(mktemp -d)
PIDS=()
cleanup() {
    for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$WORK"
}
trap cleanup EXIT

# The server, its files looked at once (slow on a large calendar) outside
# the first sync's time limit.
# shellcheck source=bench/bench-radicale.sh
source bench/bench-radicale.sh
start_bench_radicale "$WORK" "$EVENTS"
PIDS+=("$RADICALE_PID")

# A session bus and an unlocked keyring of this script's own.
mkdir -p "$WORK/bus" "$WORK/keyring/data" "$WORK/keyring/run"
chmod 700 "$WORK/keyring/run"
dbus-daemon --session --nofork --print-address=1 --address="unix:path=$WORK/bus/socket" \
    >"$WORK/bus/address" &
PIDS+=($!)
for _ in $(seq 1 100); do [ -s "$WORK/bus/address" ] && break; sleep 0.1; done
export DBUS_SESSION_BUS_ADDRESS
DBUS_SESSION_BUS_ADDRESS=$(head -1 "$WORK/bus/address")
export XDG_DATA_HOME="$WORK/keyring/data" XDG_RUNTIME_DIR="$WORK/keyring/run"
echo -n "bench" | gnome-keyring-daemon --foreground --components=secrets --unlock \
    >"$WORK/keyring.log" 2>&1 &
PIDS+=($!)
# Ready once its login keyring is made.
for _ in $(seq 1 100); do
    [ -f "$XDG_DATA_HOME/keyrings/login.keyring" ] && break
    sleep 0.1
done

# Zolt's folders, all in the temporary folder.
export ZOLT_STORE_DIR="$WORK/zolt/store" ZOLT_DEFAULTS="$WORK/zolt/config/Defaults.plist"
export ZOLT_CLOUD_DIR="$WORK/zolt/cloud" XDG_STATE_HOME="$WORK/zolt/state"
mkdir -p "$WORK/zolt/config"

echo "Adding the account and syncing $EVENTS events ..."
echo "$PASSWORD" | "$ZOLT" --add-account "$URL" --user "$USER_NAME" --description Bench >/dev/null
count=$(find "$ZOLT_STORE_DIR" -name '*.ics' | wc -l)
[ "$count" -eq "$EVENTS" ] || { echo "the folder holds $count events, not $EVENTS" >&2; exit 1; }
# Its files settle (a file is vouched for only once it is 2 s old when
# looked at), then a sync records them, and one more finds all in place.
sleep 3
"$ZOLT" --sync >/dev/null
sleep 3
"$ZOLT" --sync >/dev/null

median() {
    sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
echo "load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "run  CPU ms  wall ms"
: >"$WORK/runs"
for round in $(seq 1 "$ROUNDS"); do
    # perf counts the CPU of every thread to the microsecond (time(1) to 10 ms).
    start=$(date +%s%N)
    perf stat -x, -e task-clock -o "$WORK/stat" "$ZOLT" --sync >/dev/null
    end=$(date +%s%N)
    cpu=$(awk -F, '/task-clock/ { printf "%.1f", $1 }' "$WORK/stat")
    ms=$(( (end - start) / 1000000 ))
    printf "%3d  %6s  %7d\n" "$round" "$cpu" "$ms"
    echo "$cpu $ms" >>"$WORK/runs"
done
# The floor: the same process start and account list without the sync.
: >"$WORK/floor"
for _ in $(seq 1 "$ROUNDS"); do
    perf stat -x, -e task-clock -o "$WORK/stat" "$ZOLT" --accounts >/dev/null
    awk -F, '/task-clock/ { printf "%.1f\n", $1 }' "$WORK/stat" >>"$WORK/floor"
done
# The sync alone, without the program's start: zolt-sync-once measures one
# AccountSync run inside its process (its own account, store and state).
SYNC_ONCE="$BUILD_DIR/bench/zolt-sync-once"
: >"$WORK/alone"
if [ -x "$SYNC_ONCE" ]; then
    once() { echo "$PASSWORD" | "$SYNC_ONCE" "$URL" "$USER_NAME" "$WORK/once/store" "$WORK/once/state"; }
    mkdir -p "$WORK/once/store" "$WORK/once/state"
    once >/dev/null
    sleep 3
    once >/dev/null
    sleep 3
    once >/dev/null
    for _ in $(seq 1 "$ROUNDS"); do once | awk '{ printf "%.1f\n", $2 * 1000 }' >>"$WORK/alone"; done
fi
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "median CPU of a fresh zolt --sync with nothing changed: $(cut -d' ' -f1 "$WORK/runs" | median) ms" \
    "(wall $(cut -d' ' -f2 "$WORK/runs" | median) ms)"
echo "median CPU of zolt --accounts (the program's start, no sync): $(median <"$WORK/floor") ms"
[ -s "$WORK/alone" ] &&
    echo "median CPU of the sync alone inside its process (zolt-sync-once): $(median <"$WORK/alone") ms"

if [ "${PERF:-}" = 1 ]; then
    perf record -q -F 20000 -o "$WORK/perf.data" "$ZOLT" --sync >/dev/null 2>&1
    perf report -q -i "$WORK/perf.data" --sort dso,sym --percent-limit 0.5 --stdio \
        >"$BUILD_DIR/fresh-sync.perf.txt" 2>/dev/null
    echo "perf report: $BUILD_DIR/fresh-sync.perf.txt"
fi
