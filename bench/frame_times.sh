#!/usr/bin/env bash
# Frame work times of a late-game run in a window: every facility unlocked and working (the
# fast-forward's save), the real clock, the data folder on the disk, for 65 s (six autosaves, one
# every ten seconds), in an Xvfb display. Prints the game's histogram of each frame's work (events,
# game, drawing; not the wait for the next frame) and its slowest frame, once with the save
# library's writer thread and once with every disk step on the main thread (GI_SYNC_SAVES=1).
# Usage: bench/frame_times.sh path/to/galaxy-idle [seconds]
set -euo pipefail
bin=$(cd "$(dirname "$1")" && pwd)/$(basename "$1"); secs=${2:-65}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d -p "${TMPDIR:-/var/tmp}")
trap 'rm -rf "$work"' EXIT
source "$here/lib.sh"
bench_display
run() {  # run LABEL [ENV=VALUE...]
    local label=$1; shift
    rm -rf "$work/data" "$work/stats"; mkdir -p "$work/data"
    cp "$here/data/every_facility/"* "$work/data/"
    env "$@" GI_FRAME_STATS="$work/stats" SDL_AUDIODRIVER=dummy \
        timeout -s TERM "$secs" "$bin" --data-dir "$work/data" >/dev/null 2>&1 || true
    echo "== $label: $(ls "$work/data" | grep -c '\.qdat$') save files"
    cat "$work/stats"
}
run "writer thread"
run "saves on the main thread" GI_SYNC_SAVES=1
