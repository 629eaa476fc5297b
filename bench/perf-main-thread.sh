#!/bin/sh
# Records what the main thread of a program does, for bench/main-thread-tasks.py:
# started in place of the program (it becomes the program, keeping its process
# ID, so that a watcher such as xprobe still finds its window):
#
#   xprobe OUTDIR 6 -- bench/perf-main-thread.sh OUTDIR/perf.data build/zolt
#   kill -INT $(cat OUTDIR/perf.data.pid)    # once the watcher is done
#
# It samples the main thread's stack every 0.5 ms of its CPU time, and records
# its scheduler switches (with their stacks: where it waited) and its calls of
# poll (the event loop's wait). Each sample copies 64 KiB of the stack: with
# less, the waits deep in a paint (Qt's round trip to the X server) lose their
# callers. perf must be allowed to trace (root, or kernel.perf_event_paranoid
# at -1).
OUT=$1
shift
perf record -q -o "$OUT" -k CLOCK_MONOTONIC -e cpu-clock -c 500000 --call-graph dwarf,65528 \
    -e sched:sched_switch -e raw_syscalls:sys_enter --filter 'id == 7 || id == 271' \
    -e raw_syscalls:sys_exit --filter 'id == 7 || id == 271' --no-inherit -p $$ 2>/dev/null &
echo $! > "$OUT.pid"
# perf needs a moment to attach before the program starts.
sleep 0.5
exec "$@"
