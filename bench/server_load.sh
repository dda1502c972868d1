#!/usr/bin/env bash
# Load test of galaxy-idle-server on loopback with wrk: the version endpoint and redeem of an
# unlimited code, each compared with a 404 path answered without touching a file or the database.
# Usage: bench/server_load.sh [path/to/galaxy-idle-server] [seconds] [connections]
set -euo pipefail
bin=${1:-build/release/galaxy-idle-server}
secs=${2:-10}
conns=${3:-32}
threads=$(( $(nproc) < 4 ? $(nproc) : 4 ))
command -v wrk >/dev/null || { echo "wrk is missing: scripts/setup installs it" >&2; exit 1; }

data=$(mktemp -d)
log=$(mktemp)
pid=
cleanup() { [ -n "$pid" ] && kill "$pid" 2>/dev/null; wait 2>/dev/null || true; rm -rf "$data" "$log"; }
trap cleanup EXIT

echo "1.3" > "$data/version.txt"
"$bin" --data "$data" code add BENCH --reward '[{"资源":"能源","数量":100000}]' >/dev/null
"$bin" --data "$data" --port 0 --port-file "$data/port" --rate 0 --redeem-rate 0 --max-connections 0 --threads $(( conns + 16 )) 2>"$log" &
pid=$!
port=
for _ in $(seq 100); do
  [ -f "$data/port" ] && port=$(cat "$data/port")
  [ -n "$port" ] && break
  sleep 0.05
done
[ -n "$port" ] || { echo "server did not start:" >&2; cat "$log" >&2; exit 1; }
base="http://127.0.0.1:$port"
echo "galaxy-idle-server on $base, wrk -t$threads -c$conns -d${secs}s, $(nproc) cores"

run() {
  local name=$1 path=$2
  local out
  out=$(wrk -t"$threads" -c"$conns" -d"${secs}s" --latency "$base$path")
  local rps p50 p99 non2xx
  rps=$(awk '/^Requests\/sec/ {print $2}' <<<"$out")
  p50=$(awk '$1=="50%" {print $2}' <<<"$out")
  p99=$(awk '$1=="99%" {print $2}' <<<"$out")
  non2xx=$(awk '/Non-2xx/ {print $5}' <<<"$out")
  printf '%-10s %12s req/s   p50 %8s   p99 %8s   non-2xx %s\n' "$name" "$rps" "$p50" "$p99" "${non2xx:-0}"
}

run version /qita/yinhekenhuang/BanBenJiaoYan
run redeem /duihuanma/yinhekenhuang/BENCH
run not-found /nothing-here

# What the server itself answered, from its request log (status: count).
awk '$3 == "GET" { n[$(NF-1)]++ } END { for (s in n) printf "  status %s: %d\n", s, n[s] }' "$log" | sort
grep -v ' GET ' "$log" | grep -v -e ' serving ' -e ' loaded ' || true
