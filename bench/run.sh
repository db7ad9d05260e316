#!/usr/bin/env bash
# Runs every performance figure of the engine in one go and writes docs/perf/: figures.md (the
# table), raw/ (the raw benchmark output), scale.png, peer.png, melee.png, levels.png and
# allocations.png (gnuplot).
#
#   bash bench/run.sh            # build in build-bench/ (Release), install the peer, run, plot
#   REPS=5 BUILD=build-x bash bench/run.sh
#   BASE=/path/to/older/tree bash bench/run.sh   # and the instructions a frame of its build/
#
# The peer engine runs the follower workload of bench/peer/ in two of Debian's builds of it: the
# release runtime (godot3-runner, under Xvfb) and the headless server, which is built with its
# editor and debug checks (godot3-server); both with the render loop off. They are installed here
# and nowhere else. Figures are medians of REPS repetitions; compare them as ratios within one
# run, the machine may be shared (the load average is written down).
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
BUILD=${BUILD:-$ROOT/build-bench}
REPS=${REPS:-5}
OUT=$ROOT/docs/perf
RAW=$OUT/raw
mkdir -p "$RAW"

need() { command -v "$1" >/dev/null 2>&1; }
if ! need godot3-server || ! need godot3-runner || ! need xvfb-run || ! need gnuplot || ! need strace || ! need valgrind; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq godot3-server godot3-runner xvfb xauth gnuplot-nox strace valgrind >/dev/null
fi

if [ ! -f "$BUILD/build.ninja" ]; then
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
ninja -C "$BUILD" -j"${JOBS:-8}" bench/frame_bench bench/follower_bench bench/enemies_bench bench/scene_bench \
  bench/render_bench ironshift >/dev/null

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)" | tee "$RAW/load.txt"
gb() {  # gb NAME PROGRAM ARGS...: Google Benchmark to JSON, REPS repetitions
  local name=$1; shift
  "$@" --benchmark_repetitions="$REPS" --benchmark_format=json --benchmark_out="$RAW/$name.json" \
    --benchmark_out_format=json >/dev/null 2>"$RAW/$name.err" || { cat "$RAW/$name.err" >&2; return 1; }
}

# 1, 2: engine overhead and the follower workload (1,000 frames per repetition).
gb frame "$BUILD/bench/frame_bench"
gb follower "$BUILD/bench/follower_bench"

