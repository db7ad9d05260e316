"""Measures how well the hero, the enemies and the on-screen controls stand out, on screenshots.

For each level it plays the level's walkthrough to a few moments (on the way, in the thick of
it, and half a second into the slow-motion kill camera on the last enemy, found by playing to
moments round the script's last line: the game's time scale is below 1) and takes five
screenshots of each moment, with content copies that differ only in what is drawn:

- as the game draws it (the hero's and the enemies' models cast no shadow in any of the five,
  so that hiding one changes nothing but its own pixels),
- without the hero's models, without the enemies' models (the robots and the chased cars),
- with the ground (the slab, the streets and the flat paving, lawns and kerbs of the blocks)
  painted an unlit key colour, which marks every pixel of it,
- with the controls' shapes and glyphs fully transparent (they still take the script's presses).

The pixels that differ are the hero's, the enemies', the ground's and the controls'. The mean
relative luminance of the hero's pixels as drawn is set against that of the ground's pixels
around the hero (in its bounding box widened by its own size each way; all the ground's pixels
when too few are there) and against the enemies'; a ratio is (lighter + 0.05) / (darker + 0.05).
Those two are to be 3 or more. Also shown: the hero and the enemies against whatever stands
behind them (the same pixels without them: ground, buildings or sky), and the controls against
what is behind them.

Run from the repository root, after building: python3 tools/readability.py [--levels 1,2]
[--size 844x390] [--keep DIR]. Exits 1 when the hero against the ground or against the enemies
is under 3 anywhere.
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
# The moments of each walkthrough looked at, in seconds: on the way, in the thick of it (the
# kill camera is found by playing).
MOMENTS = {1: [3.0, 5.0], 2: [5.0, 20.0], 3: [40.0, 150.0], 4: [40.0, 70.0], 5: [8.0, 20.0],
           6: [8.0, 25.0], 7: [8.0, 18.0], 8: [8.0, 30.0], 9: [30.0, 70.0], 10: [40.0, 110.0]}
KEY = "#FF00FF"  # the ground's colour in its copy: far from anything the levels draw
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


def keyed(o):
    for c in o.get("components", []):
        if c["type"] == "Shape":
            c["color"], c["unlit"] = KEY, True
    for override in o.get("set", {}).values():
        shape = override.get("components", {}).get("Shape")
        if shape is not None:
            shape["color"], shape["unlit"] = KEY, True


def flat_and_low(o):
    scale, pos = o.get("scale", [1, 1, 1]), o.get("position", [0, 0, 0])
    return scale[1] <= 0.1 and pos[1] <= 0.2


def key_ground(content):
    """Paints the ground of every level its key colour: the slab, the streets (the road legs'
    marks in their prefabs too) and the flat parts of the blocks (paving, lawns, kerbs, paths)."""
    road_prefabs = set()
    for n in sorted(os.listdir(os.path.join(content, "scenes"))):
        if not (n.startswith("level") and n.endswith(".json")):
            continue
        path = os.path.join(content, "scenes", n)
        with open(path) as f:
            doc = json.load(f)
        for top in doc.get("objects", []):
            if top.get("name") == "Ground":
                for c in top.get("children", []):
                    if c.get("name") == "Slab":
                        keyed(c)
            elif top.get("name") == "Streets":
                def street(o):
                    keyed(o)
                    if "prefab" in o:
                        road_prefabs.add(o["prefab"])
                walk_objects(top, street)
            elif top.get("name") == "Blocks":
                walk_objects(top, lambda o: keyed(o) if flat_and_low(o) else None)
        with open(path, "w") as f:
            json.dump(doc, f)
    edit_prefabs(content, [p[len("prefabs/"):] for p in sorted(road_prefabs)], keyed)


def no_map_picture(o):
    """The minimap's picture is not drawn: it shows the ground too, from above."""
    for c in o.get("components", []):
        if c["type"] == "TextureView":
            c["tint"] = "#00000000"


def make_copies(tmp):
    copies = {}
    for name in ("drawn", "nohero", "noenemy", "ground", "nocontrols"):
        dst = os.path.join(tmp, name)
        shutil.copytree(os.path.join(ROOT, "content"), dst)
        edit_prefabs(dst, HERO_FILES + ENEMY_FILES, no_shadows)
        edit_prefabs(dst, ["ui/map_view.json"], no_map_picture)
        copies[name] = dst
    edit_prefabs(copies["nohero"], HERO_FILES, unseen)
    edit_prefabs(copies["noenemy"], ENEMY_FILES, unseen)
    key_ground(copies["ground"])
    clear_controls(copies["nocontrols"])
    return copies


# --- the measurement ---------------------------------------------------------------------------

