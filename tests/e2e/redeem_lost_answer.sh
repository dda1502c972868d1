#!/usr/bin/env bash
# A redeem whose answer is lost on the way: the server is slow (another process holds the code
# database), the game gives up on the request and says it failed while the server still takes
# the single use. Asked again, the server knows the installation and answers the same reward, so
# the player gets it once, and the code stays used once.
set -euo pipefail
game=$1; server=$2
d=$(mktemp -d)
pid=; lock=
cleanup() {
  touch "$d/release"
  [ -n "$pid" ] && kill "$pid" 2>/dev/null
  [ -n "$lock" ] && wait "$lock" 2>/dev/null
  rm -rf "$d"
}
trap cleanup EXIT
"$server" --data "$d/srv" code add 失而复得 --reward '[{"资源":"能源","数量":100000}]' --max-uses 1 >/dev/null
"$server" --data "$d/srv" --port 0 --port-file "$d/port" --db-wait 20 --log-codes 2>"$d/server.log" &
pid=$!
for _ in $(seq 100); do [ -s "$d/port" ] && break; sleep 0.05; done
# Another process holds the database's write lock until the game has given up once.
sqlite3 "$d/srv/codes.sqlite3" "BEGIN IMMEDIATE;" \
  ".shell for i in \$(seq 600); do [ -f '$d/release' ] && break; sleep 0.05; done" "COMMIT;" >/dev/null &
lock=$!
sleep 0.2
cat > "$d/s.script" <<'END'
frames 5
click Canvas/Bot/游戏首页/一直存在/Button_设置
frames 2
type Canvas/Bot/游戏首页/窗口大全/设置窗口/**/InputField_兑换码 失而复得
click Canvas/Bot/游戏首页/窗口大全/设置窗口/**/Button_一键兑换
wait-until Canvas/System/信息框/**/Text_具体内容 领取失败 15
click Canvas/System/信息框/**/Button_关闭
wait 1
click Canvas/Bot/游戏首页/窗口大全/设置窗口/**/Button_一键兑换
wait-until Canvas/System/信息框/**/Text_具体内容 能源 15
click Canvas/System/信息框/**/Button_关闭
wait 1
click Canvas/Bot/游戏首页/窗口大全/设置窗口/**/Button_一键兑换
frames 2
expect Canvas/System/信息框/**/Text_具体内容 抱歉，这个兑换码已经使用过了！
END
# The game's log shows the failure: then the lock goes, and the first request takes its use.
( for _ in $(seq 600); do grep -q "领取失败" "$d/game.log" 2>/dev/null && break; sleep 0.05; done
  touch "$d/release" ) &
"$game" --headless --data-dir "$d/game" --fixed-dt 0.05 --http-timeout 2 --server "http://127.0.0.1:$(cat "$d/port")" \
  --script "$d/s.script" >"$d/game.log" 2>&1 || { echo "game script failed:"; cat "$d/game.log"; cat "$d/server.log"; exit 1; }
kill "$pid"; wait "$pid" 2>/dev/null || true; pid=
n=$(grep -c "GET /duihuanma/yinhekenhuang/.* 200 " "$d/server.log" || true)
[ "$n" = 2 ] || { echo "expected two answered redeems (one lost, one repeated), got $n"; cat "$d/server.log"; exit 1; }
"$server" --data "$d/srv" code list | grep -q "^失而复得	1	1	" || { echo "the code was not used exactly once"; "$server" --data "$d/srv" code list; exit 1; }
