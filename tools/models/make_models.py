"""Builds every model of the game and writes it as binary glTF into content/models/, with a
preview picture of each into docs/models/.

    blender -b --factory-startup -P tools/models/make_models.py [-- [--only NAME,...] [--no-previews] [--measure] [--verbose]]

`--measure` also prints the mean luminance of the heroes, the enemies and the asphalt as the
game lights them, and their ratios. tools/models/README.md lists the models, their nodes and
the palette.
"""

import json
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import kit  # noqa: E402
import models  # noqa: E402
import preview  # noqa: E402

ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
OUT = os.path.join(ROOT, "content", "models")
PICTURES = os.path.join(ROOT, "docs", "models")


def arguments():
    args = sys.argv[sys.argv.index("--") + 1 :] if "--" in sys.argv else []
    only = None
    if "--only" in args:
        only = set(args[args.index("--only") + 1].split(","))
    return only, "--no-previews" not in args, "--measure" in args, "--verbose" in args


def main():
    only, previews, measure, verbose = arguments()
    os.makedirs(OUT, exist_ok=True)
    os.makedirs(PICTURES, exist_ok=True)
    figures = {}
    before = {}
    rows = []
    for name, build, view in models.ALL:
        if only and name not in only:
            continue
        kit.reset_scene()
        model = build()
        objects = kit.to_blender(model)
        path = os.path.join(OUT, name + ".glb")
        info = kit.export(model, path)
        rows.append((name, info["triangles"], os.path.getsize(path), len(info["nodes"])))
        if verbose:
            print(name, info["per_node"])
        if previews:
            preview.render_preview(objects, os.path.join(PICTURES, name + ".png"))
            for clip_file, clip_name, times in models.CLIP_PREVIEWS.get(name, []):
                with open(os.path.join(ROOT, "content", clip_file)) as f:
                    clip = next(c for c in json.load(f) if c["name"] == clip_name)
                preview.render_clip(objects, os.path.join(PICTURES, f"{name}_{clip_name}.png"), clip, times)
        if measure and view:
            figures[name] = (preview.lit_luminance(objects, view), preview.albedo_luminance(objects, view))
            if name in models.BEFORE:
                kit.reset_scene()
                old = kit.to_blender(models.prefab_shapes(*models.BEFORE[name]))
                before[name] = preview.lit_luminance(old, view)
    print(f"{'model':24s} {'triangles':>9s} {'bytes':>8s} {'nodes':>5s}")
    for name, tris, size, nodes in rows:
        print(f"{name:24s} {tris:9d} {size:8d} {nodes:5d}")
    if figures:
        ground = preview.ground_luminance()
        print(f"\nmean relative luminance, lit as in the levels (albedo in brackets); asphalt {ground:.3f};"
              " then the same for the prefab's shapes today")
        for name, (lum, alb) in figures.items():
            old = before.get(name)
            then = f"   prefab {old:.3f} vs asphalt {old / ground:5.2f}" if old else ""
            print(f"{name:24s} {lum:.3f} ({alb:.3f})  vs asphalt {lum / ground:5.2f}{then}")
        heroes = [n for n in figures if n in models.HEROES]
        enemies = [n for n in figures if n in models.ENEMIES]
        for h in heroes:
            worst = min((figures[h][0] / figures[e][0], e) for e in enemies) if enemies else None
            if worst:
                print(f"{h:24s} vs the brightest enemy ({worst[1]}) {worst[0]:5.2f}")
            old = [(before[h] / before[e], e) for e in enemies if h in before and e in before]
            if old:
                print(f"{h:24s} prefab shapes vs the brightest enemy's ({min(old)[1]}) {min(old)[0]:5.2f}")


main()
