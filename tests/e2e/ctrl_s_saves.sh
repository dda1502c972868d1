#!/usr/bin/env bash
# Ctrl+S saves at once and says so: the toast "已保存" is painted (not only present in the tree),
# fades away within its two seconds, and the warehouse file on disk holds the androids a colonise
# press spent before the first autosave (ten seconds of game time) could have written them. The
# game keeps running at the wall clock's pace while the file is read.
set -euo pipefail
game=$1
d=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$d"' EXIT
cp -R "$(dirname "$0")/data/colony_androids" "$d/data"
cat > "$d/s.script" <<'SCRIPT'
frames 5
click Canvas/Bot/游戏首页/导航栏/Toggle_殖民
frames 3
click Canvas/Bot/游戏首页/殖民页面/点击殖民
key ctrl+s
frames 3
expect-drawn 已保存
print Canvas/toast
wait 2.5
expect-not-drawn 已保存
print Canvas/Bot/游戏首页/殖民页面/Text_殖民进度
# Real time from here, so the shell reads the file before any autosave.
wait-until log 这一行不会出现 20
SCRIPT
stdbuf -oL "$game" --headless --data-dir "$d/data" --fixed-dt 0.05 --seed 1 --script "$d/s.script" > "$d/out" 2>&1 &
pid=$!
held() { "$(dirname "$0")/held_amount.py" "$d/data/库存数据.qdat" 仿生人; }
for _ in $(seq 100); do
    grep -q '猛点我殖民' "$d/out" && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
done
grep -q '^已保存' "$d/out" || { cat "$d/out"; echo "no toast"; exit 1; }
grep -q 'expectation failed' "$d/out" && { cat "$d/out"; exit 1; }
# The writer thread may still be at work for a moment; the first autosave is seconds away.
for _ in $(seq 40); do
    [ "$(held)" = 199990 ] && break
    sleep 0.05
done
got=$(held)
[ "$got" = 199990 ] || { cat "$d/out"; echo "androids on disk after Ctrl+S: $got, wanted 199990"; exit 1; }
echo ok
