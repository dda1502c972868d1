#!/usr/bin/env bash
# Headless fast-forward of one simulated day with every facility unlocked and working: the game
# runs 0.25 s frames for 86 400 s of game time (345 600 frames, 8 640 autosaves) and this prints the
# real time it took, on the disk the data folder lives on and on a RAM folder (no fsync wait).
# Usage: bench/fast_forward.sh path/to/galaxy-idle [seconds of game time]
set -euo pipefail
bin=$1; secs=${2:-86400}
here=$(cd "$(dirname "$0")" && pwd)
script=$(mktemp); disk=$(mktemp -d); ram=$(mktemp -d -p /dev/shm 2>/dev/null || mktemp -d)
trap 'rm -rf "$script" "$disk" "$ram"' EXIT
printf 'frames 5\nwait %s\nquit\n' "$secs" > "$script"
run() {  # run DATA-DIR -> seconds
    cp "$here/data/every_facility/"* "$1/"
    local t0 t1
    t0=$(date +%s.%N)
    SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=dummy "$bin" --headless --data-dir "$1" --fixed-dt 0.25 \
        --script "$script" >/dev/null 2>&1
    t1=$(date +%s.%N)
    awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.2f", b - a }'
}
d=$(run "$disk"); r=$(run "$ram")
frames=$(awk -v s="$secs" 'BEGIN { print int(s / 0.25) }')
awk -v d="$d" -v r="$r" -v f="$frames" -v s="$secs" 'BEGIN {
    printf "fast-forward %d s of game time (%d frames): %.2f s on disk (%.0f frames/s), %.2f s in RAM (%.0f frames/s)\n",
           s, f, d, f / d, r, f / r }'
