#!/usr/bin/env bash
# Runs a command on a fresh Xvfb screen of the size the figures use, made to
# look like one in use (bench/XServerWarmup.c) before the command starts:
#
#   bash bench/used-xvfb.sh COMMAND [ARGS...]
#
# The warm-up program is built once with cc next to the other figures' files
# (FIGURES_DIR, /tmp/zolt-xprobe by default).
set -euo pipefail
BENCH=$(dirname "$(realpath "$0")")
WORK=${FIGURES_DIR:-/tmp/zolt-xprobe}
WARMUP="$WORK/xserver-warmup"
mkdir -p "$WORK"
if [ ! -x "$WARMUP" ] || [ "$BENCH/XServerWarmup.c" -nt "$WARMUP" ]; then
    cc -O2 -o "$WARMUP.new" "$BENCH/XServerWarmup.c" -lX11
    mv -f "$WARMUP.new" "$WARMUP"
fi
exec xvfb-run -a -s "-screen 0 1440x900x24" sh -c '"$0" 8 && exec "$@"' "$WARMUP" "$@"
