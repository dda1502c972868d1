#!/usr/bin/env bash
# Idle CPU of the game window: starts it under a private Xvfb, lets it settle, then reads the CPU
# time it used over the next N seconds (default 10) and its peak memory. Prints one line.
# Usage: bench/ui_idle_cpu.sh path/to/galaxy-idle [seconds]
set -euo pipefail
bin=$1; secs=${2:-10}
display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1280x1024x24 >/dev/null 2>&1 & xvfb=$!
data=$(mktemp -d)
trap 'kill $game $xvfb 2>/dev/null || true; rm -rf "$data"' EXIT
sleep 1
DISPLAY=$display SDL_AUDIODRIVER=dummy "$bin" --data-dir "$data" 2>/dev/null & game=$!
sleep 3
hz=$(getconf CLK_TCK)
t0=$(awk '{print $14 + $15}' /proc/$game/stat)
sleep "$secs"
t1=$(awk '{print $14 + $15}' /proc/$game/stat)
rss=$(awk '/VmHWM/ {print $2}' /proc/$game/status)
awk -v a="$t0" -v b="$t1" -v hz="$hz" -v s="$secs" -v rss="$rss" \
    'BEGIN { printf "idle window: %.2f %% of one core over %d s, peak RSS %.1f MB\n", (b - a) / hz / s * 100, s, rss / 1024 }'
