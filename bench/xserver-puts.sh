#!/usr/bin/env bash
# How long the X server takes over each picture a program puts on the screen:
# runs COMMAND on a fresh, warmed-up Xvfb (bench/used-xvfb.sh) for SECONDS
# (3), with a probe on the server's fbPutZImage (where Xvfb copies a put
# image into the screen, from shared memory or from the request), and prints
# each put of 1 ms or more: its start from COMMAND's exec, its rectangle and
# its length. While a put lasts, the server answers no one, so a ping to the
# program's window waits too.
#
#   bash bench/xserver-puts.sh COMMAND [ARGS...]
#   e.g. bash bench/xserver-puts.sh build/bench/zolt-bare-window
#
# Needs perf with uprobes (root, or kernel.perf_event_paranoid at -1) and
# x86-64, where the probe reads the rectangle from fbPutZImage's arguments.
set -euo pipefail
BENCH=$(dirname "$(realpath "$0")")
OUT=$(mktemp -d)
# The probes go with the run, however it ends.
unprobe() { perf probe -q -d 'probe_Xvfb:fbPutZImage*' >/dev/null 2>&1 || true; }
trap 'unprobe; rm -rf "$OUT"' EXIT
XVFB=$(command -v Xvfb)
unprobe
perf probe -q -x "$XVFB" 'fbPutZImage x=%r8:s32 y=%r9:s32 w=+8(%sp):s32 h=+16(%sp):s32'
perf probe -q -x "$XVFB" 'fbPutZImage%return'
perf record -q -a -k CLOCK_MONOTONIC -o "$OUT/perf.data" -e sched:sched_process_exec \
    -e probe_Xvfb:fbPutZImage -e probe_Xvfb:fbPutZImage__return -- \
    bash "$BENCH/used-xvfb.sh" timeout -s INT "${SECONDS_RUN:-3}" "$@" >/dev/null 2>&1 || true
perf script -i "$OUT/perf.data" -F time,event,trace --ns 2>/dev/null |
    awk -v name="$(basename "$1")" '
        # The command starts at its exec (after timeout'"'"'s own).
        $2 ~ /sched_process_exec/ && started == "" && index($0, "/" name " ") { started = $1 + 0 }
        started == "" { next }
        $2 ~ /__return/ { if (at != "" && ($1 - at) * 1000 >= 1)
                              printf "%8.1f ms  %s %s %s %s  %6.1f ms\n", (at - started) * 1000, x, y, w, h, ($1 - at) * 1000
                          at = ""; next }
        $2 ~ /fbPutZImage/ { at = $1 + 0; x = $4; y = $5; w = $6; h = $7 }'
