#!/usr/bin/env bash
# Six hours of a working food farm (24 a second, nothing else running) leave a whole number of
# food, a little over 24 × 21 600 = 518 400: the saved coefficient (in 万) has at most four
# decimals, not a tail of floating-point noise (51.840000000019707 before).
set -euo pipefail
game=$1
d=$(mktemp -d -p /dev/shm 2>/dev/null || mktemp -d)  # no disk waits at the quit
trap 'rm -rf "$d"' EXIT
mkdir -p "$d/data"
cat > "$d/s.script" <<'SCRIPT'
frames 3
click Canvas/Bot/游戏首页/导航栏/Toggle_粮食
frames 3
click Canvas/Bot/游戏首页/获取粮食/**/水培农场/Button_开始工作
frames 2
wait 21600
frames 3
expect Canvas/Bot/游戏首页/一直存在/资源栏/Text_粮食 粮食 51.84
save
quit
SCRIPT
"$game" --headless --data-dir "$d/data" --fixed-dt 0.25 --seed 1 --script "$d/s.script" > "$d/out" 2>&1 || {
    cat "$d/out"; exit 1; }
saved=$(/usr/bin/python3 - "$d/data/库存数据.qdat" <<'PY'
import json, re, sys
from decimal import Decimal
with open(sys.argv[1], encoding="utf-8") as f:
    stock = json.load(f, parse_float=Decimal)["库存数据"]["粮食"]["当前库存"]
c, m = str(stock["coefficient"]), stock["magnitude"]
whole = m == 1 and re.fullmatch(r"51\.84[0-9]{0,2}", c) is not None
print(("whole " if whole else "not whole ") + c + " " + str(m))
PY
)
case $saved in
    whole*) echo ok ;;
    *) echo "saved food: $saved, wanted a whole amount (at most four decimals of 万)"; exit 1 ;;
esac
