#!/usr/bin/env bash
# Plays one automation script headless in a fresh data folder. A script may name its start-up
# arguments on a first line "#! args: ...", e.g. "#! args: --platform android --clock-offset 300",
# and its save files on a line "#! data: data/<folder>". Random rolls start from a fixed seed so a
# script that clicks through critical rolls or prizes plays the same way every time; a script's own
# "--seed" comes later on the line and wins.
set -euo pipefail
bin=$1; script=$2
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
args=$(sed -n '1s/^#! args://p' "$script")
# A line "#! data: DIR" starts the game from the save files in DIR (next to the script).
seed=$(sed -n 's/^#! data: *//p' "$script" | head -n 1)
if [ -n "$seed" ]; then cp -R "$(dirname "$script")/$seed/." "$data/"; fi
# Not exec: the shell waits for the game so that its EXIT trap removes the data folder.
# shellcheck disable=SC2086
"$bin" --headless --data-dir "$data" --fixed-dt 0.05 --seed 1 $args --script "$script"
