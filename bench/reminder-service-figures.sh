#!/usr/bin/env bash
# The reminder service's figures measured from outside: starts
# `zolt --reminders` on a generated store of EVENTS event series whose every
# tenth series has a display alarm 15 minutes before (50k series: 5k alarms),
# with a notification service (dunst on a private session bus under Xvfb),
# lets it read the store, then watches it for a quiet period and prints:
#
#   load          the one-minute load average when the run started
#   ready_s       the service's first look at the alarms, from exec (its state
#                 file written)
#   rss_mib       resident memory (VmRSS) at the end of the quiet period
#   hwm_mib       peak resident memory (VmHWM) at the end
#   wakeups       context switches during the quiet period of the service's
#                 threads that ran through all of it (each one a wake-up)
#   threads       the service's threads at the start and end of the period
#   shown         notifications the service gave during the quiet period
#   quiet_s       the length of the quiet period
#
# With CHANGE=changed, new or removed, each run then makes one change in the
# store's largest folder (one file without an alarm rewritten in place with
# another title, one file added, one file removed), undone after the run,
# and prints one more figure:
#
#   change_hwm_mib  peak resident memory (VmHWM) from just before the change
#                   until the service's look at the files settled (its CPU
#                   time unchanged for 3 s)
#
#   bash bench/reminder-service-figures.sh EVENTS [QUIET_SECONDS] [RUNS]
#
# The store is made once under ${FIGURES_DIR:-/tmp/zolt-reminder-figures} by
# the build's zolt-sample-store; the store's index is built by a first start
# that is not counted, so each counted run starts as a service does after a
# log-in. The program's clock is set (through the clock offset file) to an
# hour of the sample years in which no alarm falls.
set -euo pipefail
cd "$(dirname "$0")/.."
EVENTS=${1:?events of the sample store}
QUIET=${2:-60}
RUNS=${3:-2}
BUILD=$(realpath "${BUILD_DIR:-build}")
WORK=${FIGURES_DIR:-/tmp/zolt-reminder-figures}
STORE="$WORK/store-$EVENTS-alarms"
mkdir -p "$WORK"
if [ ! -d "$STORE" ]; then
    "$BUILD/bench/zolt-sample-store" "$STORE.tmp" "$EVENTS" >/dev/null
    # An alarm on every tenth series, as bench_reminders has it.
    find "$STORE.tmp" -name '*.ics' | sort | awk 'NR % 10 == 1' |
        xargs -r sed -i '0,/^END:VEVENT\r$/s//BEGIN:VALARM\r\nACTION:DISPLAY\r\nDESCRIPTION:Reminder\r\nTRIGGER:-PT15M\r\nEND:VALARM\r\nEND:VEVENT\r/'
    mv "$STORE.tmp" "$STORE"
