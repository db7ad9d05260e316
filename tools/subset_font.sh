#!/usr/bin/env bash
# Writes content/fonts/DejaVuSans.ttf: the distribution's DejaVu Sans (fonts-dejavu-core) cut
# down to the characters the game's texts are drawn with (gameCharacters() in
# src/platform/gl/font.cpp: printable ASCII and Latin-1, dashes, quotes, the ellipsis, the
# bullet, arrows, play marks, the star, the cog, the tick and the cross), with their kerning and
# without hinting (the game draws distance fields). 29 KB instead of 760 KB; the texts are drawn
# to the same pixels. Needs python3-fonttools (a tool for making content, not for building).
set -euo pipefail
cd "$(dirname "$0")/.."
/usr/bin/python3 -m fontTools.subset /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf \
  --unicodes="U+0020-007E,U+00A0-00FF,U+2013,U+2014,U+2018,U+2019,U+201C,U+201D,U+2026,U+2022,U+2190-2193,U+25B2,U+25B6,U+25BC,U+25C0,U+2605,U+2699,U+2713,U+2715" \
  --layout-features=kern --legacy-kern --no-hinting --drop-tables+=MATH,FFTM \
  --output-file=content/fonts/DejaVuSans.ttf
# The atlas the game reads at start is baked from this file: bake it again.
[ -x build/font_bake ] && build/font_bake || echo "now bake the font's atlas: ./build/font_bake"