def run(exe, content, level, seconds, size, extra):
    script = os.path.join(WALK, "level%02d.txt" % level)
    env = dict(os.environ, SDL_VIDEODRIVER="offscreen", SDL_AUDIODRIVER="dummy")
    subprocess.run([exe, "--headless", "--size", size, "--content", content, "--scene", str(level + 1),
                    "--script", script, "--seconds", str(seconds)] + extra,
                   env=env, check=False, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def shoot(exe, content, level, seconds, size, out):
    run(exe, content, level, seconds, size, ["--screenshot", out])
    return read_png(out)[2]


def kill_camera(exe, content, level, size, tmp):
    """Half a second into the last stretch of slow motion near the script's end (looked for a
    second apart, from eight seconds after its last line back to eight before), or None."""
    with open(os.path.join(WALK, "level%02d.txt" % level)) as f:
        times = [float(line.split()[0]) for line in f if line.strip() and not line.startswith("#")]
    if not times:
        return None
    state = os.path.join(tmp, "state.json")

    def slow(t):
        run(exe, content, level, t, size, ["--state-out", state])
        with open(state) as f:
            return 0 < json.load(f)["timeScale"] < 1

    found = None
    for k in range(16, -1, -1):  # the slow motion lasts two seconds
        t = round(max(times[-1] - 8 + k, 0.5), 2)
        if slow(t):
            found = t
        elif found is not None:
            break
    if found is None:
        return None
    # Back to where the stretch starts, a quarter of a second at a time, then half a second on.
    start = found
    while start - 0.25 > 0 and slow(round(start - 0.25, 2)):
        start = round(start - 0.25, 2)
    return round(start + 0.5, 2)


def box_around(idx, width):
    """The pixel indices' bounding box, widened by its own size each way."""
    xs = [(i // 3) % width for i in idx]
    ys = [(i // 3) // width for i in idx]
    x0, x1, y0, y1 = min(xs), max(xs), min(ys), max(ys)
    w, h = x1 - x0 + 1, y1 - y0 + 1
    return x0 - w, x1 + w, y0 - h, y1 + h


def measure(exe, copies, level, seconds, size, keep):
    shots = {}
    for name, content in copies.items():
        out = os.path.join(keep, "level%02d_%g_%s.png" % (level, seconds, name))
        shots[name] = shoot(exe, content, level, seconds, size, out)
    width = int(size.split("x")[0])
    drawn = shots["drawn"]
    controls = changed(drawn, shots["nocontrols"])
    hero = changed(drawn, shots["nohero"]) - controls
    enemy = changed(drawn, shots["noenemy"]) - controls - hero
    ground = changed(drawn, shots["ground"]) - controls - hero - enemy
    row = {"hero px": len(hero), "enemy px": len(enemy), "controls px": len(controls)}
    lh, le = mean_lum(drawn, hero), mean_lum(drawn, enemy)
    if len(hero) >= FLOOR:
        x0, x1, y0, y1 = box_around(hero, width)
        near = {i for i in ground if x0 <= (i // 3) % width <= x1 and y0 <= (i // 3) // width <= y1}
        if len(near) >= FLOOR or len(ground) >= FLOOR:
            row["hero/ground"] = ratio(lh, mean_lum(drawn, near if len(near) >= FLOOR else ground))
        row["hero/behind"] = ratio(lh, mean_lum(shots["nohero"], hero))
        if len(enemy) >= FLOOR:
            row["hero/enemy"] = ratio(lh, le)
    if len(enemy) >= FLOOR:
        row["enemy/behind"] = ratio(le, mean_lum(shots["noenemy"], enemy))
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
    keys = ["hero/ground", "hero/enemy", "hero/behind", "enemy/behind", "controls/behind"]
    required = keys[:2]
    worst = {k: None for k in keys}
    with tempfile.TemporaryDirectory() as tmp:
        keep = args.keep or os.path.join(tmp, "shots")
        os.makedirs(keep, exist_ok=True)
        copies = make_copies(tmp)
        print("| level | at (s) | " + " | ".join(keys) + " | hero, enemy, controls pixels |")
        print("|---|---|" + "---|" * len(keys) + "---|")
        levels = [int(x) for x in args.levels.split(",")]
        measured = set()
        for level in levels:
            kill = kill_camera(args.exe, copies["drawn"], level, args.size, tmp)
            for t in MOMENTS[level] + ([kill] if kill else []):
                row = measure(args.exe, copies, level, t, args.size, keep)
                if "hero/ground" in row:
                    measured.add(level)
                cells = []
                for k in keys:
                    if k in row:
                        cells.append("%.2f" % row[k])
                        worst[k] = row[k] if worst[k] is None else min(worst[k], row[k])
                    else:
                        cells.append("-")
                at = "%g%s" % (t, " (kill camera)" if t == kill else "")
                print("| %d | %s | %s | %d, %d, %d |" % (level, at, " | ".join(cells), row["hero px"],
                                                       row["enemy px"], row["controls px"]))
                sys.stdout.flush()
    unmeasured = [lv for lv in levels if lv not in measured]
    if unmeasured:
        print("no moment of level %s shows the hero on its ground" % ", ".join(map(str, unmeasured)))
    print("lowest: " + ", ".join("%s %s" % (k, "-" if v is None else "%.2f" % v) for k, v in worst.items()))
    return 1 if unmeasured or any(worst[k] is not None and worst[k] < 3 for k in required) else 0


if __name__ == "__main__":
    sys.exit(main())
