#!/usr/bin/env bash
# The edit loop: how long ./test's normal build takes to rebuild after one line of a widely
# included header changed, for the headers a change to which rebuilds the most (the large number
# and the engine's handle). The line is a real one (a declaration the compiler sees, so the
# compiler cache cannot answer it), appended and then taken out again; the rebuild that restores
# the tree is not timed. Prints the seconds of each rebuild, how many steps ran and how many of
# them were compiles, with the machine's load at the start (other work slows it).
# Usage: bench/edit_loop.sh [BUILD_DIR [RUNS]]   (default build/release, configured and built as
# ./test builds it; RUNS 2)
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build/release}; runs=${2:-2}
jobs=$(nproc 2>/dev/null || echo 2)
[ -f "$dir/build.ninja" ] || { echo "edit_loop: $dir is not a configured build (run ./test first)" >&2; exit 2; }
cmake --build "$dir" -j "$jobs" >/dev/null
headers=(game/numbers/lnumber.hpp engine/core/handle.hpp)
saved=$(mktemp)
trap 'for h in "${headers[@]}"; do [ -f "$saved.$(basename "$h")" ] && cp "$saved.$(basename "$h")" "$h"; done; rm -f "$saved"*' EXIT
for h in "${headers[@]}"; do
  cp -p "$h" "$saved.$(basename "$h")"
  for r in $(seq "$runs"); do
    printf '\ninline constexpr int kEditLoopProbe%s = %s;\n' "$r" "$RANDOM" >>"$h"
    load=$(cut -d' ' -f1 /proc/loadavg)
    start=$(date +%s.%N)
    log=$(CCACHE_DISABLE=1 cmake --build "$dir" -j "$jobs")
    end=$(date +%s.%N)
    steps=$(grep -c '^\[[0-9]*/[0-9]*\]' <<<"$log" || true)
    compiles=$(grep -c 'Building CXX object' <<<"$log" || true)
    printf '%-28s run %d: %5.1f s (%d steps, %d compiles; load %s on %d cores)\n' "$h" "$r" \
      "$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')" "$steps" "$compiles" "$load" "$jobs"
    cp -p "$saved.$(basename "$h")" "$h"
    touch "$h"
    cmake --build "$dir" -j "$jobs" >/dev/null
  done
done
