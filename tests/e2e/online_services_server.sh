#!/usr/bin/env bash
# The start-up requests against the real server on a free loopback port: a newer version shows the
# notice and the update log box, an empty announcement shows no box; the current version shows no
# notice and an announcement shows its box; with the server down the game stays quiet.
set -euo pipefail
game=$1; server=$2
d=$(mktemp -d)
pid=
cleanup() { [ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$d"; }
trap cleanup EXIT
mkdir -p "$d/srv"
"$server" --data "$d/srv" --port 0 --port-file "$d/port" 2>"$d/server.log" &
pid=$!
for _ in $(seq 100); do [ -s "$d/port" ] && break; sleep 0.05; done
url="http://127.0.0.1:$(cat "$d/port")"

# An answer from the server takes real time: each script waits (frames paced to the wall clock)
# until the log shows the three start-up answers, or failures, each logged after its address;
# the routines that asked act on them within the next frames.
answers="wait-until log /BanBenJiaoYan:
wait-until log /GenXinRiZhi:
wait-until log /gonG:
frames 3"

play() {  # play SCRIPT-TEXT DATA-SUFFIX URL -> the game's output in $d/out
    printf '%s\n' "${1//ANSWERS/$answers}" > "$d/s.script"
    "$game" --headless --data-dir "$d/game$2" --fixed-dt 0.05 --server "$3" --script "$d/s.script" > "$d/out" 2>&1
}

# A newer version, an update log and no announcement. The files are re-read when they change.
printf '1.3\n' > "$d/srv/version.txt"
printf '新增了轮盘抽奖' > "$d/srv/changelog.txt"
: > "$d/srv/announcement.txt"
play "frames 5
wait 3
ANSWERS
expect Canvas/Bot/游戏首页/窗口大全/版本校验/**/Text_版本检测 最新版本为：<color=red>【1.3】
expect Canvas/System/确定框/**/Text_具体内容 当前版本1.2→新增了轮盘抽奖
popups" 1 "$url" || { cat "$d/out"; exit 1; }
[ "$(grep -c '^popup' "$d/out")" = 1 ] || { echo "expected only the update log box"; cat "$d/out"; exit 1; }

# The current version (numerically equal) and an announcement; both answers show in boxes.
printf '1.20\n' > "$d/srv/version.txt"
printf '服务器维护通知' > "$d/srv/announcement.txt"
play "frames 5
wait 3
ANSWERS
popups
dump Canvas/Bot/游戏首页/窗口大全" 2 "$url" || { cat "$d/out"; exit 1; }
grep -q '^popup.*服务器维护通知' "$d/out" || { echo "no announcement box"; cat "$d/out"; exit 1; }
if grep -q 'Text_版本检测' "$d/out"; then echo "the notice showed for the current version"; cat "$d/out"; exit 1; fi

# The server down: no box, no notice, the game goes on.
kill "$pid"; wait "$pid" 2>/dev/null || true; pid=
play "frames 5
wait 3
ANSWERS
popups" 3 "$url" || { cat "$d/out"; exit 1; }
if grep -q '^popup' "$d/out"; then echo "a box showed with the server down"; cat "$d/out"; exit 1; fi
echo ok
