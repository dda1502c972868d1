#!/usr/bin/env bash
# A disk that stops answering under a late-game run in a window: every facility working (the
# fast-forward's save), the real clock, an Xvfb display; from 5 s on every file write of the save
# library's writer thread blocks for good (GI_TEST_HUNG_DISK). Runs 620 s by default, so that the
# backup after an autosave (at most every 600 s) falls inside, then ends the game as a window
# close would. Prints the slowest frame's work (the longest the main thread waited), whether the
# player was told that the save is slow, and how long the quit took.
# Usage: bench/hung_disk.sh path/to/galaxy-idle [seconds]
set -euo pipefail
bin=$(cd "$(dirname "$1")" && pwd)/$(basename "$1"); secs=${2:-620}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d -p "${TMPDIR:-/var/tmp}")
source "$here/lib.sh"
bench_display
mkdir -p "$work/data"
cp "$here/data/every_facility/"* "$work/data/"
GI_TEST_HUNG_DISK=5 GI_FRAME_STATS="$work/stats" SDL_AUDIODRIVER=dummy \
    "$bin" --data-dir "$work/data" >/dev/null 2>&1 &
game=$!
sleep "$secs"
t0=$(date +%s.%N)
kill -TERM "$game" 2>/dev/null || true
# A window would show the unsaved progress before closing; Xvfb has nobody to press its button.
for _ in $(seq 1 300); do kill -0 "$game" 2>/dev/null || break; sleep 0.1; done
kill -KILL "$game" 2>/dev/null || true
wait "$game" 2>/dev/null || true
t1=$(date +%s.%N)
echo "== hung disk from 5 s, $secs s in all"
cat "$work/stats" 2>/dev/null || echo "no frame statistics: the main thread never got back to its loop"
echo "told the player: $(grep -c '存档写入缓慢' "$work/data/game.log" || true) time(s)"
echo "timed backups made: $(grep -c '备份 ' "$work/data/game.log" || true) log lines"
awk -v a="$t0" -v b="$t1" 'BEGIN { printf "quit took %.1f s after the close\n", b - a }'
