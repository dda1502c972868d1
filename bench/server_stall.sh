#!/usr/bin/env bash
# Repeats one wrk load run against galaxy-idle-server and counts the runs in which connections
# stalled: any socket error (a read error is a connection the server closed, a timeout a request
# not answered in wrk's 2 s) or a slowest request of a second or more. With several server
# binaries the runs alternate between them, so that each sees the same machine load.
# Usage: bench/server_stall.sh RUNS SECONDS CONNECTIONS PATH BINARY...
#   e.g. bench/server_stall.sh 24 10 512 /duihuanma/yinhekenhuang/BENCH build/release/galaxy-idle-server
# The server runs with 4 event threads and the SQLite store, the caps and budgets lifted as in
# bench/server_load.sh. SERVER_CPUS=LIST (for taskset) squeezes the servers onto those cores, so
# that their event threads wait for a core while requests pile up: the stalls show more often.
# Loopback only; every run is bounded by wrk's duration (and a timeout).
set -euo pipefail
cd "$(dirname "$0")/.."
[ $# -ge 5 ] || { sed -n '2,9p' "$0" >&2; exit 2; }
runs=$1 secs=$2 conns=$3 path=$4
shift 4
bins=("$@")
threads=${SERVER_THREADS:-4}
command -v wrk >/dev/null || scripts/setup

work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

ports=()
for i in "${!bins[@]}"; do
  d=$work/$i
  mkdir -p "$d"
  echo "1.3" > "$d/version.txt"
  "${bins[$i]}" --data "$d" code add BENCH --max-uses 1000000000 \
    --reward '[{"资源":"能源","数量":100000}]' >/dev/null 2>&1
  ${SERVER_CPUS:+taskset -c "$SERVER_CPUS"} "${bins[$i]}" --data "$d" --port 0 --port-file "$d/port" --threads "$threads" --rate 0 \
    --redeem-rate 0 --max-connections 0 --max-network 0 --max-total 8192 --log "$d/server.log" 2>/dev/null &
  pids+=($!)
  for _ in $(seq 200); do [ -s "$d/port" ] && break; sleep 0.05; done
  [ -s "$d/port" ] || { echo "${bins[$i]} did not start" >&2; exit 1; }
  ports+=("$(cat "$d/port")")
done

declare -a stalled
for i in "${!bins[@]}"; do stalled[$i]=0; done
echo "wrk -t4 -c$conns -d${secs}s $path, $runs runs per binary, $(nproc) cores"
for r in $(seq "$runs"); do
  for i in "${!bins[@]}"; do
    out=$(timeout $((secs + 30)) wrk -t4 -c"$conns" -d"${secs}s" "http://127.0.0.1:${ports[$i]}$path" 2>&1 || true)
    rps=$(awk '/^Requests\/sec/ {print $2}' <<<"$out")
    maxl=$(awk '$1 == "Latency" {print $4; exit}' <<<"$out")
    errs=$(awk '/Socket errors/ {gsub(",", ""); print "read " $6 " timeout " $10}' <<<"$out")
    verdict=ok
    if [ -n "$errs" ] || [[ "$maxl" =~ ^[0-9.]+(s|m)$ ]]; then
      verdict=STALL
      stalled[$i]=$((stalled[$i] + 1))
    fi
    printf 'run %2d  %-40s %10s req/s  max %8s  %-22s %s  (load %s)\n' "$r" "${bins[$i]}" "${rps:-?}" \
      "${maxl:-?}" "${errs:-no socket errors}" "$verdict" "$(cut -d' ' -f1 /proc/loadavg)"
  done
done
for i in "${!bins[@]}"; do
  echo "${bins[$i]}: ${stalled[$i]} of $runs runs stalled"
done
