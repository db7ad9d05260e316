#!/usr/bin/env bash
# Sets up what is missing, builds the game (Release, into build/) and runs it with ARGS.
# With no ARGS it opens the game window on the splash scene.
set -euo pipefail
cd "$(dirname "$0")"
tools/setup.sh
[[ -f build/build.ninja ]] || cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --target ironshift -- -j"$(nproc)" | grep -v "^ninja: no work to do" || true
exec build/ironshift "$@"
