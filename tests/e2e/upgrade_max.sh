#!/usr/bin/env bash
# The upgrade window with prices, opened for the offline energy efficiency (the only producer
# paused, so purchases alone move the energy): from 12.3456 万 energy it shows the price of 1 and 5
# levels and what the stock leaves or lacks, and "max" buys 4 levels. The same save upgraded one
# level at a time, four presses, ends at the same level with the same energy.
set -euo pipefail
game=$1
src="$(dirname "$0")/data/rich_energy"
d=$(mktemp -d)
trap 'rm -rf "$d"' EXIT
U='Canvas/Bot/游戏首页/窗口大全/一键升级窗口'
OPEN="frames 3
click Canvas/Bot/游戏首页/导航栏/Toggle_能源
frames 3
click Canvas/Bot/游戏首页/获取能源/**/太阳能帆板/Button_开始工作
frames 2
click Canvas/Bot/游戏首页/导航栏/Toggle_首页
frames 2
click Canvas/Bot/游戏首页/窗口页面/范围/Button_离线资源
frames 3
click Canvas/Bot/游戏首页/窗口大全/离线资源/**/Button_能源离线效率升级
frames 8"
AFTER="frames 2
print Canvas/Bot/游戏首页/窗口大全/离线资源/**/Text_能源等级
popups
key escape
wait 0.5
key escape
wait 0.5
click Canvas/Bot/游戏首页/导航栏/Toggle_仓库
frames 2
print Canvas/Bot/游戏首页/仓库页面/**/仓库模板/Text_数量"
play() {  # play NAME SCRIPT-TEXT -> the last two printed lines in $d/NAME.result
    rm -rf "${d:?}/$1"
    cp -R "$src" "$d/$1"
    printf '%s\n' "$2" > "$d/$1.script"
    "$game" --headless --data-dir "$d/$1" --fixed-dt 0.05 --seed 1 --script "$d/$1.script" > "$d/$1.out" 2>&1 ||
        { cat "$d/$1.out"; exit 1; }
    grep -E '^(Lv|[0-9])' "$d/$1.out" > "$d/$1.result" || true
}
play max "$OPEN
expect $U/**/Button_升一级/Text 1.2 万能源，剩11.1456 万
expect $U/**/Button_升五级/Text 18.3 万能源</color>，缺5.9544 万
expect $U/**/Button_最大/Text 4级，11.1 万能源
click $U/**/Button_最大
$AFTER"
singles="$OPEN"
for _ in 1 2 3 4; do singles="$singles
click $U/**/Button_升一级
frames 2
key enter
wait 0.4"; done
play singles "$singles
$AFTER"
grep -qx 'Lv5' "$d/max.result" || { echo "max did not reach Lv5"; cat "$d/max.out"; exit 1; }
cmp -s "$d/max.result" "$d/singles.result" || {
    echo "max and four single upgrades differ:"; paste "$d/max.result" "$d/singles.result"; exit 1; }
echo ok
