#!/usr/bin/env bash
# Headless fast-forward of one simulated day with every facility unlocked and working: the game
# runs 0.25 s frames for 86 400 s of game time (345 600 frames, 8 640 autosaves) and this prints the
# real time it took, on the disk the data folder lives on and on a RAM folder (no fsync wait).
# With a second binary (the code before a change), both first play the same fixed-step hour
# (--seed 1, the wall clock started at a given time) in RAM and their save files are compared
# field by field: the files are written one field per line, so equal files have equal fields, and
# every field that differs is printed (not the player's random id, nor the three wall-clock fields).
# A difference fails the script.
# Usage: bench/fast_forward.sh path/to/galaxy-idle [seconds of game time] [path/to/other/galaxy-idle]
set -euo pipefail
bin=$1; secs=${2:-86400}; other=${3:-}
here=$(cd "$(dirname "$0")" && pwd)
script=$(mktemp); disk=$(mktemp -d); ram=$(mktemp -d -p /dev/shm 2>/dev/null || mktemp -d)
trap 'rm -rf "$script" "$disk" "$ram"' EXIT
if [ -n "$other" ]; then
    printf 'frames 5\nwait 3600\nquit\n' > "$script"
    for b in "$bin" "$other"; do
        out="$ram/$(basename "$(dirname "$b")")-$RANDOM"
        mkdir -p "$out"; cp "$here/data/every_facility/"* "$out/"
        SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=dummy "$b" --headless --data-dir "$out" --fixed-dt 0.25 \
            --seed 1 --clock-at 1767268800 --script "$script" >/dev/null 2>&1
        dirs+=("$out")
    done
    same=0; files=0
    for f in "${dirs[0]}"/*.qdat; do
        name=$(basename "$f")
        [ "$name" = userIdentifier.qdat ] && continue  # a random id drawn at a folder's first start
        files=$((files + 1))
        # The wall clock runs in real time after the load (a run takes a second or two), so the
        # fields it writes (two stamps, the countdown to the daily reset) may differ by a second;
        # every game field must be equal.
        stamps='"(下线时间戳|今日第一次启动时间戳|剩余时间)"'
        if diff -q <(grep -Ev "$stamps" "$f") <(grep -Ev "$stamps" "${dirs[1]}/$name") >/dev/null; then
            same=$((same + 1))
        else
            echo "fields that differ in $name (< this build, > the other):"
            diff <(grep -Ev "$stamps" "$f") <(grep -Ev "$stamps" "${dirs[1]}/$name") | grep '^[<>]' | head -40 || true
        fi
    done
    echo "saves of a fixed-step hour: $same of $files files equal field by field"
    [ "$same" = "$files" ] || exit 1
    rm -rf "${dirs[@]}"
fi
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
