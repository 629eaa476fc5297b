#!/usr/bin/env bash
# Syncs the same calendar of a local Radicale with Zolt's account sync and
# with vdirsyncer, in the same run, and prints a table of both timings with
# their ratio: the first download of EVENTS events into an empty folder, a
# sync with nothing changed, and a sync after one event changed on the server.
#
#   bench/compare-vdirsyncer.sh              10,000 events
#   EVENTS=1000 ROUNDS=5 bench/compare-vdirsyncer.sh
#
# Zolt's figures are the wall-clock and CPU time of one AccountSync run inside
# zolt-sync-once (the program's sync, without the program's start);
# vdirsyncer's are those of `vdirsyncer sync` (a process start included, as a
# user or a timer runs it), its collections discovered beforehand. The wall
# clock includes the server's time, which on a large calendar is most of a
# small sync (Radicale reads every event's tag to answer a sync token); the
# CPU time is what the client itself costs. The server
# has listed its events once before the first download, so that neither pays
# for the server's first look at its files. The small syncs are the median of
# ROUNDS runs each, taken in turn; "2nd in process" is Zolt's second sync
# within one process (zolt-sync-once --again), as the running program syncs.
set -euo pipefail
cd "$(dirname "$0")/.."

EVENTS=${EVENTS:-10000}
ROUNDS=${ROUNDS:-5}
BUILD_DIR=${BUILD_DIR:-build}
export LANG=C.UTF-8

