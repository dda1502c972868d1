#!/usr/bin/env bash
# Load figures of galaxy-idle-server on loopback with wrk, beside nginx serving the same version
# file in the same run: the version endpoint, a redeem of a valid many-use code and of an unknown
# code, with the SQLite store and with PostgreSQL, at 64 and 512 connections; then the server's
# peak memory while clients send requests with thousands of ranges.
# Usage: bench/server_load.sh [path/to/galaxy-idle-server] [seconds] [connection counts...]
# The per-address connection cap and the request budgets are lifted for the run (--max-connections
# 0, --rate 0, --redeem-rate 0), since wrk connects from one address.
set -euo pipefail
cd "$(dirname "$0")/.."
bin=${1:-build/release/galaxy-idle-server}
secs=${2:-10}
shift $(( $# > 2 ? 2 : $# )) || true
conns=("$@")
[ ${#conns[@]} -gt 0 ] || conns=(64 512)
threads=4
command -v wrk >/dev/null && command -v nginx >/dev/null || scripts/setup
[ -x "$bin" ] || { echo "no server binary at $bin" >&2; exit 1; }

work=$(mktemp -d)
chmod 755 "$work"
pids=()
pg_stop=
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  [ -n "$pg_stop" ] && eval "$pg_stop" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

echo "1.3" > "$work/version.txt"
chmod 644 "$work/version.txt"


# nginx on its own port, the same file, as many workers as the server has event threads.
source bench/lib.sh
nport=$(free_port)
mkdir -p "$work/nginx"
cat > "$work/nginx/nginx.conf" <<EOF
$( [ "$(id -u)" = 0 ] && echo "user root;" )
worker_processes $threads;
daemon off;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
events { worker_connections 4096; }
http {
  access_log off;
  keepalive_requests 100000;
  client_body_temp_path $work/nginx/body;
  proxy_temp_path $work/nginx/proxy;
  fastcgi_temp_path $work/nginx/fastcgi;
  uwsgi_temp_path $work/nginx/uwsgi;
  scgi_temp_path $work/nginx/scgi;
  server {
    listen 127.0.0.1:$nport;
    location = /qita/yinhekenhuang/BanBenJiaoYan { default_type "text/plain; charset=utf-8"; alias $work/version.txt; }
  }
}
EOF
nginx -c "$work/nginx/nginx.conf" -p "$work/nginx" 2>>"$work/nginx/error.log" &
pids+=($!)

# A PostgreSQL of our own in the work folder (as the postgres user when we are root), unless
# PGHOST already names one.
start_postgres() {
  if [ -n "${PGHOST:-}" ]; then return 0; fi
  local initdb pg_ctl as=
  initdb=$(command -v initdb || ls /usr/lib/postgresql/*/bin/initdb 2>/dev/null | head -1)
  pg_ctl=$(command -v pg_ctl || ls /usr/lib/postgresql/*/bin/pg_ctl 2>/dev/null | head -1)
  [ -n "$initdb" ] && [ -n "$pg_ctl" ] || { echo "no PostgreSQL found: its rows are left out" >&2; return 1; }
  mkdir -p "$work/pg"
  if [ "$(id -u)" = 0 ]; then chown postgres "$work/pg"; as="runuser -u postgres --"; fi
  $as "$initdb" -D "$work/pg/data" -A trust -U postgres --no-sync >/dev/null
  $as "$pg_ctl" -D "$work/pg/data" -l "$work/pg/log" -w -o "-k $work/pg -c listen_addresses='' -p 5432 -c max_connections=200 -c synchronous_commit=on" start >/dev/null
  pg_stop="$as $pg_ctl -D $work/pg/data -m fast -w stop"
  export PGHOST="$work/pg" PGPORT=5432 PGUSER=postgres PGDATABASE=postgres
}

start_server() {  # start_server NAME EXTRA-ARGS... -> sets $port, $spid
  local name=$1; shift
  mkdir -p "$work/$name"
  cp "$work/version.txt" "$work/$name/"
  head -c 12000 /dev/zero | tr '\0' 'x' > "$work/$name/changelog.txt"
  "$bin" --data "$work/$name" "$@" code add BENCH --reward '[{"资源":"能源","数量":100000}]' >/dev/null 2>&1 || true
  "$bin" --data "$work/$name" "$@" --port 0 --port-file "$work/$name/port" --threads $threads \
    --rate 0 --redeem-rate 0 --max-connections 0 --max-network 0 --max-total 8192 --log "$work/$name/server.log" &
  spid=$!
  pids+=($spid)
  port=
  for _ in $(seq 200); do [ -s "$work/$name/port" ] && port=$(cat "$work/$name/port") && break; sleep 0.05; done
  [ -n "$port" ] || { echo "$name did not start:" >&2; cat "$work/$name/server.log" >&2; exit 1; }
}

run() {  # run LABEL URL CONNECTIONS [wrk args...]
  local label=$1 url=$2 c=$3; shift 3
  local out rps p50 p99 errors non2xx
  out=$(wrk -t"$threads" -c"$c" -d"${secs}s" --latency "$@" "$url" 2>&1)
  rps=$(awk '/^Requests\/sec/ {print $2}' <<<"$out")
  p50=$(awk '$1=="50%" {print $2}' <<<"$out")
  p99=$(awk '$1=="99%" {print $2}' <<<"$out")
  errors=$(awk '/Socket errors/ {gsub(",",""); print "connect "$4" read "$6" write "$8" timeout "$10}' <<<"$out")
  non2xx=$(awk '/Non-2xx/ {print $5}' <<<"$out")
  printf '%-34s c=%-4s %10s req/s  p50 %8s  p99 %8s  non-2xx %-8s %s\n' "$label" "$c" "$rps" "$p50" "$p99" \
    "${non2xx:-0}" "${errors:-no socket errors}"
}

echo "wrk -t$threads -d${secs}s on $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg); server: $threads event threads"
start_server sqlite
sqlite_port=$port
for c in "${conns[@]}"; do
  run "nginx version" "http://127.0.0.1:$nport/qita/yinhekenhuang/BanBenJiaoYan" "$c"
  run "sqlite server version" "http://127.0.0.1:$sqlite_port/qita/yinhekenhuang/BanBenJiaoYan" "$c"
  run "sqlite redeem valid (a use each)" "http://127.0.0.1:$sqlite_port/duihuanma/yinhekenhuang/BENCH" "$c"
  run "sqlite redeem unknown (404)" "http://127.0.0.1:$sqlite_port/duihuanma/yinhekenhuang/NOPE" "$c"
done
if start_postgres; then
  start_server pg --db postgresql --db-connections 8
  pg_port=$port
  for c in "${conns[@]}"; do
    run "postgresql server version" "http://127.0.0.1:$pg_port/qita/yinhekenhuang/BanBenJiaoYan" "$c"
    run "postgresql redeem valid (a use each)" "http://127.0.0.1:$pg_port/duihuanma/yinhekenhuang/BENCH" "$c"
    run "postgresql redeem unknown (404)" "http://127.0.0.1:$pg_port/duihuanma/yinhekenhuang/NOPE" "$c"
  done
fi

# Thousands of ranges on the 12 KB update log: the answer is the text once, so memory stays flat.
ranges="bytes=0-$(printf ',0-%.0s' $(seq 2700))"
sqlite_pid=${pids[1]}
before=$(awk '/VmHWM/ {print $2}' "/proc/$sqlite_pid/status")
run "sqlite changelog, 2700 ranges" "http://127.0.0.1:$sqlite_port/qita/yinhekenhuang/GenXinRiZhi" 64 -H "Range: $ranges"
after=$(awk '/VmHWM/ {print $2}' "/proc/$sqlite_pid/status")
echo "server peak memory (VmHWM): $((before / 1024)) MiB before the range run, $((after / 1024)) MiB after"
echo "server log: $(wc -c < "$work/sqlite/server.log") bytes; rotated files: $(ls "$work/sqlite" | grep -c 'server.log\.' || true)"
grep -h "summary:" "$work/sqlite/server.log" | tail -2 || true
