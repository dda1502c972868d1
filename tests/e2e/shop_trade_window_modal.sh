#!/usr/bin/env bash
# The shop's buy window dims the whole shop card: while it is open the shop's close and sell-all
# buttons are under its dim and cannot be pressed; once it is closed they work again.
set -euo pipefail
game=$1
d=$(mktemp -d)
trap 'rm -rf "$d"' EXIT
P=Canvas/Bot/游戏首页
S=$P/窗口大全/星际商店/悬浮窗口模板
cat > "$d/s.script" <<EOF
frames 3
click $P/导航栏/Toggle_粮食
frames 3
click $P/获取粮食/**/水培农场/Button_开始工作
wait 5
click $P/导航栏/Toggle_首页
frames 3
click $P/窗口页面/范围/Button_星际商店
frames 3
click $S/**/Button_购买
frames 3
click $S/Button_出售所有_一半
click $S/Button_关闭
click $S/**/购买窗口/**/Button_关闭1
frames 3
click $S/Button_出售所有_一半
frames 3
expect Canvas/System/确定框/**/Text_具体内容 因为全部出售会导致很多功能停产
EOF
status=0
"$game" --headless --seed 1 --data-dir "$d/data" --fixed-dt 0.05 --script "$d/s.script" > "$d/out" 2>&1 || status=$?
fail() { echo "$1"; cat "$d/out"; exit 1; }
[ "$status" = 1 ] || fail "wanted exit status 1 from the two covered presses, got $status"
[ "$(grep -c '^line ' "$d/out")" = 2 ] || fail "wanted exactly two refused presses"
grep -q '^line 12: click .*Button_出售所有_一半: not clicked: .* is covered by .*购买窗口' "$d/out" ||
    fail "sell-all could be pressed through the buy window"
grep -q '^line 13: click .*Button_关闭: not clicked: .* is covered by .*购买窗口' "$d/out" ||
    fail "the shop could be closed through the buy window"
echo ok
