#!/usr/bin/env bash
# Redeems a code through the settings window against the real server on a free loopback port:
# the answer is shown and credited, and the same code is then refused without a second request.
set -euo pipefail
game=$1; server=$2
d=$(mktemp -d)
pid=
cleanup() { [ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$d"; }
trap cleanup EXIT
"$server" --data "$d/srv" code add 新春快乐 --reward '[{"资源":"能源","数量":100000}]' --max-uses 5 >/dev/null
"$server" --data "$d/srv" --port 0 --port-file "$d/port" --log-codes 2>"$d/server.log" &
pid=$!
for _ in $(seq 100); do [ -s "$d/port" ] && break; sleep 0.05; done
port=$(cat "$d/port")
cat > "$d/s.script" <<'END'
frames 5
click Canvas/Bot/游戏首页/一直存在/Button_设置
frames 2
type Canvas/Bot/游戏首页/窗口大全/设置窗口/**/InputField_兑换码 新春快乐
click Canvas/Bot/游戏首页/窗口大全/设置窗口/**/Button_一键兑换
wait-until Canvas/System/信息框/**/Text_具体内容 能源
click Canvas/System/信息框/**/Button_关闭
wait 1
click Canvas/Bot/游戏首页/窗口大全/设置窗口/**/Button_一键兑换
frames 2
expect Canvas/System/信息框/**/Text_具体内容 抱歉，这个兑换码已经使用过了！
END
"$game" --headless --data-dir "$d/game" --fixed-dt 0.05 --server "http://127.0.0.1:$port" --script "$d/s.script"
grep -q "GET /duihuanma/yinhekenhuang/%E6%96%B0%E6%98%A5%E5%BF%AB%E4%B9%90 " "$d/server.log" || { echo "no redeem request"; cat "$d/server.log"; exit 1; }
[ "$(grep -c duihuanma "$d/server.log")" = 1 ] || { echo "the used code was sent again"; exit 1; }

# A server too busy for the player (here: its redeem budget for this address is spent) is shown as
# such, not as a wrong code, and the code can be tried again later.
kill "$pid"; wait "$pid" 2>/dev/null || true
rm -f "$d/port"
"$server" --data "$d/srv" --port 0 --port-file "$d/port" --redeem-rate 1 --redeem-burst 1 2>"$d/server.log" &
pid=$!
for _ in $(seq 100); do [ -s "$d/port" ] && break; sleep 0.05; done
cat > "$d/busy.script" <<'END'
frames 5
click Canvas/Bot/游戏首页/一直存在/Button_设置
frames 2
type Canvas/Bot/游戏首页/窗口大全/设置窗口/**/InputField_兑换码 无此码
click Canvas/Bot/游戏首页/窗口大全/设置窗口/**/Button_一键兑换
wait-until Canvas/System/信息框/**/Text_具体内容 领取失败 15
click Canvas/System/信息框/**/Button_关闭
wait 1
click Canvas/Bot/游戏首页/窗口大全/设置窗口/**/Button_一键兑换
wait-until Canvas/System/信息框/**/Text_具体内容 服务器繁忙，请稍后再试！ 15
END
"$game" --headless --data-dir "$d/game2" --fixed-dt 0.05 --server "http://127.0.0.1:$(cat "$d/port")" --script "$d/busy.script"
grep -q " 429 " "$d/server.log" || { echo "no 429 answered"; cat "$d/server.log"; exit 1; }
