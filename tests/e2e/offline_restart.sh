#!/usr/bin/env bash
# Offline earnings across a restart. A first run stops the only producing facility (so the
# warehouse changes through claims alone) and quits, which saves the quit time. Each check then
# restarts a copy of that save with the wall clock moved forward and plays the offline window:
# 299 s pay nothing, 300 s pay 1800 energy, 600 food and 150 androids, twenty hours are paid as
# twelve, the doubled claim (a desktop advert grants at once) pays twice the normal one, and a
# pause or a quit while the window is shown (or after closing it with amounts pending) claims the
# amounts and keeps them for the next run. From 300 s away the window opens by itself at start
# (welcome back) and shows the counted time in hours, minutes and seconds too.
# A second first run raises the energy efficiency, which the restart then pays at.
set -euo pipefail
game=$1
d=$(mktemp -d)
trap 'rm -rf "$d"' EXIT

W=Canvas/Bot/游戏首页/窗口大全/离线资源
BOX='Canvas/System/信息框/**/Text_具体内容'
NOTICE='Canvas/System/信息框_自动销毁/**/Text_具体内容'  # a success closes itself
OPEN="frames 5
click Canvas/Bot/游戏首页/窗口页面/范围/Button_离线资源
frames 2"
# From 300 s away the window opens by itself at start (welcome back): nothing to click.
BACK="frames 7"
DOT="dump Canvas/Bot/游戏首页/窗口页面/范围/Button_离线资源"
WAREHOUSE="click Canvas/Bot/游戏首页/导航栏/Toggle_仓库
frames 3
dump Canvas/Bot/游戏首页/仓库页面"

# Every run starts its wall clock at a given Unix time (held there while the saves load), so what
# the offline window shows never depends on the machine's clock or on how long start-up takes.
T0=1767268800  # a first run's start: 2026-01-01 12:00 UTC
play() {  # play DIR UNIX SCRIPT-TEXT -> the game's output in $d/out; fails with the game
    printf '%s\n' "$3" > "$d/s.script"
    "$game" --headless --data-dir "$1" --fixed-dt 0.05 --clock-at "$2" --script "$d/s.script" \
        > "$d/out" 2>&1
}

# The warehouse page lists a row per resource held: name line, then amount line.
stock() {  # stock NAME AMOUNT: the last warehouse dump shows AMOUNT of NAME
    grep -A1 "Text_名称 \"$1：\"" "$d/out" | grep -q "Text_数量 \"$2\"" || {
        echo "warehouse: wanted $2 $1"; cat "$d/out"; exit 1; }
}

# First run: stop the solar panels, quit.
play "$d/base" $T0 "frames 5
click Canvas/Bot/游戏首页/导航栏/Toggle_能源
frames 3
click Canvas/Bot/游戏首页/获取能源/**/太阳能帆板/Button_开始工作
frames 2
expect Canvas/Bot/游戏首页/获取能源/**/太阳能帆板/Button_开始工作/Text_状态 休息中
quit" || { cat "$d/out"; exit 1; }

restart() {  # restart NAME SECONDS SCRIPT-TEXT [BASE]: a copy of BASE's save, closed SECONDS ago
    local name=$1 seconds=$2 base=${4:-base} stamp
    stamp=$(sed -n 's/.*"下线时间戳": *\([0-9]*\).*/\1/p' "$d/$base/离线数据.qdat")
    [ -n "$stamp" ] || { echo "$base: no quit time saved"; exit 1; }
    rm -rf "${d:?}/$name"
    cp -R "$d/$base" "$d/$name"
    play "$d/$name" $((stamp + seconds)) "$3" || { cat "$d/out"; exit 1; }
}

# The offline button's red dot: lit from 300 s until a claim.
dot() {  # dot yes|no: the last dump of the offline button shows the red dot or not
    local n
    n=$(grep -c 'Image_红点' "$d/out" || true)
    [ "$1" = yes ] && [ "$n" -gt 0 ] && return 0
    [ "$1" = no ] && [ "$n" = 0 ] && return 0
    echo "red dot: wanted $1"; cat "$d/out"; exit 1
}

# 299 s: nothing is paid and no red dot; both claims explain why, and closing asks nothing.
restart short 299 "$OPEN
expect $W/**/Text_离线时间 离线时间：0
expect $W/**/Text_能源离线效率 能源离线效率：6/1s【离线获得：0】
expect $W/**/Text_粮食离线效率 粮食离线效率：4/2s【离线获得：0】
expect $W/**/Text_人口离线效率 仿生人离线效率：2/4s【离线获得：0】
click $W/**/Button_正常领取
frames 3
expect $BOX 抱歉，离线时间低于300秒是没有挂机资源的。
click-text 关闭
wait 0.5
click $W/**/Button_翻倍领取
frames 3
expect $BOX 抱歉，离线时间低于300秒是没有挂机资源的。
click-text 关闭
wait 0.5
click $W/**/Button_关闭1
frames 3
popups
$DOT
$WAREHOUSE"
dot no
if grep -q '^popup' "$d/out"; then echo "closing asked with nothing pending"; cat "$d/out"; exit 1; fi
if grep -q 'Text_数量' "$d/out"; then echo "something was paid for 299 s"; cat "$d/out"; exit 1; fi

