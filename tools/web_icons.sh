#!/usr/bin/env bash
# Renders the web page's icons (web/icons/icon-192.png and icon-512.png) from the game: the car
# and the robot on a street (content/test/levels/icon.json), the two of them inside the middle
# four fifths, so the icons also serve as maskable ones. Needs the native build (build/).
set -euo pipefail
cd "$(dirname "$0")/.."
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
for size in 192 512; do
  build/ironshift --headless --content content --catalogue test/levels_catalogue.json \
    --size "${size}x${size}" --seconds 0.5 --screenshot "web/icons/icon-$size.png"
done
