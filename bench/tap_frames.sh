#!/usr/bin/env bash
# The colonisation button pressed in a real window: the game in an Xvfb display of its own, the
# window 540 x 960, the save of tests/e2e/data/colony_androids. After 6 s on the colonisation page
# untouched, xdotool clicks 点击殖民 every 150 ms for 10 s, then the page is left alone for 6 s
# more. From the game's frame log (GI_FRAME_LOG) it prints the work of each frame that handled a
# click against the page's own redraws without input, the frame intervals while clicking, and
# the textures made while clicking; once with SDL's software renderer, once with the accelerated
# one the display offers (OpenGL on Mesa's llvmpipe under Xvfb).
# Usage: bench/tap_frames.sh path/to/galaxy-idle
set -euo pipefail
bin=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d -p "${TMPDIR:-/var/tmp}")
source "$here/lib.sh"
bench_display
run() {  # run LABEL [ENV=VALUE...]
    local label=$1; shift
    rm -rf "$work/data"; mkdir -p "$work/data"
    cp "$here/../tests/e2e/data/colony_androids/"* "$work/data/"
    env "$@" GI_FRAME_LOG="$work/frames" SDL_AUDIODRIVER=dummy "$bin" --data-dir "$work/data" >/dev/null 2>&1 &
    local game=$!
    local win=""
    for _ in $(seq 50); do
        win=$(xdotool search --pid "$game" --onlyvisible 2>/dev/null | head -1 || true)
        [ -n "$win" ] && break
        sleep 0.1
    done
    [ -n "$win" ] || { echo "no window"; kill "$game"; return 1; }
    xdotool windowsize --sync "$win" 540 960 windowmove --sync "$win" 0 0
    sleep 1.5
    # The colonisation tab (second of eight along the bottom), then the planet in the middle.
    xdotool mousemove --window "$win" 103 925 click 1
    sleep 6
    for _ in $(seq 66); do
        xdotool mousemove --window "$win" 270 480 click 1
        sleep 0.15
    done
    sleep 6
    kill -TERM "$game"
    wait "$game" || true
    echo "== $label"
    /usr/bin/python3 - "$work/frames" <<'PY'
import statistics, sys
rows = [list(map(float, l.split())) for l in open(sys.argv[1]) if l.strip()]
def pct(v, p):
    v = sorted(v)
    return v[min(len(v) - 1, int(round(p / 100 * (len(v) - 1))))] if v else float("nan")
clicks = [r for r in rows if r[3]]
t0, t1 = clicks[1][0], clicks[-1][0]  # the tab's click first, then the planet's
during = [r for r in rows if t0 <= r[0] <= t1]
quiet = [r[1] for r in rows if r[2] and not r[3] and (r[0] < t0 - 500 or r[0] > t1 + 1500)]
tap = [r[1] for r in clicks[1:]]
drawn = [r[0] for r in during if r[2]]
gaps = [b - a for a, b in zip(drawn, drawn[1:])]
print("frames handling a click: %d, work median %.2f ms, p95 %.2f ms" % (len(tap), statistics.median(tap), pct(tap, 95)))
print("redraws without input: %d, work median %.2f ms, p95 %.2f ms (click/redraw %.2f)"
      % (len(quiet), statistics.median(quiet), pct(quiet, 95), statistics.median(tap) / statistics.median(quiet)))
print("frame intervals while clicking: median %.1f ms, p95 %.1f ms; textures made while clicking: %d"
      % (statistics.median(gaps), pct(gaps, 95), during[-1][4] - during[0][4]))
PY
}
run "software renderer" SDL_RENDER_DRIVER=software
run "accelerated renderer (the display's)"
