#!/usr/bin/env bash
# A purchase from a large stock is charged in full: with 1 京 energy and no producer working, a
# million 魔金 at 90 each take 9000 万 energy. The resource bar and the warehouse page show
# 9999.9999 兆 (1 京 less 9000 万, cut to four decimals), and the saved warehouse holds exactly
# 1 京 − 9000 万 energy and the million 魔金 more.
set -euo pipefail
game=$1
d=$(mktemp -d)
trap 'rm -rf "$d"' EXIT
cp -R "$(dirname "$0")/data/energy_1jing" "$d/data"
S='Canvas/Bot/游戏首页/窗口大全/星际商店'
cat > "$d/s.script" <<SCRIPT
frames 5
expect Canvas/Bot/游戏首页/一直存在/资源栏/Text_能源 能源 1 京 
click Canvas/Bot/游戏首页/窗口页面/范围/Button_星际商店
frames 3
click $S/**/商品模板/Button_购买
frames 3
# Typing ends with Enter, which buys.
type $S/**/购买窗口/**/InputField_购买数量 1000000
frames 3
expect Canvas/toast 能源-9000 万，魔金+1000000
expect Canvas/Bot/游戏首页/一直存在/资源栏/Text_能源 能源 9999.9999 兆 
click $S/**/购买窗口/**/Button_关闭1
click $S/悬浮窗口模板/Button_关闭
wait 0.5
click Canvas/Bot/游戏首页/导航栏/Toggle_仓库
frames 3
expect Canvas/Bot/游戏首页/仓库页面/**/仓库模板/Text_数量 9999.9999 兆
save
quit
SCRIPT
"$game" --headless --data-dir "$d/data" --fixed-dt 0.05 --seed 1 --script "$d/s.script" > "$d/out" 2>&1 || {
    cat "$d/out"; exit 1; }
held() { "$(dirname "$0")/held_amount.py" "$d/data/库存数据.qdat" "$1"; }
energy=$(held 能源)
[ "$energy" = 9999999910000000 ] || { echo "energy after the purchase: $energy, wanted 9999999910000000"; exit 1; }
gold=$(held 魔金)
[ "$gold" = 1000001 ] || { echo "魔金 after the purchase: $gold, wanted 1000001"; exit 1; }
echo ok
