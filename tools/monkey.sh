#!/bin/sh
# The monkey's full run: an hour of game time of random touches, taps and keys through every
# scene, headless, then the soak (every scene fifty times in one process). Prints the resident
# memory curve. Usage: tools/monkey.sh [BUILD_DIR] [SECONDS] [SEED]
set -e
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
export IRONSHIFT_MONKEY_SECONDS=${2:-3600}
[ -n "$3" ] && export IRONSHIFT_MONKEY_SEED=$3
export SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=offscreen
if [ ! -x "$build/tests/test_monkey" ]; then
  echo "monkey: no $build/tests/test_monkey (build the tests first: ninja -C $build test_monkey)" >&2
  exit 2
fi
exec "$build/tests/test_monkey"
