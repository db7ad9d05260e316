"""Measures how well the hero, the enemies and the on-screen controls stand out, on screenshots.

For each level it plays the level's walkthrough to a few moments and takes four screenshots of
each moment, with content copies that differ only in what is drawn:

- as the game draws it (the hero's and the enemies' models cast no shadow in any of the four,
  so that hiding one changes nothing but its own pixels),
- without the hero's models, without the enemies' models (the robots and the chased cars),
- with the controls' shapes and glyphs fully transparent (they still take the script's presses).

The pixels that differ are the hero's, the enemies' and the controls'. The mean relative
luminance of those pixels as drawn is set against the mean of the same pixels in the picture
without them (what stands behind), and the hero's against the enemies'; a ratio is
(lighter + 0.05) / (darker + 0.05). Every ratio is to be 3 or more.

Run from the repository root, after building: python3 tools/readability.py [--levels 1,2]
[--size 844x390] [--keep DIR]. Exits 1 when a ratio is under 3.
"""

import argparse
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
WALK = os.path.join(ROOT, "tools", "levels", "walkthroughs")
HERO_FILES = ["heroes/car_hero.json", "level/armed_car.json", "heroes/robot_hero.json", "heroes/male_panther.json",
              "heroes/female_panther.json"]
ENEMY_FILES = ["enemies/melee_robot.json", "enemies/melee_robot_heavy.json", "enemies/nav_robot.json",
               "enemies/shooting_robot.json", "missions/robbers_car.json", "missions/gangster_car.json"]
# The moments of each walkthrough looked at, in seconds: on the way, in the thick of it.
MOMENTS = {1: [3.0, 6.0], 2: [13.0, 20.0], 3: [40.0, 90.0], 4: [40.0, 100.0], 5: [60.0, 130.0],
           6: [8.0, 13.0], 7: [8.0, 13.0], 8: [8.0, 13.0], 9: [30.0, 100.0], 10: [40.0, 110.0]}
THRESHOLD = 24  # summed channel difference that marks a pixel as changed
FLOOR = 150     # fewer changed pixels than this: the subject is not on screen


# --- PNG -------------------------------------------------------------------------------------

