#!/usr/bin/env bash
# Save transfer figures on loopback: the size of a late-game export, the time of one upload and
# one download of it through galaxy-idle-server (median and slowest of N each, by curl), and the
# storage one transfer takes in the SQLite file and in PostgreSQL (table, index and TOAST).
# Usage: bench/transfer_figures.sh [build folder] [N]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
n=${2:-200}
game=$build/galaxy-idle
bin=$build/galaxy-idle-server
[ -x "$game" ] && [ -x "$bin" ] || { echo "build $game and $bin first" >&2; exit 1; }
work=$(mktemp -d)
chmod 755 "$work"
pid=
pg_stop=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  wait 2>/dev/null || true
  [ -n "$pg_stop" ] && eval "$pg_stop" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

# The late-game save of the e2e test (every facility at its top level, big stocks), exported.
SET=Canvas/Bot/游戏首页/窗口大全/设置窗口
mkdir -p "$work/save"
cp -R tests/e2e/data/late_game/. "$work/save/"
printf '%s\n' "frames 5" "click Canvas/Bot/游戏首页/一直存在/Button_设置" "frames 2" \
  "type $SET/**/InputField_兑换码 潮汐校准" "click $SET/**/Button_一键兑换" "frames 2" \
  "click Canvas/System/信息框/**/Button_关闭" "wait 1" \
  "click $SET/**/Button_导出存档" "frames 2" "quit" > "$work/s.script"
SDL_AUDIODRIVER=dummy "$game" --headless --data-dir "$work/save" --seed 1 --script "$work/s.script" >/dev/null
text="$work/save/银河放置存档.txt"
echo "late-game export: $(wc -c < "$text") bytes"

start_server() {  # start_server NAME ARGS...: the port in $port
  local name=$1; shift
  rm -f "$work/$name.port"
  "$bin" --data "$work/$name" --port 0 --port-file "$work/$name.port" --rate 0 "$@" 2>"$work/$name.log" &
  pid=$!
  for _ in $(seq 200); do [ -s "$work/$name.port" ] && break; sleep 0.05; done
  port=$(cat "$work/$name.port")
}

# Uploads, then downloads, one after another; each upload comes from a loopback address in a
# network of its own (127.x.y.1), so the upload budgets per address and per network never refuse.
measure() {  # measure NAME
  : > "$work/codes"; : > "$work/up"; : > "$work/down"
  for i in $(seq "$n"); do
    ip=127.$(( 1 + i / 250 )).$(( i % 250 )).1
    curl -s --interface "$ip" -o "$work/answer" -w '%{time_total}\n' -X POST --data-binary "@$text" \
      -H 'Content-Type: text/plain; charset=utf-8' "http://127.0.0.1:$port/v1/transfer" >> "$work/up"
    python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["code"])' "$work/answer" >> "$work/codes"
  done
  storage "$1"
  while read -r code; do
    curl -s -o /dev/null -w '%{time_total}\n' -X POST -H 'Content-Type: application/json' \
      --data "{\"code\":\"$code\"}" "http://127.0.0.1:$port/v1/transfer/take" >> "$work/down"
  done < "$work/codes"
  python3 - "$1" "$work/up" "$work/down" <<'PY'
import sys, statistics
name, up, down = sys.argv[1:4]
for what, f in (("upload", up), ("download", down)):
    t = sorted(float(x) * 1000 for x in open(f))
    print("%s %s: median %.2f ms, slowest %.2f ms over %d" % (name, what, statistics.median(t), t[-1], len(t)))
PY
}

start_server sqlite
storage() {
  sqlite3 "$work/sqlite/transfers.sqlite3" "PRAGMA wal_checkpoint(TRUNCATE);" >/dev/null
  local bytes
  bytes=$(sqlite3 "$work/sqlite/transfers.sqlite3" "SELECT page_count * page_size FROM pragma_page_count(), pragma_page_size();")
  echo "sqlite storage: $(( bytes / n )) bytes per transfer ($bytes bytes for $n)"
}
measure sqlite
kill "$pid"; wait "$pid" 2>/dev/null || true; pid=

initdb=$(command -v initdb || ls /usr/lib/postgresql/*/bin/initdb 2>/dev/null | head -1)
pg_ctl=$(command -v pg_ctl || ls /usr/lib/postgresql/*/bin/pg_ctl 2>/dev/null | head -1)
if [ -z "$initdb" ] || [ -z "$pg_ctl" ]; then echo "no PostgreSQL found: its rows are left out"; exit 0; fi
as=
mkdir -p "$work/pg"
if [ "$(id -u)" = 0 ]; then chown postgres "$work/pg"; as="runuser -u postgres --"; fi
$as "$initdb" -D "$work/pg/data" -A trust -U postgres --no-sync >/dev/null
$as "$pg_ctl" -D "$work/pg/data" -l "$work/pg/log" -w -o "-k $work/pg -c listen_addresses='' -p 5432" start >/dev/null
pg_stop="$as $pg_ctl -D $work/pg/data -m fast -w stop"
export PGHOST="$work/pg" PGPORT=5432 PGUSER=postgres PGDATABASE=postgres
start_server pg --db postgresql
storage() {
  local bytes
  bytes=$(psql -Atc "SELECT pg_total_relation_size('transfers');")
  echo "postgresql storage: $(( bytes / n )) bytes per transfer ($bytes bytes for $n, TOAST-compressed)"
}
measure postgresql
