#!/usr/bin/env bash
# Static files and the version endpoint of galaxy-idle-server beside nginx, on loopback with wrk,
# in one run and interleaved (nginx, server, nginx, server, … for each target and connection
# count), with the ratios server/nginx of throughput and of p99 latency.
# Usage: bench/server_static.sh [path/to/galaxy-idle-server] [seconds] [rounds] [connection counts...]
# The page folder is made here with files of the browser build's sizes (index.html 4 KB,
# galaxy-idle.js 163 KB, galaxy-idle.wasm 2.2 MB), or taken from $WEB_DIR. Both servers get the
# same files, no compression asked (wrk sends no Accept-Encoding), as many workers as event threads.
# The per-address caps and budgets are lifted (wrk connects from one address).
# With BEFORE=path/to/another/galaxy-idle-server, that binary serves the same folder too and is
# measured in the same rounds (the order rotating), for a before/after beside nginx.
set -euo pipefail
cd "$(dirname "$0")/.."
bin=${1:-build/release/galaxy-idle-server}
secs=${2:-5}
rounds=${3:-2}
shift $(( $# > 3 ? 3 : $# )) || true
conns=("$@")
[ ${#conns[@]} -gt 0 ] || conns=(64 512)
threads=4
command -v wrk >/dev/null && command -v nginx >/dev/null || scripts/setup
[ -x "$bin" ] || { echo "no server binary at $bin" >&2; exit 1; }

work=$(mktemp -d)
chmod 755 "$work"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

web=${WEB_DIR:-}
if [ -z "$web" ]; then
  web=$work/web
  mkdir -p "$web"
  text() { head -c $(($1 * 3 / 4)) /dev/urandom | base64 -w 100; }
  { echo "<!doctype html><html><body>"; text 4000; echo "</body></html>"; } > "$web/index.html"
  text 163000 > "$web/galaxy-idle.js"
  head -c 2200000 /dev/urandom > "$web/galaxy-idle.wasm"
fi
chmod -R a+rX "$web"
mkdir -p "$work/data"
echo "1.3" > "$work/data/version.txt"
chmod 644 "$work/data/version.txt"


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
  sendfile on;
  tcp_nopush on;
  keepalive_requests 100000;
  include /etc/nginx/mime.types;
  types { application/wasm wasm; }
  client_body_temp_path $work/nginx/body;
  proxy_temp_path $work/nginx/proxy;
  fastcgi_temp_path $work/nginx/fastcgi;
  uwsgi_temp_path $work/nginx/uwsgi;
  scgi_temp_path $work/nginx/scgi;
  server {
    listen 127.0.0.1:$nport;
    root $web;
    add_header Cache-Control no-cache;
    location = /qita/yinhekenhuang/BanBenJiaoYan { default_type "text/plain; charset=utf-8"; alias $work/data/version.txt; }
  }
}
EOF
nginx -c "$work/nginx/nginx.conf" -p "$work/nginx" 2>>"$work/nginx/error.log" &
pids+=($!)

start_server() {  # start_server BINARY NAME: serves the folder, its port in $work/NAME.port
  "$1" --data "$work/data" --web "$web" --port 0 --port-file "$work/$2.port" --threads $threads \
    --rate 0 --redeem-rate 0 --max-connections 0 --max-network 0 --max-total 8192 --log "$work/$2.log" &
  pids+=($!)
  for _ in $(seq 200); do [ -s "$work/$2.port" ] && return; sleep 0.05; done
  echo "the server $1 did not start:" >&2
  cat "$work/$2.log" >&2
  exit 1
}
start_server "$bin" server
port=$(cat "$work/server.port")
before=${BEFORE:-}
bport=
if [ -n "$before" ]; then
  start_server "$before" before
  bport=$(cat "$work/before.port")
fi
for _ in $(seq 50); do curl -sf -o /dev/null "http://127.0.0.1:$nport/index.html" && break; sleep 0.1; done
curl -sf -o /dev/null "http://127.0.0.1:$nport/index.html" || { echo "nginx did not start:" >&2; cat "$work/nginx/error.log" >&2; exit 1; }

ms() {  # wrk's "1.23ms" / "812.00us" / "1.02s" in milliseconds
  awk -v v="$1" 'BEGIN { n = v + 0; if (v ~ /us$/) n /= 1000; else if (v ~ /[0-9]s$/) n *= 1000; printf "%.3f", n }'
}
measure() {  # measure URL CONNECTIONS -> "rps p99ms errors"
  local out rps p99 errors
  out=$(wrk -t"$threads" -c"$2" -d"${secs}s" --latency "$1" 2>&1)
  rps=$(awk '/^Requests\/sec/ {print $2}' <<<"$out")
  p99=$(ms "$(awk '$1=="99%" {print $2}' <<<"$out")")
  errors=$(awk '/Socket errors/ {gsub(",",""); s=$4+$6+$8+$10} /Non-2xx/ {s+=$5} END {print s+0}' <<<"$out")
  echo "$rps $p99 $errors"
}

echo "wrk -t$threads -d${secs}s, $rounds rounds, on $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg); $threads workers each"
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }
printf '%-16s %-5s %12s %9s %12s %9s %7s %7s' target conns "nginx req/s" "p99 ms" "server req/s" "p99 ms" "x rps" "x p99"
[ -z "$bport" ] || printf ' %12s %9s %7s %7s' "before req/s" "p99 ms" "x rps" "x p99"
printf ' %s\n' errors
for c in "${conns[@]}"; do
  for target in /qita/yinhekenhuang/BanBenJiaoYan /index.html /galaxy-idle.js /galaxy-idle.wasm; do
    for r in $(seq "$rounds"); do
      # Each round starts with the next one of nginx, the server and (if given) the build before.
      order=(n s); [ -z "$bport" ] || order+=(b)
      k=$(( (r - 1) % ${#order[@]} ))
      order=("${order[@]:k}" "${order[@]:0:k}")
      b_rps=0 b_p99=0 b_err=0
      for who in "${order[@]}"; do
        case $who in
          n) read -r n_rps n_p99 n_err <<<"$(measure "http://127.0.0.1:$nport$target" "$c")" ;;
          s) read -r s_rps s_p99 s_err <<<"$(measure "http://127.0.0.1:$port$target" "$c")" ;;
          b) read -r b_rps b_p99 b_err <<<"$(measure "http://127.0.0.1:$bport$target" "$c")" ;;
        esac
      done
      printf '%-16s %-5s %12s %9s %12s %9s %7s %7s' "$(basename "$target")" "$c" "$n_rps" "$n_p99" "$s_rps" "$s_p99" \
        "$(ratio "$s_rps" "$n_rps")" "$(ratio "$s_p99" "$n_p99")"
      [ -z "$bport" ] || printf ' %12s %9s %7s %7s' "$b_rps" "$b_p99" "$(ratio "$b_rps" "$n_rps")" "$(ratio "$b_p99" "$n_p99")"
      printf ' nginx %s / server %s%s\n' "$n_err" "$s_err" "${bport:+ / before $b_err}"
    done
  done
done
