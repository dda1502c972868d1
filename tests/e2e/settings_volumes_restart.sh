#!/usr/bin/env bash
# The volumes across a restart: a first run moves both sliders and quits (which saves); the next
# run's settings window shows the stored volumes on the labels and puts both knobs there too.
set -euo pipefail
game=$1
d=$(mktemp -d)
trap 'rm -rf "$d"' EXIT
W='Canvas/Bot/游戏首页/窗口大全/设置窗口'
play() {  # play SCRIPT-TEXT -> the game's output in $d/out
    printf '%s\n' "$1" > "$d/s.script"
    "$game" --headless --data-dir "$d/data" --fixed-dt 0.05 --script "$d/s.script" > "$d/out" 2>&1 || {
        cat "$d/out"; exit 1; }
}
play "frames 5
click Canvas/Bot/游戏首页/一直存在/Button_设置
frames 2
slide $W/**/Slider_音效 94
slide $W/**/Slider_背景 20
frames 1
quit"
play "frames 5
click Canvas/Bot/游戏首页/一直存在/Button_设置
frames 2
expect $W/**/Text_音效大小 音效：94
expect $W/**/Text_背景音乐 背景音乐：20
dump $W/**/Slider_音效
dump $W/**/Slider_背景"
grep -q 'Slider_音效 \[Slider 94\]' "$d/out" || { echo "effects knob not at 94"; cat "$d/out"; exit 1; }
grep -q 'Slider_背景 \[Slider 20\]' "$d/out" || { echo "music knob not at 20"; cat "$d/out"; exit 1; }
echo ok
