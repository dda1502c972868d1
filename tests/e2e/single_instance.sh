#!/usr/bin/env bash
# One game per data folder: while a first game runs, a second one started on the same folder says
# so and ends with status 3 without writing anything (not even a line of the log), also after the
# lock file was deleted under the first; once the first has ended, a game starts there again.
set -euo pipefail
game=$1
d=$(mktemp -d)
first=
cleanup() { if [ -n "$first" ]; then kill "$first" 2>/dev/null || true; fi; rm -rf "$d"; }
trap cleanup EXIT

"$game" --headless --data-dir "$d/data" > "$d/first.out" 2>&1 &
first=$!
up() { grep -q "背景音乐" "$d/data/game.log" 2>/dev/null; }  # its game scene has started
for _ in $(seq 1 200); do  # up to 20 s
  if up; then break; fi
  sleep 0.1
done
up || { echo "first game did not start"; cat "$d/first.out"; exit 1; }

printf 'frames 2\nsave\n' > "$d/s.script"
second() {  # second WHAT: a second game on the folder is refused
  local status=0
  "$game" --headless --data-dir "$d/data" --script "$d/s.script" > "$d/second.out" 2>&1 || status=$?
  [ "$status" -eq 3 ] || { echo "second game ($1): status $status, wanted 3"; cat "$d/second.out"; exit 1; }
  grep -q "已经在这个存档位置运行" "$d/second.out" || { echo "no message ($1)"; cat "$d/second.out"; exit 1; }
  starts=$(grep -c "starting" "$d/data/game.log" || true)
  [ "$starts" -eq 1 ] || { echo "the log holds $starts starts, wanted 1 ($1)"; exit 1; }
}
second "lock file in place"
rm -f "$d/data/.galaxy-idle.lock"
second "lock file deleted"

kill -TERM "$first"
wait "$first" || true
first=
"$game" --headless --data-dir "$d/data" --script "$d/s.script" > "$d/third.out" 2>&1 ||
  { echo "a game after the first ended did not run"; cat "$d/third.out"; exit 1; }
echo "single instance: ok"