# 300 s, the normal claim: the amounts go to the warehouse once, the red dot goes out, and a
# second press finds nothing.
restart normal 300 "$BACK
expect $W/**/Text_离线时间 离线时间：300（0小时5分0秒）
expect $W/**/Text_能源离线效率 能源离线效率：6/1s【离线获得：1800】
expect $W/**/Text_粮食离线效率 粮食离线效率：4/2s【离线获得：600】
expect $W/**/Text_人口离线效率 仿生人离线效率：2/4s【离线获得：150】
expect $W/**/Text_能源等级 Lv1
click $W/**/Button_正常领取
frames 3
expect $NOTICE 领取成功，获得能源1800、粮食600、仿生人150
wait 0.5
expect $W/**/Text_离线时间 离线时间：0
expect $W/**/Text_能源离线效率 【离线获得：0】
click $W/**/Button_正常领取
frames 3
expect $BOX 抱歉，离线时间低于300秒是没有挂机资源的。
click-text 关闭
wait 0.5
click $W/**/Button_关闭1
frames 3
$DOT
$WAREHOUSE"
dot no
stock 能源 1800
stock 粮食 600
stock 仿生人 150

# 300 s, the doubled claim on the desktop, where no advert plays: the press pays twice the normal
# claim at once, with no advert warnings. The red dot is lit before it.
restart doubled 300 "$BACK
$DOT
expect $W/**/Text_离线时间 离线时间：300
click $W/**/Button_翻倍领取
frames 3
expect-hidden Canvas/System/确定框
expect $NOTICE 领取成功，获得能源3600、粮食1200、仿生人300
wait 1
expect $W/**/Text_离线时间 离线时间：0
click $W/**/Button_关闭1
frames 3
$WAREHOUSE"
dot yes
stock 能源 3600
stock 粮食 1200
stock 仿生人 300

# Twenty hours are paid as twelve. Closing the window with them pending asks first and keeps them
# (the red dot stays); a pause while the window is shown claims them, and the next run (back at
# once, so nothing new is owed) still holds them.
restart long 72000 "$BACK
expect $W/**/Text_离线时间 离线时间：43200（12小时0分0秒）
expect $W/**/Text_能源离线效率 能源离线效率：6/1s【离线获得：25.92 万】
expect $W/**/Text_粮食离线效率 粮食离线效率：4/2s【离线获得：8.64 万】
expect $W/**/Text_人口离线效率 仿生人离线效率：2/4s【离线获得：2.16 万】
click $W/**/Button_关闭1
frames 3
expect Canvas/System/确定框/**/Text_具体内容 检测到当前的离线资源没有领取，当你关闭游戏的时候会自动领取上一次的离线资源！！！
click-text 确定
wait 0.5
$DOT
click Canvas/Bot/游戏首页/窗口页面/范围/Button_离线资源
frames 2
expect $W/**/Text_离线时间 离线时间：43200
expect $W/**/Text_能源离线效率 【离线获得：25.92 万】
pause
frames 3
expect $NOTICE 领取成功，获得能源25.92 万、粮食8.64 万、仿生人2.16 万
resume
wait 0.5
expect $W/**/Text_离线时间 离线时间：0
click $W/**/Button_关闭1
frames 3
$WAREHOUSE"
dot yes
stock 能源 "25.92 万"
stock 粮食 "8.64 万"
stock 仿生人 "2.16 万"
restart long_again 0 "$OPEN
expect $W/**/Text_离线时间 离线时间：0
click $W/**/Button_关闭1
frames 3
$WAREHOUSE" long
stock 能源 "25.92 万"
stock 粮食 "8.64 万"
stock 仿生人 "2.16 万"

# A clock set back before the quit time owes nothing.
restart back -100 "$OPEN
expect $W/**/Text_离线时间 离线时间：0
expect $W/**/Text_能源离线效率 【离线获得：0】
click $W/**/Button_正常领取
frames 3
expect $BOX 抱歉，离线时间低于300秒是没有挂机资源的。"

# An efficiency raised in one run pays in the next: a first run that earns 12 000 energy buys the
# energy efficiency's level 2 (24 a second) and quits; 300 s later the window pays 7200 energy.
play "$d/upgraded" $T0 "frames 5
wait 420
$OPEN
click $W/**/Button_能源离线效率升级
frames 3
click Canvas/Bot/游戏首页/窗口大全/一键升级窗口/**/Button_升一级
frames 3
expect $W/**/Text_能源等级 Lv2
click Canvas/Bot/游戏首页/窗口大全/一键升级窗口/**/Button_关闭
frames 3
quit" || { cat "$d/out"; exit 1; }
restart upgraded_restart 300 "$BACK
expect $W/**/Text_离线时间 离线时间：300
expect $W/**/Text_能源等级 Lv2
expect $W/**/Text_能源离线效率 能源离线效率：24/1s【离线获得：7200】
expect $W/**/Text_粮食等级 Lv1
expect $W/**/Text_粮食离线效率 粮食离线效率：4/2s【离线获得：600】
expect $W/**/Text_人口离线效率 仿生人离线效率：2/4s【离线获得：150】" upgraded

# Quitting claims the amounts, with the window shown or closed with them pending (as the close
# box says); the next run holds them.
quit_shown="$BACK
expect $W/**/Text_离线时间 离线时间：300"
quit_closed="$quit_shown
click $W/**/Button_关闭1
frames 3
click-text 确定
wait 0.5"
restart quit_shown 300 "$quit_shown
quit"
restart quit_closed 300 "$quit_closed
quit"
for name in quit_shown quit_closed; do
    restart "${name}_again" 0 "frames 5
$WAREHOUSE" "$name"
    stock 能源 1800
    stock 粮食 600
    stock 仿生人 150
done
echo ok