# 2: the peer and ours side by side, a repetition of each in turn, so that a change in the
# machine's load falls on both; the ratio is taken within each repetition.
: >"$RAW/peer.txt"
rm -f "$RAW"/side-*.json
peer() {  # peer BUILD MODE N: one run of the peer's workload, its PEER line appended
  local args=(--path "$ROOT/bench/peer" -s res://bench.gd --fixed-fps 60 --disable-render-loop --n="$3" --mode="$2")
  if [ "$1" = release ]; then xvfb-run -a godot3-runner "${args[@]}"; else godot3-server "${args[@]}"; fi 2>/dev/null |
    grep '^PEER' >>"$RAW/peer.txt" || echo "PEER build=$1 mode=$2 n=$3 frames=0 usec=0" >>"$RAW/peer.txt"
}
for rep in $(seq "$REPS"); do
  "$BUILD/bench/follower_bench" --benchmark_filter=BM_EngineFollowers --benchmark_format=json \
    --benchmark_out="$RAW/side-$rep.json" --benchmark_out_format=json >/dev/null 2>>"$RAW/follower.err"
  for workload in none:0 empty:1000 empty:10000 follow:1000 follow:10000; do
    for build in release debug; do peer "$build" "${workload%%:*}" "${workload##*:}"; done
  done
done

# 3, 5, 6, 7: whole scenes, simulated, loaded and drawn offscreen. The shipped levels when the
# catalogue lists them, else the test scenes.
levels=$(python3 -c "import json;print(len(json.load(open('content/catalogue.json'))['scenes']))")
scenes=()
[ "$levels" -gt 2 ] || scenes=(--catalogue test/enemies_catalogue.json --scenes all)
# RENDER=0 leaves the drawing out (the levels played, loaded and spawned only).
render=()
[ "${RENDER:-1}" = 1 ] && render=(--render)
SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy gb scenes "$BUILD/bench/scene_bench" "${render[@]}" "${scenes[@]}"
# 7: the CPU side of a frame alone: Mesa's no-op driver takes every call and draws nothing, so
# what is left is our renderer and the GL front end it calls. One process a scene: the no-op
# driver does not last through many scenes' worth of GL objects in one process.
# GALLIUM_THREAD=0: Mesa 22.3's no-op driver under its threaded context corrupts its own heap
# in the buffer maps behind glBufferSubData (levels 3 to 8 and 10 crashed in it, with valid
# calls and no GL error); without the thread every level runs, and the GL front end is then
# timed on the calling thread.
rm -f "$RAW"/submit-*.json
if [ "$levels" -gt 2 ] && [ "${RENDER:-1}" = 1 ]; then
  for ((i = 2; i < levels; ++i)); do
    GALLIUM_NOOP=1 GALLIUM_THREAD=0 SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy gb "submit-$i" "$BUILD/bench/scene_bench" --render \
      --benchmark_filter=Submit --scenes "$i" || echo "scene $i: no figure on the no-op driver" >&2
  done
fi

# 4: scale.
gb scale "$BUILD/bench/enemies_bench" --benchmark_filter='Bare|Melee'

# 7: the ceiling of the software renderer (a clear-only frame).
SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy gb render "$BUILD/bench/render_bench" --benchmark_filter=Clear

# 6: wall time from the exec to the menu's first frame drawn: a windowed run (offscreen, real
# time) traced for the exec and for the line --mark-scenes writes as each scene's first frame is
# drawn; the trace stops only those calls. In turn with the same content less the font's baked
# atlas, which the game then bakes at start.
: >"$RAW/startup.txt"
NOATLAS=$(mktemp -d)
cp -r "$ROOT/content" "$NOATLAS/content"
rm -f "$NOATLAS/content/fonts/DejaVuSans.atlas"
for rep in $(seq "$REPS"); do
  for kind in baked unbaked; do
    content=$ROOT/content
    [ "$kind" = unbaked ] && content=$NOATLAS/content
    SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy strace -f -ttt -s 64 --seccomp-bpf -e trace=execve,write \
      -o "$RAW/startup-trace.txt" "$BUILD/ironshift" --content "$content" --seconds 1.5 --mark-scenes >/dev/null 2>&1 || true
    t0=$(awk '/execve\(/ {print $2; exit}' "$RAW/startup-trace.txt")
    t1=$(awk '/scene 0: first frame drawn/ {print $2; exit}' "$RAW/startup-trace.txt")
    t2=$(awk '/scene 1: first frame drawn/ {print $2; exit}' "$RAW/startup-trace.txt")
    [ -n "$t0" ] && [ -n "$t1" ] && [ -n "$t2" ] && echo "$kind $t0 $t1 $t2" >>"$RAW/startup.txt"
  done
done
rm -rf "$RAW/startup-trace.txt" "$NOATLAS"

# 2: instructions a frame while levels 10 and 8 play (callgrind), against an older tree's build
# when BASE names one (BASE=/path/to/tree, built in its build/).
OUT=$RAW BUILD=$BUILD bash "$ROOT/bench/instructions.sh"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)" | tee -a "$RAW/load.txt"

python3 "$ROOT/bench/figures.py" "$RAW" "$OUT"
gnuplot "$ROOT/bench/plots.gp"
echo "wrote $OUT/figures.md, $OUT/scale.png, $OUT/peer.png, $OUT/melee.png, $OUT/levels.png, $OUT/allocations.png"
