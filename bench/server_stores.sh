#!/usr/bin/env bash
# Redeem figures of the code stores with every commit on disk before its answer: redeems of a
# many-use code on SQLite and on PostgreSQL (1 and 4 server instances sharing it) at 64 and 512
# connections; redeems/s on PostgreSQL before and after a restart of the database; and players
# redeeming, each as an installation of its own, while PostgreSQL crashes (pg_ctl restart -m
# immediate): the answered redeems counted against the rows left.
# With several server binaries (e.g. an older build first) the runs alternate between them, so
# that each sees the same machine load.
# Usage: bench/server_stores.sh SECONDS BINARY [BINARY...]
# PostgreSQL runs in the work folder with its defaults (fsync on, synchronous_commit on); the
# request budgets and connection caps are lifted as in bench/server_load.sh. EXTRA="--fast-commits"
# adds arguments to every server.
set -euo pipefail
cd "$(dirname "$0")/.."
[ $# -ge 2 ] || { sed -n '2,12p' "$0" >&2; exit 2; }
secs=$1; shift
bins=("$@")
threads=4
command -v wrk >/dev/null || scripts/setup
read -r -a extra <<<"${EXTRA:-}"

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

initdb=$(command -v initdb || ls /usr/lib/postgresql/*/bin/initdb | head -1)
pg_ctl=$(command -v pg_ctl || ls /usr/lib/postgresql/*/bin/pg_ctl | head -1)
as=
mkdir -p "$work/pg"
if [ "$(id -u)" = 0 ]; then chown postgres "$work/pg"; as="runuser -u postgres --"; fi
$as "$initdb" -D "$work/pg/data" -A trust -U postgres >/dev/null
$as "$pg_ctl" -D "$work/pg/data" -l "$work/pg/log" -w -o "-k $work/pg -c listen_addresses='' -p 5432 -c max_connections=200" start >/dev/null
pg_ctl_cmd="$as $pg_ctl -D $work/pg/data -l $work/pg/log -w -t 60"
pg_stop="$pg_ctl_cmd -m fast stop"
export PGHOST="$work/pg" PGPORT=5432 PGUSER=postgres PGDATABASE=postgres

n=0
start_server() {  # start_server BINARY EXTRA-ARGS... -> appends its port to $ports
  local bin=$1; shift
  n=$((n + 1))
  local d="$work/s$n"
  mkdir -p "$d"
  "$bin" --data "$d" "$@" code add BENCH --reward '[{"资源":"能源","数量":100000}]' >/dev/null 2>&1 || true
  "$bin" --data "$d" "$@" "${extra[@]}" --port 0 --port-file "$d/port" --threads $threads \
    --rate 0 --redeem-rate 0 --max-connections 0 --max-network 0 --max-total 8192 --log "$d/server.log" &
  pids+=($!)
  local port=
  for _ in $(seq 200); do [ -s "$d/port" ] && port=$(cat "$d/port") && break; sleep 0.05; done
  [ -n "$port" ] || { echo "server did not start:" >&2; cat "$d/server.log" >&2; exit 1; }
  ports+=("$port")
}

stop_servers() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  pids=()
}

# wrk against every port in $ports at once (the connections split between them): the summed
# requests/s, the worst p99, the non-2xx answers and socket errors.
load() {  # load LABEL CONNECTIONS PATH [wrk args...]
  local label=$1 c=$2 path=$3; shift 3
  local k=${#ports[@]} i outs=() wp=()
  for i in "${!ports[@]}"; do
    outs+=("$work/wrk.$i")
    wrk -t$(( threads / k > 0 ? threads / k : 1 )) -c$(( c / k )) -d"${secs}s" --latency "$@" \
      "http://127.0.0.1:${ports[$i]}$path" >"$work/wrk.$i" 2>&1 &
    wp+=($!)
  done
  wait "${wp[@]}" || true
  awk -v label="$label" -v c="$c" '
    function ms(v) { if (v ~ /us$/) return v / 1000; if (v ~ /ms$/) return v + 0; if (v ~ /s$/) return v * 1000; return v }
    /^Requests\/sec/ { rps += $2 }
    $1 == "99%" { if (ms($2) > p99) p99 = ms($2) }
    /Non-2xx/ { non += $5 }
    /Socket errors/ { gsub(",", ""); err += $4 + $6 + $8 + $10 }
    /answered-200/ { ok += $2 }
    END { printf "%-44s c=%-4s %9.0f req/s  p99 %7.2f ms  non-2xx %-6d socket errors %d%s\n", label, c, rps, p99, non, err, (ok ? "  200s " ok : "") }' \
    "${outs[@]}"
}

echo "wrk, ${secs}s a run, on $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg); servers: $threads event threads; PostgreSQL $($as "$pg_ctl" --version | awk '{print $3}') with synchronous commits"
for c in 64 512; do
  for store in sqlite pg1 pg4; do
    for b in "${bins[@]}"; do
      ports=()
      case $store in
        sqlite) start_server "$b" ;;
        pg1) start_server "$b" --db postgresql --db-connections 8 ;;
        pg4) for _ in 1 2 3 4; do start_server "$b" --db postgresql --db-connections 8; done ;;
      esac
      load "$b $store redeem" "$c" /duihuanma/yinhekenhuang/BENCH
      stop_servers
    done
  done
done

echo "-- PostgreSQL restarted between two runs (pg_ctl restart -m fast), 1 instance, 64 connections"
for b in "${bins[@]}"; do
  ports=()
  start_server "$b" --db postgresql --db-connections 8
  load "$b before the restart" 64 /duihuanma/yinhekenhuang/BENCH
  $pg_ctl_cmd -m fast restart >/dev/null
  load "$b after the restart" 64 /duihuanma/yinhekenhuang/BENCH
  stop_servers
done

echo "-- PostgreSQL crashes under load (pg_ctl restart -m immediate), each redeem its own installation"
k=0
for b in "${bins[@]}"; do
  k=$((k + 1))
  ports=()
  start_server "$b" --db postgresql --db-connections 8
  "$b" --db postgresql code add "CRASH$k" --reward '[{"资源":"能源","数量":1}]' >/dev/null
  printf '%-44s ' "$b"
  CONNECTIONS=64 /usr/bin/python3 bench/redeem_crash.py "${ports[0]}" "CRASH$k" 8 3 $pg_ctl_cmd -m immediate restart
  stop_servers
done
