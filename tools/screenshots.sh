#!/usr/bin/env bash
# Takes the README's pictures of the menu and of play, at a phone's 844x390 and at 1280x720, into
# docs/screenshots/look/. Run from the repository root after building.
set -euo pipefail
cd "$(dirname "$0")/.."
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
out=docs/screenshots/look
W=tools/levels/walkthroughs
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$out"

# The menu, reached by its own buttons: past the story, then each panel.
past="0.6 tap Canvas/Story/NextPage
0.7 tap Canvas/Story/NextPage
0.8 tap Canvas/Story/Continue"
printf '%s\n' "$past" >"$tmp/start.txt"
printf '%s\n1.0 tap Canvas/StartPanel/Play\n' "$past" >"$tmp/male.txt"
printf '%s\n1.0 tap Canvas/StartPanel/Play\n1.1 tap Canvas/SelectPlayer/Next\n' "$past" >"$tmp/female.txt"
printf '%s\n1.0 tap Canvas/StartPanel/Play\n1.1 tap Canvas/SelectPlayer/Playbtn\n' "$past" >"$tmp/levels.txt"
printf '%s\n1.0 tap Canvas/StartPanel/Modes\n' "$past" >"$tmp/modes.txt"

# name scene seconds script [extra arguments]
shots=(
  "menu_start 1 6 $tmp/start.txt"
  "menu_male 1 4.2 $tmp/male.txt"
  "menu_female 1 5.4 $tmp/female.txt"
  "menu_levels 1 3 $tmp/levels.txt --pref levelunlock2=2 --pref levelunlock3=3"
  "menu_modes 1 3 $tmp/modes.txt"
  "play_male_panther 2 5.0 $W/level01.txt"
  "play_female_panther 2 5.0 $W/level01_female.txt --hero 3"
  "play_car 6 20 $W/level05.txt"
  "play_robot 3 13 $W/level02.txt"
  "transformation 3 7.6 $W/level02.txt"
  "fight 3 20 $W/level02.txt"
)
for size in 844x390 1280x720; do
  for s in "${shots[@]}"; do
    read -r name scene seconds script extra <<<"$s"
    # shellcheck disable=SC2086
    build/ironshift --headless --size "$size" --scene "$scene" --seconds "$seconds" --script "$script" $extra \
      --screenshot "$out/${name}_$size.png" >/dev/null 2>&1 || true
  done
done
ls "$out"
