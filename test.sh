#!/usr/bin/env bash
# Sets up what is missing, builds everything (Release, into build/) and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
tools/setup.sh
[[ -f build/build.ninja ]] || cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -- -j"$(nproc)" | grep -v "^ninja: no work to do" || true
export SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=offscreen
ctest --test-dir build --output-on-failure -j"$(nproc)" "$@"