def read_png(path):
    """(width, height, rows of RGB tuples' flat bytes) of an 8-bit RGB or RGBA PNG."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(path + ": not a PNG")
    pos, idat, w, h, channels = 8, b"", 0, 0, 0
    while pos < len(data):
        n, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + n]
        if kind == b"IHDR":
            w, h, depth, colour = struct.unpack(">IIBB", body[:10])
            if depth != 8 or colour not in (2, 6) or body[12] != 0:
                raise ValueError(path + ": only 8-bit RGB or RGBA, not interlaced")
            channels = 3 if colour == 2 else 4
        elif kind == b"IDAT":
            idat += body
        pos += 12 + n
    raw = zlib.decompress(idat)
    stride = w * channels
    prev = bytearray(stride)
    rows = []
    for y in range(h):
        ftype = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        c = channels
        if ftype == 1:
            for i in range(c, stride):
                line[i] = (line[i] + line[i - c]) & 255
        elif ftype == 2:
            for i in range(stride):
                line[i] = (line[i] + prev[i]) & 255
        elif ftype == 3:
            for i in range(stride):
                left = line[i - c] if i >= c else 0
                line[i] = (line[i] + ((left + prev[i]) >> 1)) & 255
        elif ftype == 4:
            for i in range(stride):
                a = line[i - c] if i >= c else 0
                b = prev[i]
                cc = prev[i - c] if i >= c else 0
                p = a + b - cc
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - cc)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else cc)) & 255
        rows.append(bytes(line) if channels == 3 else bytes(v for i, v in enumerate(line) if i % 4 != 3))
        prev = line
    # Rows of RGB only.
    return w, h, b"".join(rows)


_LIN = [((v / 255) / 12.92 if v / 255 <= 0.04045 else ((v / 255 + 0.055) / 1.055) ** 2.4) for v in range(256)]


def luminance(px, i):
    return 0.2126 * _LIN[px[i]] + 0.7152 * _LIN[px[i + 1]] + 0.0722 * _LIN[px[i + 2]]


def changed(a, b):
    """The indices (into the RGB bytes, stepping 3) where two pictures differ."""
    return {i for i in range(0, len(a), 3)
            if abs(a[i] - b[i]) + abs(a[i + 1] - b[i + 1]) + abs(a[i + 2] - b[i + 2]) > THRESHOLD}


def mean_lum(px, idx):
    return sum(luminance(px, i) for i in idx) / len(idx) if idx else 0.0


def ratio(l1, l2):
    hi, lo = max(l1, l2), min(l1, l2)
    return (hi + 0.05) / (lo + 0.05)


# --- content copies ----------------------------------------------------------------------------

def walk_objects(o, fn):
    fn(o)
    for c in o.get("children", []):
        walk_objects(c, fn)


def edit_prefabs(content, files, fn):
    for rel in files:
        path = os.path.join(content, "prefabs", rel)
        with open(path) as f:
            root = json.load(f)
        walk_objects(root, fn)
        with open(path, "w") as f:
            json.dump(root, f)


def no_shadows(o):
    for c in o.get("components", []):
        if c["type"] in ("Model", "Shape"):
            c["castShadows"] = False


def unseen(o):
    o["components"] = [c for c in o.get("components", []) if c["type"] not in ("Model", "Shape")]
    for override in o.get("set", {}).values():  # a prefab built on another one restyles its parts
        for kind in ("Model", "Shape"):
            override.get("components", {}).pop(kind, None)


def clear_controls(content):
    """Every shape and glyph of every controls panel (an object whose name ends in Canvas) gets
    alpha 0, in the prefabs and in the scenes."""
    def clear(o):
        for c in o.get("components", []):
            if c["type"] == "Image":
                c["color"] = "#00000000"
            elif c["type"] == "Text":
                c["color"] = "#00000000"

    def visit(o):
        if o.get("name", "").endswith("Canvas") and o.get("name") != "Canvas":
            walk_objects(o, clear)
        else:
            for c in o.get("children", []):
                visit(c)

    for folder, _, names in os.walk(content):
        for n in names:
            if not n.endswith(".json") or ("prefabs" not in folder and "scenes" not in folder):
                continue
            path = os.path.join(folder, n)
            with open(path) as f:
                doc = json.load(f)
            for o in doc.get("objects", [doc]):
                visit(o)
            with open(path, "w") as f:
                json.dump(doc, f)


def make_copies(tmp):
    copies = {}
    for name in ("drawn", "nohero", "noenemy", "nocontrols"):
        dst = os.path.join(tmp, name)
        shutil.copytree(os.path.join(ROOT, "content"), dst)
        edit_prefabs(dst, HERO_FILES + ENEMY_FILES, no_shadows)
        copies[name] = dst
    edit_prefabs(copies["nohero"], HERO_FILES, unseen)
    edit_prefabs(copies["noenemy"], ENEMY_FILES, unseen)
    clear_controls(copies["nocontrols"])
    return copies


# --- the measurement ---------------------------------------------------------------------------

def shoot(exe, content, level, seconds, size, out):
    script = os.path.join(WALK, "level%02d.txt" % level)
    env = dict(os.environ, SDL_VIDEODRIVER="offscreen", SDL_AUDIODRIVER="dummy")
    subprocess.run([exe, "--headless", "--size", size, "--content", content, "--scene", str(level + 1),
                    "--script", script, "--seconds", str(seconds), "--screenshot", out],
                   env=env, check=False, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return read_png(out)[2]


def measure(exe, copies, level, seconds, size, keep):
    shots = {}
    for name, content in copies.items():
        out = os.path.join(keep, "level%02d_%g_%s.png" % (level, seconds, name))
        shots[name] = shoot(exe, content, level, seconds, size, out)
    drawn = shots["drawn"]
    controls = changed(drawn, shots["nocontrols"])
    hero = changed(drawn, shots["nohero"]) - controls
    enemy = changed(drawn, shots["noenemy"]) - controls - hero
    row = {"hero px": len(hero), "enemy px": len(enemy), "controls px": len(controls)}
    lh = mean_lum(drawn, hero)
    if len(hero) >= FLOOR:
        row["hero/ground"] = ratio(lh, mean_lum(shots["nohero"], hero))
        if len(enemy) >= FLOOR:
            row["hero/enemy"] = ratio(lh, mean_lum(drawn, enemy))
    if len(enemy) >= FLOOR:
        row["enemy/ground"] = ratio(mean_lum(drawn, enemy), mean_lum(shots["noenemy"], enemy))
    if len(controls) >= FLOOR:
        row["controls/behind"] = ratio(mean_lum(drawn, controls), mean_lum(shots["nocontrols"], controls))
    return row


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--levels", default="1,2,3,4,5,6,7,8,9,10")
    ap.add_argument("--size", default="844x390")
    ap.add_argument("--exe", default=os.path.join(ROOT, "build", "ironshift"))
    ap.add_argument("--keep", help="a folder to keep the screenshots in")
    args = ap.parse_args()
    keys = ["hero/ground", "hero/enemy", "enemy/ground", "controls/behind"]
    worst = {k: None for k in keys}
    with tempfile.TemporaryDirectory() as tmp:
        keep = args.keep or os.path.join(tmp, "shots")
        os.makedirs(keep, exist_ok=True)
        copies = make_copies(tmp)
        print("| level | at (s) | " + " | ".join(keys) + " | hero, enemy, controls pixels |")
        print("|---|---|" + "---|" * len(keys) + "---|")
        for level in [int(x) for x in args.levels.split(",")]:
            for t in MOMENTS[level]:
                row = measure(args.exe, copies, level, t, args.size, keep)
                cells = []
                for k in keys:
                    if k in row:
                        cells.append("%.2f" % row[k])
                        worst[k] = row[k] if worst[k] is None else min(worst[k], row[k])
                    else:
                        cells.append("-")
                print("| %d | %g | %s | %d, %d, %d |" % (level, t, " | ".join(cells), row["hero px"],
                                                       row["enemy px"], row["controls px"]))
                sys.stdout.flush()
    print("lowest: " + ", ".join("%s %s" % (k, "-" if v is None else "%.2f" % v) for k, v in worst.items()))
    return 1 if any(v is not None and v < 3 for v in worst.values()) else 0


if __name__ == "__main__":
    sys.exit(main())
