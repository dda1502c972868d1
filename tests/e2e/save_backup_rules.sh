#!/usr/bin/env bash
# The backup rules through the game: starts that change nothing add no snapshot; the version gate's
# move of an old save says so in a box and the folder is listed and restored from 恢复备份; a switch
# whose backup of the current save cannot be written (备份 is a plain file) is refused with a box
# and changes nothing.
set -euo pipefail
game=$1
here=$(cd "$(dirname "$0")" && pwd)
d=$(mktemp -d)
trap 'rm -rf "$d"' EXIT
SET=Canvas/Bot/游戏首页/窗口大全/设置窗口
play() {  # play DIR OFFSET SCRIPT-TEXT
    printf '%s\n' "$3" > "$d/s.script"
    "$game" --headless --data-dir "$1" --fixed-dt 0.05 --seed 1 --clock-offset "$2" --script "$d/s.script" \
        > "$d/out" 2>&1 || { echo "run failed:"; cat "$d/out"; exit 1; }
}
energy() {  # energy DIR: the energy in stock as a whole number
    python3 -c 'import json,sys
s=json.load(open(sys.argv[1]+"/库存数据.qdat"))["库存数据"].get("能源", {}).get("当前库存")
print(int(s["coefficient"]*10000**s["magnitude"]) if s else 0)' "$1"
}
snapshots() { find "$1/备份" -mindepth 1 -maxdepth 1 -type d ! -name '.*' | wc -l; }

# Starts in a row (reloads) on an unchanged save add no snapshot. The first starts fill in the
# records the seed files lack, and those are changes.
mkdir -p "$d/a"
cp -R "$here/data/backup_start/." "$d/a/"
for i in 1 2 3; do play "$d/a" "$((i * 20))" "frames 5
quit"; done
settled=$(snapshots "$d/a")
for i in 4 5 6 7 8 9 10 11; do play "$d/a" "$((i * 20))" "frames 5
quit"; done
[ "$(snapshots "$d/a")" -eq "$settled" ] || {
    echo "eight unchanged starts took $(($(snapshots "$d/a") - settled)) snapshots"; ls "$d/a/备份"; exit 1; }

# A save without its version record: the gate moves it aside and says so; 恢复备份 lists the folder
# and restores it.
mkdir -p "$d/b"
cp -R "$here/data/backup_start/." "$d/b/"
rm "$d/b/版本校验.qdat"
play "$d/b" 0 "frames 10
expect Canvas/System/信息框/**/Text_具体内容 没有删除任何文件
expect Canvas/System/信息框/**/Text_具体内容 旧存档-
key enter
wait 1
save
quit"
[ "$(energy "$d/b")" -lt 1000 ] || { echo "the gate did not move the save"; exit 1; }
play "$d/b" 60 "frames 5
click Canvas/Bot/游戏首页/一直存在/Button_设置
frames 2
click $SET/**/Button_恢复备份
frames 3
click-text 旧存档
frames 2
expect Canvas/System/确定框/**/Text_具体内容 确定恢复
click-text 确定
frames 10
expect-hidden Canvas/System/信息框
save
quit"
[ "$(energy "$d/b")" -ge 100000 ] || { echo "the old save was not restored: $(energy "$d/b")"; cat "$d/out"; exit 1; }

# 备份 is a plain file: the import is refused with a box, and the save stays.
mkdir -p "$d/c"
cp -R "$here/data/backup_start/." "$d/c/"
play "$d/c" 0 "frames 5
click Canvas/Bot/游戏首页/一直存在/Button_设置
frames 2
click $SET/**/Button_导出存档
frames 2
quit"
play "$d/c" 30 "frames 5
click Canvas/Bot/游戏首页/窗口页面/范围/Button_抽奖轮盘
frames 2
click Canvas/Bot/游戏首页/窗口大全/轮盘抽奖/**/Button_抽奖x50
wait 1.5
save
quit"
spent=$(energy "$d/c")
[ "$spent" -lt 90000 ] || { echo "the draws did not spend: $spent"; exit 1; }
rm -rf "$d/c/备份"
echo "not a folder" > "$d/c/备份"
play "$d/c" 60 "frames 5
click Canvas/Bot/游戏首页/一直存在/Button_设置
frames 2
click $SET/**/Button_导入存档
frames 2
click-text 确定
frames 5
expect Canvas/System/信息框/**/Text_具体内容 备份失败
quit"
grep -q "存档已整体替换" "$d/c/game.log" && { echo "the switch went ahead without its backup"; exit 1; }
[ "$(energy "$d/c")" -eq "$spent" ] || { echo "the refused import changed the save: $(energy "$d/c")"; exit 1; }
echo "backup rules: ok"
