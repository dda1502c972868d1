#!/usr/bin/env bash
# Colonising from a large stock takes what each press costs: with 10 亿 androids and nothing else
# using them, three counted presses (spaced past the click lock) colonise 45 and leave exactly
# 10 亿 less three times 10 androids in the saved warehouse.
set -euo pipefail
game=$1
d=$(mktemp -d)
trap 'rm -rf "$d"' EXIT
cp -R "$(dirname "$0")/data/androids_1e9" "$d/data"
C='Canvas/Bot/游戏首页/殖民页面'
cat > "$d/s.script" <<SCRIPT
frames 5
click Canvas/Bot/游戏首页/导航栏/Toggle_殖民
frames 3
click $C/点击殖民
wait 0.2
click $C/点击殖民
wait 0.2
click $C/点击殖民
expect $C/Text_殖民进度 猛点我殖民【A星系　45/6666】
save
quit
SCRIPT
"$game" --headless --data-dir "$d/data" --fixed-dt 0.05 --seed 1 --script "$d/s.script" > "$d/out" 2>&1 || {
    cat "$d/out"; exit 1; }
held=$("$(dirname "$0")/held_amount.py" "$d/data/库存数据.qdat" 仿生人)
[ "$held" = 999999970 ] || { echo "androids held after three presses: $held, wanted 999999970"; exit 1; }
echo ok
