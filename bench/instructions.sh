#!/usr/bin/env bash
# Instructions a frame of the game's own thread while a level plays its walkthrough, counted by
# callgrind (which the machine's load does not move), for this tree's build and, when given, an
# older one in the same run:
#
#   bash bench/instructions.sh                       # build/, levels 10 (2 to 12 s) and 8 (2 to 7 s)
#   BASE=/path/to/old/tree bash bench/instructions.sh  # and the same of the old tree's build/
#
# Each window is counted as the difference of two runs of the headless game on the level's
# walkthrough, one stopped at the window's end and one at its start, divided by the frames between
# (60 a second): start-up, loading and the first seconds fall out. Only the game's own thread is
# counted (the audio device's mixer runs on wall time, which callgrind stretches). The trigger
# pass is PhysicsWorld::updateTriggers with what it calls. Writes docs/perf/raw/instructions.txt.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
BUILD=${BUILD:-$ROOT/build}
OUT=${OUT:-$ROOT/docs/perf/raw}
WINDOWS=${WINDOWS:-"11:level10:2:12 9:level08:2:7"}  # scene:walkthrough:from:to
mkdir -p "$OUT"
TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT

# inclusive NAME-PATTERN FILE: the inclusive instructions of the functions matching the pattern
# on the game's thread (the first thread's file).
inclusive() {
  callgrind_annotate --inclusive=yes --threshold=100 "$2" 2>/dev/null |
    awk -v pat="$1" '!n && $0 ~ pat { gsub(",", "", $1); n = $1 } END { print n + 0 }'
}

# count TREE BINARY LABEL SCENE WALKTHROUGH SECONDS: one run under callgrind.
count() {
  local tree=$1 bin=$2 label=$3 scene=$4 walk=$5 secs=$6
  SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy valgrind --tool=callgrind --separate-threads=yes \
    --callgrind-out-file="$TMP/$label.$secs.out" "$bin" --headless --scene "$scene" --hero 2 \
    --content "$tree/content" --script "$tree/tools/levels/walkthroughs/$walk.txt" --seconds "$secs" \
    >/dev/null 2>&1 || true
}

trees=("ours:$ROOT:$BUILD/ironshift")
[ -n "${BASE:-}" ] && trees+=("base:$BASE:$BASE/build/ironshift")
pids=()
for t in "${trees[@]}"; do
  IFS=: read -r name tree bin <<<"$t"
  for w in $WINDOWS; do
    IFS=: read -r scene walk from to <<<"$w"
    for s in "$from" "$to"; do
      count "$tree" "$bin" "$name-$walk" "$scene" "$walk" "$s" &
      pids+=($!)
      # At most eight at once on a shared machine.
      if [ "${#pids[@]}" -ge 8 ]; then wait "${pids[0]}"; pids=("${pids[@]:1}"); fi
    done
  done
done
wait

: >"$OUT/instructions.txt"
for t in "${trees[@]}"; do
  IFS=: read -r name tree bin <<<"$t"
  for w in $WINDOWS; do
    IFS=: read -r scene walk from to <<<"$w"
    a="$TMP/$name-$walk.$from.out-01" b="$TMP/$name-$walk.$to.out-01"
    fa=$(inclusive 'iron::Engine::frame[(]' "$a") fb=$(inclusive 'iron::Engine::frame[(]' "$b")
    ta=$(inclusive 'iron::PhysicsWorld::updateTriggers[(]' "$a") tb=$(inclusive 'iron::PhysicsWorld::updateTriggers[(]' "$b")
    frames=$(((to - from) * 60))
    echo "$name $walk from=$from to=$to frame=$(((fb - fa) / frames)) triggers=$((( ${tb:-0} - ${ta:-0}) / frames))" |
      tee -a "$OUT/instructions.txt"
  done
done
