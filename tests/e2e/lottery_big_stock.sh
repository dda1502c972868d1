#!/usr/bin/env bash
# A roulette draw from a large stock costs its price: with 5 亿 energy and no producer working,
# one draw takes 666 energy and pays the prize its result box names, so the saved warehouse holds
# exactly 5 亿 − 666 + the prize.
set -euo pipefail
game=$1
d=$(mktemp -d)
trap 'rm -rf "$d"' EXIT
cp -R "$(dirname "$0")/data/energy_5e8" "$d/data"
L='Canvas/Bot/游戏首页/窗口大全/轮盘抽奖'
cat > "$d/s.script" <<SCRIPT
frames 5
click Canvas/Bot/游戏首页/窗口页面/范围/Button_抽奖轮盘
frames 2
click $L/**/Button_抽奖x1
wait 1.2
expect $L/**/Text_抽奖次数 抽奖次数：2/2000
print Canvas/System/信息框_自动销毁/**/Text_具体内容
save
quit
SCRIPT
"$game" --headless --data-dir "$d/data" --fixed-dt 0.05 --seed 1 --script "$d/s.script" > "$d/out" 2>&1 || {
    cat "$d/out"; exit 1; }
prize=$(sed -n 's/^.*总中奖金额：\([0-9]*\)$/\1/p' "$d/out")
[ -n "$prize" ] || { echo "no prize line"; cat "$d/out"; exit 1; }
held=$("$(dirname "$0")/held_amount.py" "$d/data/库存数据.qdat" 能源)
want=$((500000000 - 666 + prize))
[ "$held" = "$want" ] || { echo "energy after one draw won $prize: $held, wanted $want"; exit 1; }
echo ok
