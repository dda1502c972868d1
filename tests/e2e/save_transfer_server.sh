#!/usr/bin/env bash
# Moves a late-game save from one data folder to another through the real server on a free
# loopback port, by the settings window: 上传存档 shows a code, 下载存档 in the other folder takes
# it typed by hand (lower case, spaces), confirms and switches; the two saves are then equal field
# by field. The same code is refused afterwards with the one message, and the code never reaches
# the server's log. Prints the export's size.
set -euo pipefail
game=$1; server=$2
here=$(cd "$(dirname "$0")" && pwd)
d=$(mktemp -d)
pid=
cleanup() { [ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$d"; }
trap cleanup EXIT
SET=Canvas/Bot/游戏首页/窗口大全/设置窗口
"$server" --data "$d/srv" --port 0 --port-file "$d/port" --log-codes 2>"$d/server.log" &
pid=$!
for _ in $(seq 100); do [ -s "$d/port" ] && break; sleep 0.05; done
url="http://127.0.0.1:$(cat "$d/port")"
play() {  # play DIR SCRIPT-TEXT: the run's output in $d/out
    printf '%s\n' "$2" > "$d/s.script"
    "$game" --headless --data-dir "$1" --fixed-dt 0.05 --seed 1 --server "$url" --script "$d/s.script" \
        > "$d/out" 2>&1 || { echo "run failed:"; cat "$d/out"; exit 1; }
}

# A late-game save: every facility at its highest level (the balance code), big stocks, a
# colonised galaxy, plunder at its top level. One run first, so the folder holds every file as
# the game writes it.
mkdir -p "$d/a"
cp -R "$here/data/late_game/." "$d/a/"
play "$d/a" "frames 5
click Canvas/Bot/游戏首页/一直存在/Button_设置
frames 2
type $SET/**/InputField_兑换码 潮汐校准
click $SET/**/Button_一键兑换
frames 2
save
quit"

play "$d/a" "frames 5
click Canvas/Bot/游戏首页/一直存在/Button_设置
frames 2
click $SET/**/Button_上传存档
wait-until log \"transfer: uploaded\"
frames 2
expect $SET/**/Text_转移码说明 只能使用一次
print $SET/**/Text_转移码
quit"
code=$(grep -E '^[0-9A-Z]{4}-[0-9A-Z]{4}-[0-9A-Z]{4}$' "$d/out" | tail -1)
[ -n "$code" ] || { echo "no code shown:"; cat "$d/out"; exit 1; }
bytes=$(sed -n 's/.*transfer: uploading \([0-9]*\) bytes.*/\1/p' "$d/out")

# Typed by hand on the other device: lower case, spaces instead of dashes. The code is spent by
# the download, so a cancelled confirmation keeps the text: 下载存档 asks again without a request.
typed=$(echo "$code" | tr 'A-Z-' 'a-z ')
play "$d/b" "frames 5
click Canvas/Bot/游戏首页/一直存在/Button_设置
frames 2
click $SET/**/Button_下载存档
frames 2
type $SET/**/InputField_转移码 $typed
click $SET/**/Button_开始下载
wait-until Canvas/System/确定框/**/Text_具体内容 上传于
click-text 取消
frames 2
click $SET/**/Button_下载存档
frames 2
expect Canvas/System/确定框/**/Text_具体内容 确定导入这个存档吗
click-text 确定
frames 10
expect-hidden $SET
save
quit"
grep -q "存档已整体替换" "$d/out" || { echo "no switch:"; cat "$d/out"; exit 1; }
[ "$(grep -c "POST /v1/transfer/take" "$d/server.log")" = 1 ] || { echo "not one download:"; cat "$d/server.log"; exit 1; }

# Equal field by field; only the moments of saving and the installation's own identifier differ.
python3 - "$d/a" "$d/b" <<'PY'
import json, os, sys
a, b = sys.argv[1:3]
skip = {("离线数据.qdat", "下线时间戳"), ("一日刷新.qdat", "剩余时间")}
names = sorted(f for f in os.listdir(a) if f.endswith(".qdat") and f != "userIdentifier.qdat")
assert len(names) >= 10, names
bad = []
def walk(f, x, y, path):
    if isinstance(x, dict) and isinstance(y, dict):
        for k in set(x) | set(y):
            if (f, k) in skip: continue
            if k not in x or k not in y: bad.append((f, path + "/" + k)); continue
            walk(f, x[k], y[k], path + "/" + k)
    elif x != y:
        bad.append((f, path, x, y))
for f in names:
    walk(f, json.load(open(os.path.join(a, f))), json.load(open(os.path.join(b, f))), "")
if bad:
    print("saves differ:", bad)
    sys.exit(1)
PY

# Once only: the same code again is the one refusal.
play "$d/c" "frames 5
click Canvas/Bot/游戏首页/一直存在/Button_设置
frames 2
click $SET/**/Button_下载存档
frames 2
type $SET/**/InputField_转移码 $code
click $SET/**/Button_开始下载
wait-until Canvas/System/信息框/**/Text_具体内容 转移码错误、已使用或已过期
quit"

# Never logged, not even with --log-codes; the game's own log does not hold it either.
plain=${code//-/}
for f in "$d/server.log" "$d/a/game.log" "$d/b/game.log"; do
    if grep -qiE "$code|$plain" "$f"; then echo "the code is in $f"; exit 1; fi
done

echo "late-game export: $bytes bytes"