install_missing() {
    local missing=()
    for program in "$@"; do command -v "$program" >/dev/null 2>&1 || missing+=("$program"); done
    [ ${#missing[@]} -eq 0 ] && return
    echo "Installing ${missing[*]} ..."
    SUDO=""
    if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends \
        "${missing[@]}" >/dev/null
}
install_missing radicale vdirsyncer

JOBS="${JOBS:-4}" BUILD_DIR="$BUILD_DIR" bash tools/build.sh zolt-sync-once >/dev/null
SYNC_ONCE="$BUILD_DIR/bench/zolt-sync-once"

WORK=$(mktemp -d)
RADICALE_PID=""
cleanup() {
    status=$?
    if [ "$status" -ne 0 ] && [ -f "$WORK/vdirsyncer.log" ]; then tail -20 "$WORK/vdirsyncer.log" >&2; fi
    if [ -n "$RADICALE_PID" ]; then kill "$RADICALE_PID" 2>/dev/null || true; fi
    rm -rf "$WORK"
}
trap cleanup EXIT

# The server, its files looked at once outside every figure.
# shellcheck source=bench/bench-radicale.sh
source bench/bench-radicale.sh
start_bench_radicale "$WORK" "$EVENTS"

# vdirsyncer, configured in the temporary folder.
mkdir -p "$WORK/vdirsyncer/cal" "$WORK/vdirsyncer/status"
cat >"$WORK/vdirsyncer/config" <<EOF
[general]
status_path = "$WORK/vdirsyncer/status/"

[pair bench]
a = "bench_local"
b = "bench_remote"
collections = ["from b"]
conflict_resolution = "b wins"

[storage bench_local]
type = "filesystem"
path = "$WORK/vdirsyncer/cal/"
fileext = ".ics"

[storage bench_remote]
type = "caldav"
url = "$URL"
username = "$USER_NAME"
password = "$PASSWORD"
EOF
vds() { vdirsyncer -c "$WORK/vdirsyncer/config" "$@" >>"$WORK/vdirsyncer.log" 2>&1; }
# (yes ends on a broken pipe once vdirsyncer has its answers.)
{ yes || true; } | vds discover bench

mkdir -p "$WORK/zolt/store" "$WORK/zolt/state"
# Each prints "<wall seconds> <CPU seconds>".
zolt_sync() {
    echo "$PASSWORD" | "$SYNC_ONCE" "$@" "$URL" "$USER_NAME" "$WORK/zolt/store" "$WORK/zolt/state" |
        cut -d' ' -f1,2
}
vdirsyncer_sync() {
    local TIMEFORMAT='%R %U %S'
    { time vds sync bench; } 2>&1 | awk '{ printf "%.4f %.4f\n", $1, $2 + $3 }'
}
# The median of column $1 of the lines read.
median() {
    awk -v c="$1" '{ print $c }' | sort -g |
        awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
count() { find "$1" -name '*.ics' | wc -l; }

echo "First download of $EVENTS events ..."
vds_first=$(vdirsyncer_sync)
zolt_first=$(zolt_sync)
[ "$(count "$WORK/zolt/store")" -eq "$EVENTS" ] || { echo "Zolt's folder is not complete" >&2; exit 1; }
[ "$(count "$WORK/vdirsyncer/cal")" -eq "$EVENTS" ] || { echo "vdirsyncer's folder is not complete" >&2; exit 1; }

echo "Syncs with nothing changed ..."
zolt_idle=(); vds_idle=(); zolt_again=()
for _ in $(seq 1 "$ROUNDS"); do
    zolt_idle+=("$(zolt_sync)")
    vds_idle+=("$(vdirsyncer_sync)")
    zolt_again+=("$(zolt_sync --again)")
done

echo "Syncs after one event changed on the server ..."
zolt_one=(); vds_one=()
for round in $(seq 1 "$ROUNDS"); do
    printf 'BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//bench//EN\r\nBEGIN:VEVENT\r\nUID:bench-00042\r\nDTSTAMP:20250101T000000Z\r\nDTSTART:20250215T100000Z\r\nDTEND:20250215T110000Z\r\nSUMMARY:Changed %s\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n' "$round" >"$WORK/changed.ics"
    curl -s -o /dev/null -u "$USER_NAME:$PASSWORD" -X PUT -H "Content-Type: text/calendar" \
        --data-binary @"$WORK/changed.ics" "${COLLECTION}bench-00042.ics"
    zolt_one+=("$(zolt_sync)")
    vds_one+=("$(vdirsyncer_sync)")
done
grep -q "Changed $ROUNDS" "$WORK/zolt/store"/*/bench-00042.ics ||
    { echo "Zolt did not fetch the changed event" >&2; exit 1; }
grep -rq "Changed $ROUNDS" "$WORK/vdirsyncer/cal" ||
    { echo "vdirsyncer did not fetch the changed event" >&2; exit 1; }

m() { printf '%s\n' "${@:2}" | median "$1"; }

echo
echo "nproc $(nproc), load $(cut -d' ' -f1-3 /proc/loadavg), $EVENTS events, median of $ROUNDS for the small syncs"
printf '%-32s %24s %24s\n' "" "wall clock (ms)" "client CPU (ms)"
printf '%-32s %8s %10s %5s %8s %10s %5s\n' "sync" "Zolt" "vdirsyncer" "ratio" "Zolt" "vdirsyncer" "ratio"
row() {
    awk -v name="$1" -v zw="$2" -v vw="$3" -v zc="$4" -v vc="$5" 'BEGIN {
        printf "%-32s %8.0f %10.0f %4.1fx %8.0f %10.0f %4.1fx\n", name,
            zw * 1000, vw * 1000, vw / zw, zc * 1000, vc * 1000, vc / (zc > 0 ? zc : 0.001) }'
}
row "first download" "${zolt_first% *}" "${vds_first% *}" "${zolt_first#* }" "${vds_first#* }"
row "nothing changed" "$(m 1 "${zolt_idle[@]}")" "$(m 1 "${vds_idle[@]}")" \
    "$(m 2 "${zolt_idle[@]}")" "$(m 2 "${vds_idle[@]}")"
row "one event changed on the server" "$(m 1 "${zolt_one[@]}")" "$(m 1 "${vds_one[@]}")" \
    "$(m 2 "${zolt_one[@]}")" "$(m 2 "${vds_one[@]}")"
# The program syncs again and again in one process: its second sync there.
awk -v zw="$(m 1 "${zolt_again[@]}")" -v zc="$(m 2 "${zolt_again[@]}")" 'BEGIN {
    printf "%-32s %8.0f %10s %5s %8.0f\n", "nothing changed, 2nd in process", zw * 1000, "", "", zc * 1000 }'
