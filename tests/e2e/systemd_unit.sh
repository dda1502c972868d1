#!/usr/bin/env bash
# The systemd unit in deploy/: systemd-analyze accepts it (when installed), and its ExecStart line,
# with the paths moved into a temporary folder and the ports onto free ones, starts a server that
# answers, opens its log again on SIGHUP (after the file was moved away, as logrotate does) and
# stops cleanly on SIGTERM.
set -euo pipefail
server=$(realpath "$1")
unit=$(dirname "$0")/../../deploy/galaxy-idle-server.service
d=$(mktemp -d)
pid=
cleanup() { [ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$d"; }
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; [ -f "$d/log/server.log" ] && cat "$d/log/server.log" >&2; exit 1; }

for key in User= StateDirectory= ProtectSystem=strict NoNewPrivileges=yes Restart=on-failure "ExecReload=/bin/kill -HUP"; do
  grep -q "^$key" "$unit" || fail "the unit has no $key"
done
if command -v systemd-analyze >/dev/null; then
  # verify wants the binary where ExecStart names it: a copy of the unit pointing at this build.
  sed "s|/usr/local/bin/galaxy-idle-server|$server|" "$unit" > "$d/galaxy-idle-server.service"
  out=$(systemd-analyze verify "$d/galaxy-idle-server.service" 2>&1 || true)
  if grep -i "galaxy-idle-server.service" <<<"$out" | grep -vi "user.*not.*exist\|No such file\|galaxy-idle.*unknown user" | grep -q .; then
    echo "$out" >&2
    fail "systemd-analyze verify complains"
  fi
fi

exec_start=$(sed -n 's/^ExecStart=//p' "$unit")
mkdir -p "$d/data" "$d/log" "$d/site"
echo "1.3" > "$d/data/version.txt"
echo "<!doctype html><title>t</title>" > "$d/site/index.html"
args=$(sed -e "s|^/usr/local/bin/galaxy-idle-server ||" -e "s|/var/lib/galaxy-idle-server|$d/data|" \
  -e "s|/var/log/galaxy-idle-server|$d/log|" -e "s|/srv/galaxy-idle/site|$d/site|" \
  -e "s|--bind 0.0.0.0 --port 8080|--bind 127.0.0.1 --port 0 --port-file $d/port|" \
  -e "s|--metrics-bind 127.0.0.1:9464|--metrics-bind 127.0.0.1:0|" <<<"$exec_start")
# shellcheck disable=SC2086
"$server" $args 2>"$d/stderr" &
pid=$!
for _ in $(seq 200); do [ -s "$d/port" ] && break; sleep 0.05; done
[ -s "$d/port" ] || fail "the server did not start: $(cat "$d/stderr")"
url="http://127.0.0.1:$(cat "$d/port")"
[ "$(curl -s "$url/qita/yinhekenhuang/BanBenJiaoYan")" = "1.3" ] || fail "no version answer"
curl -s "$url/" | grep -q "<title>t</title>" || fail "the web folder is not served"
metrics=$(sed -n 's|.*metrics at \(http://[^ ]*\)/metrics.*|\1|p' "$d/log/server.log" | head -1)
[ -n "$metrics" ] || fail "no metrics address in the log"
[ "$(curl -s "$metrics/healthz")" = "ok" ] || fail "health check not ok"

mv "$d/log/server.log" "$d/log/server.log.1"
kill -HUP "$pid"
for _ in $(seq 100); do [ -s "$d/log/server.log" ] && break; sleep 0.05; done
grep -q "log file opened again" "$d/log/server.log" 2>/dev/null || fail "no new log file after SIGHUP"
kill -0 "$pid" || fail "SIGHUP stopped the server"
curl -s "$url/qita/yinhekenhuang/BanBenJiaoYan" >/dev/null
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
pid=
[ "$status" = 0 ] || fail "exit status $status after SIGTERM"
grep -q "GET /qita/yinhekenhuang/BanBenJiaoYan 200" "$d/log/server.log" || fail "request lines go to the new file"
echo "ok"
