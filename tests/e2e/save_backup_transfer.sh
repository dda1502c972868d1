#!/usr/bin/env bash
# Through the settings window: a backup made at start is listed and restored (the game scene
# reloads on the restored save), the save is exported to a file and imported into another data
# folder, and a bad text in that file is refused with a box and changes nothing.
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

# 100 000 energy; the start keeps a backup of it; fifty draws spend 33 300.
mkdir -p "$d/a"
cp -R "$here/data/backup_start/." "$d/a/"
play "$d/a" 0 "frames 5
click Canvas/Bot/游戏首页/窗口页面/范围/Button_抽奖轮盘
frames 2
click Canvas/Bot/游戏首页/窗口大全/轮盘抽奖/**/Button_抽奖x50
wait 1.5
save
quit"
spent=$(energy "$d/a")
[ "$spent" -lt 90000 ] || { echo "the draws did not spend: $spent"; exit 1; }

# A minute later (under the welcome-back window's 300 s): fifty more draws (Esc closes their box,
# then the roulette), then the backup with
# 10万 energy is restored after a confirmation.
play "$d/a" 60 "frames 5
click Canvas/Bot/游戏首页/窗口页面/范围/Button_抽奖轮盘
frames 2
click Canvas/Bot/游戏首页/窗口大全/轮盘抽奖/**/Button_抽奖x50
wait 4
key escape
frames 10
key escape
frames 10
click Canvas/Bot/游戏首页/一直存在/Button_设置
frames 2
click $SET/**/Button_恢复备份
frames 3
click-text 能源 10 万
frames 2
expect Canvas/System/确定框/**/Text_具体内容 确定恢复
click-text 确定
frames 10
expect-hidden $SET
save
quit"
restored=$(energy "$d/a")
[ "$restored" -ge 100000 ] || { echo "not restored: $restored energy"; cat "$d/out"; exit 1; }
n=$(find "$d/a/备份" -mindepth 1 -maxdepth 1 -type d | wc -l)
[ "$n" -ge 3 ] || { echo "wanted the replaced save kept as a backup too, found $n backups"; exit 1; }
# The save the restore replaced (after the second fifty draws: below what the first run left) is
# one of them, taken before the switch.
kept=no
for b in "$d/a/备份"/*/; do
    if [ -f "$b/库存数据.qdat" ] && [ "$(energy "$b")" -lt "$spent" ]; then kept=yes; fi
done
[ "$kept" = yes ] || { echo "no backup holds the save the restore replaced"; ls "$d/a/备份"; exit 1; }

# Export in one folder, import in a fresh one.
play "$d/a" 120 "frames 5
click Canvas/Bot/游戏首页/一直存在/Button_设置
frames 2
click $SET/**/Button_导出存档
frames 2
expect Canvas/System/信息框/**/Text_具体内容 存档已导出并复制到剪贴板
quit"
[ -s "$d/a/银河放置存档.txt" ] || { echo "no export file"; exit 1; }
grep -q userIdentifier "$d/a/银河放置存档.txt" && { echo "the export holds the installation identifier"; exit 1; }
mkdir -p "$d/b"
head -c 300 "$d/a/银河放置存档.txt" > "$d/b/银河放置存档.txt"  # cut short first
play "$d/b" 180 "frames 5
click Canvas/Bot/游戏首页/一直存在/Button_设置
frames 2
click $SET/**/Button_导入存档
frames 2
expect Canvas/System/信息框/**/Text_具体内容 存档文本不完整
save
quit"
[ "$(energy "$d/b")" -lt 1000 ] || { echo "a bad text changed the save"; exit 1; }
cp "$d/a/银河放置存档.txt" "$d/b/"
play "$d/b" 240 "frames 5
click Canvas/Bot/游戏首页/一直存在/Button_设置
frames 2
click $SET/**/Button_导入存档
frames 2
expect Canvas/System/确定框/**/Text_具体内容 确定导入这个存档吗
click-text 确定
frames 10
save
quit"
[ "$(energy "$d/b")" -ge 100000 ] || { echo "not imported"; cat "$d/out"; exit 1; }
cmp -s "$d/a/userIdentifier.qdat" "$d/b/userIdentifier.qdat" && { echo "the identifier moved along"; exit 1; }
echo "backup, restore, export and import: ok"