fi
echo "alarms: $(grep -rl '^BEGIN:VALARM' "$STORE" | wc -l) series of $EVENTS"
CHANGE=${CHANGE:-}
case "$CHANGE" in
"" | changed | new | removed) ;;
*) echo "CHANGE is changed, new or removed" >&2; exit 2 ;;
esac
# The largest folder, and a file of it without an alarm.
LARGEST=$(for d in "$STORE"/*/; do echo "$(find "$d" -name '*.ics' | wc -l) $d"; done |
    sort -n | tail -1 | cut -d' ' -f2-)
CHANGED_FILE=$(find "$LARGEST" -name '*.ics' | sort | sed -n 1,200p | xargs grep -L '^BEGIN:VALARM' |
    sed -n 1p)

# ${CLOCK_AT:-2027-12-31 23:30 UTC}: past the sample years' last events.
AT=$(date -u -d "${CLOCK_AT:-2027-12-31 23:30 UTC}" +%s)

run_one() {  # $1: the run's folder; $2: counted or not
    local out=$1 counted=$2
    mkdir -p "$out/settings" "$out/state" "$out/run"
    chmod 700 "$out/run"
    cp bench/past-first-start.plist "$out/settings/Defaults.plist"
    echo $((AT - $(date +%s))) > "$out/clock-offset"
    cut -d' ' -f1 /proc/loadavg > "$out/load"
    # Inside Xvfb: a bus, dunst on it, the service; the probe reads /proc.
    ZOLT_STORE_DIR="$STORE" ZOLT_DEFAULTS="$out/settings/Defaults.plist" \
        XDG_CONFIG_HOME="$out/settings" XDG_DATA_HOME="$out/settings" \
        XDG_CACHE_HOME="$WORK/cache" XDG_STATE_HOME="$out/state" XDG_RUNTIME_DIR="$out/run" \
        ZOLT_CLOCK_OFFSET_FILE="$out/clock-offset" QUIET="$QUIET" OUT="$out" \
        COUNTED="$counted" ZOLT="$BUILD/zolt" CHANGE="$CHANGE" \
        LARGEST="$LARGEST" CHANGED_FILE="$CHANGED_FILE" \
        xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
        set -euo pipefail
        eval "$(dbus-launch --sh-syntax 2>/dev/null || true)"
        if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
            dbus-daemon --session --fork --print-address=3 --print-pid=4 \
                3>"$OUT/bus" 4>"$OUT/bus.pid"
            export DBUS_SESSION_BUS_ADDRESS=$(head -1 "$OUT/bus")
        fi
        dunst >/dev/null 2>&1 &
        DUNST=$!
        start=$(date +%s.%N)
        "$ZOLT" --reminders >"$OUT/stderr.log" 2>&1 &
        PID=$!
        # Ready: the state file of its first look is there.
        for _ in $(seq 1 1200); do
            [ -n "$(find "$XDG_STATE_HOME" -name "*.json" 2>/dev/null)" ] && break
            sleep 0.1
        done
        ready=$(echo "$(date +%s.%N) - $start" | bc)
        # The first look settles (the index written, the first notices given).
        sleep 20
        switches() {  # one line per thread: its id and its context switches
            for t in /proc/$PID/task/*; do
                echo "${t##*/} $(awk "/_ctxt_switches/ { n += \$2 } END { print n + 0 }" "$t/status" 2>/dev/null)"
            done
        }
        shown_before=$(dunstctl count history 2>/dev/null || echo 0)
        shown_before=$((shown_before + $(dunstctl count displayed 2>/dev/null || echo 0)))
        switches > "$OUT/switches.before"
        sleep "$QUIET"
        switches > "$OUT/switches.after"
        wakeups=$(awk "NR == FNR { b[\$1] = \$2; next } (\$1 in b) { n += \$2 - b[\$1] } END { print n + 0 }" \
            "$OUT/switches.before" "$OUT/switches.after")
        threads="$(wc -l < "$OUT/switches.before")/$(wc -l < "$OUT/switches.after")"
        shown_after=$(dunstctl count history 2>/dev/null || echo 0)
        shown_after=$((shown_after + $(dunstctl count displayed 2>/dev/null || echo 0)))
        rss=$(awk "/^VmRSS/ { printf \"%.1f\", \$2 / 1024 }" /proc/$PID/status)
        hwm=$(awk "/^VmHWM/ { printf \"%.1f\", \$2 / 1024 }" /proc/$PID/status)
        change_hwm=
        if [ -n "$CHANGE" ] && [ "$COUNTED" = yes ]; then
            cpu() { awk "{ print \$14 + \$15 }" /proc/$PID/stat; }
            echo 5 > /proc/$PID/clear_refs  # the peak starts again from now
            case "$CHANGE" in
            changed)
                cp -p "$CHANGED_FILE" "$OUT/changed.ics"
                sed "s/^SUMMARY:.*\r\$/SUMMARY:Changed by the figures\r/" "$OUT/changed.ics" > "$CHANGED_FILE" ;;
            new)
                sed "s/^UID:.*\r\$/UID:figures-new-file\r/" "$CHANGED_FILE" > "$LARGEST/figures-new-file.ics" ;;
            removed)
                mv "$CHANGED_FILE" "$OUT/removed.ics" ;;
            esac
            # Settled: the look came (after the quiet time of the watch) and its
            # CPU time stayed the same for 3 s.
            sleep 1
            last=$(cpu); still=0
            for _ in $(seq 1 120); do
                sleep 0.5
                now=$(cpu)
                if [ "$now" = "$last" ]; then still=$((still + 1)); else still=0; fi
                last=$now
                [ $still -ge 6 ] && break
            done
            change_hwm=$(awk "/^VmHWM/ { printf \" %.1f\", \$2 / 1024 }" /proc/$PID/status)
            case "$CHANGE" in
            changed) cp -p "$OUT/changed.ics" "$CHANGED_FILE" ;;
            new) rm -f "$LARGEST/figures-new-file.ics" ;;
            removed) mv "$OUT/removed.ics" "$CHANGED_FILE" ;;
            esac
        fi
        kill $PID; wait $PID || true
        kill $DUNST || true
        [ -f "$OUT/bus.pid" ] && kill "$(cat "$OUT/bus.pid")" || true
        [ -n "${DBUS_SESSION_BUS_PID:-}" ] && kill "$DBUS_SESSION_BUS_PID" || true
        echo "$(cat "$OUT/load") $ready $rss $hwm $wakeups $threads $((shown_after - shown_before)) $QUIET$change_hwm" > "$OUT/figures"
        '
}

# The index of the store is built once, uncounted.
rm -rf "$WORK/warm"
run_one "$WORK/warm" no >/dev/null 2>&1 || true
echo "load ready_s rss_mib hwm_mib wakeups threads shown quiet_s${CHANGE:+ change_hwm_mib}"
for run in $(seq 1 "$RUNS"); do
    out="$WORK/run-$EVENTS-$run"
    rm -rf "$out"
    run_one "$out" yes
    cat "$out/figures"
done
