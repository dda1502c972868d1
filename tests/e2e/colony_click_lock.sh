#!/usr/bin/env bash
# The colonisation button locks for 0.15 s after a press: of two presses 0.05 s apart only the
# first counts (one charge of 10 androids, one gain of 15 population, or 25 when critical); the
# second is refused by the locked button, and a press after the lock counts again.
set -euo pipefail
game=$1
d=$(mktemp -d)
trap 'rm -rf "$d"' EXIT
cp -R "$(dirname "$0")/data/colony_androids/." "$d/"  # 200 000 androids, nothing producing them
P=Canvas/Bot/游戏首页
cat > "$d/s.script" <<EOF
frames 5
click $P/导航栏/Toggle_殖民
frames 3
expect $P/殖民页面/Text_殖民进度 猛点我殖民【A星系　0/6666】
click $P/殖民页面/点击殖民
click $P/殖民页面/点击殖民
print $P/殖民页面/Text_殖民进度
click $P/导航栏/Toggle_仓库
frames 3
expect $P/仓库页面/**/Text_数量 19.999 万
click $P/导航栏/Toggle_殖民
frames 3
click $P/殖民页面/点击殖民
frames 2
click $P/导航栏/Toggle_仓库
frames 3
expect $P/仓库页面/**/Text_数量 19.998 万
EOF
# A click takes two frames (press, release): at 0.025 s a frame the second press comes 0.05 s
# after the first click.
status=0
"$game" --headless --data-dir "$d" --fixed-dt 0.025 --script "$d/s.script" > "$d/out" 2>&1 || status=$?
fail() { echo "$1"; cat "$d/out"; exit 1; }
[ "$status" = 1 ] || fail "wanted exit status 1 from the one refused press, got $status"
[ "$(grep -c '^line ' "$d/out")" = 1 ] || fail "wanted exactly one refusal"
grep -q '^line 6: click .*点击殖民: not clicked: .* is not interactable' "$d/out" ||
    fail "the second press was not refused by the locked button"
grep -qE '^猛点我殖民【A星系　(15|25)/6666】$' "$d/out" || fail "the first press did not count once"
echo ok
