#!/usr/bin/env python3
"""Takes the screenshots of the tips, one by one, at a phone's 844x390, into docs/screenshots/tips/.

    python3 tools/levels/tip_screens.py [--exe build/ironshift]

Level 1 is played by a new player (a fresh settings file) who does what each tip says as it
comes; each picture is the moment a tip is up. Then level 2's and level 3's first tips, and the
pause panel's controls card.
"""

import argparse
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
OUT = os.path.join(ROOT, "docs", "screenshots", "tips")

PANTHER = "MalePanther/PantherCanvas/"
# The stick at 844x390, pushed up and let go; then each button as its tip comes.
LESSON = """2.0 touch-down 1 108 110
2.1 touch-move 1 108 170
2.6 touch-up 1 108 170
3.6 press {p}Actions/Run
3.6 touch-down 2 108 110
3.7 touch-move 2 108 170
4.0 touch-up 2 108 170
4.0 release {p}Actions/Run
5.8 tap {p}Actions/Punch
9.0 tap {p}Actions/Kick
12.2 tap {p}Actions/Combo
15.4 tap {p}Actions/Combo1
19.1 tap {p}Ground/Fly
""".format(p=PANTHER)

# (file, scene, script, seconds): the moment each tip is up.
SHOTS = [
    ("01_level1_stick.png", 2, LESSON, 1.5),
    ("02_level1_run.png", 2, LESSON, 3.4),
    ("03_level1_punch.png", 2, LESSON, 5.4),
    ("04_level1_kick.png", 2, LESSON, 8.6),
    ("05_level1_combo.png", 2, LESSON, 11.8),
    ("06_level1_spin.png", 2, LESSON, 15.0),
    ("07_level1_fly.png", 2, LESSON, 18.7),
    ("08_level2_go.png", 3, "", 2.0),
    ("09_level3_fire.png", 4, "9.8 tap Panels/Briefing/OK\n", 10.6),
    ("10_pause_controls.png", 2, "1.0 tap Hud/Pause\n1.5 tap Panels/Pause/Controls\n", 2.0),
]


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--exe", default=os.path.join(ROOT, "build", "ironshift"))
    args = ap.parse_args(argv)
    os.makedirs(OUT, exist_ok=True)
    env = dict(os.environ, SDL_VIDEODRIVER="offscreen", SDL_AUDIODRIVER="dummy")
    with tempfile.TemporaryDirectory() as tmp:
        for name, scene, script, seconds in SHOTS:
            path = os.path.join(tmp, "script.txt")
            with open(path, "w") as f:
                f.write(script)
            cmd = [args.exe, "--headless", "--size", "844x390", "--scene", str(scene), "--seconds", str(seconds),
                   "--script", path, "--settings", os.path.join(tmp, name + ".settings.json"),
                   "--screenshot", os.path.join(OUT, name)]
            subprocess.run(cmd, check=True, env=env, stdout=subprocess.DEVNULL)
            print(os.path.relpath(os.path.join(OUT, name), ROOT))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
