"""The city the levels are set in: ground, roads, buildings and props, as scene objects.

Everything is built from unit primitives scaled by the object's transform, in the game's palette.
"""

import random

SKY = "#8EC5E8"
FOG = "#B9D7EA"
ASPHALT = "#3B4048"
ROAD_MARK = "#F2E9C9"
GRASS = "#6FA35A"
BUILDING = ["#C9C2B8", "#A79F95", "#857E76"]
WINDOWS = "#2E3A46"
WATER = "#2C6E8F"
CONCRETE = "#9A958E"


def shape(primitive, color, shadows=True):
    comp = {"type": "Shape", "primitive": primitive, "color": color}
    if not shadows:
        comp["castShadows"] = False
    return comp


def prim(name, pos, size, color, primitive="box", euler=None, shadows=True, extra=None):
    obj = {"name": name, "position": list(pos), "scale": list(size), "components": [shape(primitive, color, shadows)]}
    if euler:
        obj["euler"] = list(euler)
    if extra:
        obj["components"] += extra
    return obj


def look():
    return {
        "sky": SKY,
        "fog": {"color": FOG, "start": 90, "end": 320},
        "ambient": "#5F6B7A",
    }


def sun():
    return {"name": "Sun", "euler": [50, -35, 0], "components": [{"type": "Light", "color": "#FFF4E0", "intensity": 1.0}]}


def building(name, x, z, w, d, h, rng):
    color = rng.choice(BUILDING)
    parts = [prim("Body", (x, h / 2, z), (w, h, d), color)]
    rows = max(1, int((h - 2) // 3))
    for r in range(rows):
        y = 2.2 + r * 3
        parts.append(prim("WindowsS%d" % r, (x, y, z - d / 2 - 0.03), (w * 0.8, 1.1, 0.06), WINDOWS, shadows=False))
        parts.append(prim("WindowsN%d" % r, (x, y, z + d / 2 + 0.03), (w * 0.8, 1.1, 0.06), WINDOWS, shadows=False))
        parts.append(prim("WindowsW%d" % r, (x - w / 2 - 0.03, y, z), (0.06, 1.1, d * 0.8), WINDOWS, shadows=False))
        parts.append(prim("WindowsE%d" % r, (x + w / 2 + 0.03, y, z), (0.06, 1.1, d * 0.8), WINDOWS, shadows=False))
    parts.append(prim("Roof", (x, h + 0.25, z), (w * 0.92, 0.5, d * 0.92), "#6E6962"))
    return {"name": name, "children": parts}


def tree(name, x, z):
    return {"name": name, "children": [
        prim("Trunk", (x, 1.0, z), (0.4, 2.0, 0.4), "#6B4A2E", "cylinder"),
        prim("Crown", (x, 2.8, z), (2.2, 2.2, 2.2), "#4F8A45", "sphere"),
    ]}


def lamp(name, x, z):
    return {"name": name, "children": [
        prim("Pole", (x, 2.5, z), (0.15, 5, 0.15), "#22252A", "cylinder"),
        prim("Head", (x, 5.1, z), (0.6, 0.25, 0.6), "#F2E9C9", shadows=False),
    ]}


def city(seed=1, half=120, block=40, road=12, density=1.0):
    """A grid city: roads every `block` units along X and Z, buildings and parks between them.

    Returns the City object (with its static collider) and the list of road centre lines."""
    rng = random.Random(seed)
    ground = [prim("Ground", (0, -0.5, 0), (half * 2 + 80, 1, half * 2 + 80), GRASS)]
    roads = []
    lines = list(range(-half, half + 1, block))
    for i, c in enumerate(lines):
        ground.append(prim("RoadX%d" % i, (0, 0.02, c), (half * 2 + road, 0.04, road), ASPHALT, shadows=False))
        ground.append(prim("RoadZ%d" % i, (c, 0.03, 0), (road, 0.04, half * 2 + road), ASPHALT, shadows=False))
        for k in range(-half, half, 8):
            ground.append(prim("MarkX%d_%d" % (i, k + half), (k + 4, 0.07, c), (3, 0.02, 0.3), ROAD_MARK, shadows=False))
        roads.append(c)
    blocks = []
    n = 0
    for bx in range(len(lines) - 1):
        for bz in range(len(lines) - 1):
            x0, z0 = lines[bx] + road / 2 + 2, lines[bz] + road / 2 + 2
            size = block - road - 4
            cx, cz = x0 + size / 2, z0 + size / 2
            if rng.random() < 0.22 * (2 - density):
                # A park: grass, trees, a lamp.
                blocks.append({"name": "Park%d" % n, "children": [
                    tree("Tree%d" % t, cx + rng.uniform(-size / 3, size / 3), cz + rng.uniform(-size / 3, size / 3))
                    for t in range(4)] + [lamp("Lamp", cx, cz)]})
            else:
                parts = []
                for q in range(2 if rng.random() < 0.5 else 1):
                    w = size / (2 if q or rng.random() < 0.5 else 1) - 1
                    h = rng.choice([8, 11, 14, 18, 24])
                    ox = (q - 0.5) * (size / 2) if w < size - 2 else 0
                    parts.append(building("Building%d" % q, cx + ox, cz, max(w, 6), size - 2, h, rng))
                blocks.append({"name": "Block%d" % n, "children": parts})
            n += 1
    return {"name": "City", "layer": "Ground",
            "components": [{"type": "StaticMeshCollider"}],
            "children": ground + blocks}, roads
