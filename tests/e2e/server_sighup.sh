#!/usr/bin/env bash
# One SIGHUP does both things an operator sends it for: after logrotate moved the log away and a
# renewed certificate was put in place, the running server writes to a new log file at the path
# and new TLS handshakes present the new certificate, without a restart.
set -euo pipefail
server=$(realpath "$1")
d=$(mktemp -d)
pid=
cleanup() { [ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$d"; }
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; cat "$d"/log/server.log* "$d/stderr" >&2 2>/dev/null || true; exit 1; }

certificate() {  # certificate NAME: a self-signed pair for 127.0.0.1 in $d/NAME.crt, $d/NAME.key
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -subj "/CN=$1" \
    -addext subjectAltName=IP:127.0.0.1 -keyout "$d/$1.key" -out "$d/$1.crt" >/dev/null 2>&1
}
certificate first
certificate second
cp "$d/first.crt" "$d/live.crt"
cp "$d/first.key" "$d/live.key"
mkdir -p "$d/data"
echo "1.3" > "$d/data/version.txt"

"$server" --data "$d/data" --bind 127.0.0.1 --port 0 --port-file "$d/port" --tls-cert "$d/live.crt" \
  --tls-key "$d/live.key" --log "$d/log/server.log" --log-rate 0 2>"$d/stderr" &
pid=$!
for _ in $(seq 200); do [ -s "$d/port" ] && break; sleep 0.05; done
[ -s "$d/port" ] || fail "the server did not start"
url="https://127.0.0.1:$(cat "$d/port")/qita/yinhekenhuang/BanBenJiaoYan"
get() { curl -s --max-time 5 --cacert "$d/$1.crt" "$url"; }
[ "$(get first)" = "1.3" ] || fail "no answer over TLS with the first certificate"

mv "$d/log/server.log" "$d/log/server.log.1"
cp "$d/second.crt" "$d/live.crt"
cp "$d/second.key" "$d/live.key"
kill -HUP "$pid"
for _ in $(seq 100); do grep -q "TLS certificate reloaded" "$d/log/server.log" 2>/dev/null && break; sleep 0.05; done
grep -q "log file opened again" "$d/log/server.log" 2>/dev/null || fail "no new log file after SIGHUP"
grep -q "TLS certificate reloaded" "$d/log/server.log" || fail "the certificate was not reloaded"
kill -0 "$pid" || fail "SIGHUP stopped the server"
[ "$(get second)" = "1.3" ] || fail "new handshakes do not present the new certificate"
get first >/dev/null && fail "the old certificate is still presented"
grep -q "GET /qita/yinhekenhuang/BanBenJiaoYan 200" "$d/log/server.log" || fail "request lines do not go to the new file"
grep -q "GET /qita/yinhekenhuang/BanBenJiaoYan 200" "$d/log/server.log.1" || fail "the first request's line is lost"
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
pid=
[ "$status" = 0 ] || fail "exit status $status after SIGTERM"
echo "ok"
