"""The city the levels are set in: ground, roads, blocks of buildings, parks and plazas, props.

Everything is built from unit primitives scaled by the object's transform, in the game's palette
(../../../shared art direction: warm grey buildings with dark window rows, asphalt roads with
cream marks, green parks, blue water). Only what should stop a car or a walker collides: the
ground slab, the city's edge wall, building bodies (a box collider on each building) and a few
props. Road paint, pavements and windows are drawn only, so the cars do not bump on thin boxes.
"""

import random

SKY = "#8EC5E8"
FOG = "#B9D7EA"
ASPHALT = "#2E3238"
ROAD_MARK = "#8C8672"  # muted, so the hero stays the brightest thing on the ground
GRASS = "#6FA35A"
BUILDING = ["#C9C2B8", "#A79F95", "#857E76"]
WINDOWS = "#2E3A46"
WATER = "#2C6E8F"
CONCRETE = "#77726B"
KERBSTONE = "#57534E"  # the pavements and verges, a step darker than the walls' concrete
PAVING = "#4E4B46"
ROOF = "#6E6962"
TRUNK = "#6B4A2E"
LEAVES = "#4F8A45"
METAL = "#22252A"
LAMP = "#F2E9C9"
CRATE = "#9C7A4E"
ORANGE = "#F07A1A"

BUILDING_HEIGHTS = [8, 11, 14, 18, 24, 30]


def shape(primitive, color, shadows=True):
    comp = {"type": "Shape", "primitive": primitive, "color": color}
    if not shadows:
        comp["castShadows"] = False
    return comp


def prim(name, pos, size, color, primitive="box", euler=None, shadows=True, extra=None, tag=None, layer=None):
    obj = {"name": name, "position": [round(v, 3) for v in pos], "scale": [round(v, 3) for v in size],
           "components": [shape(primitive, color, shadows)]}
    if euler:
        obj["euler"] = list(euler)
    if tag:
        obj["tag"] = tag
    if layer:
        obj["layer"] = layer
    if extra:
        obj["components"] += extra
    return obj


# The times of day a level can be set at: the sky, the fog, the light in shadow and the sun's
# (or at night the moon's) direction, colour and strength.
TIMES = {
    "day": {"sky": SKY, "fog": FOG, "ambient": "#5F6B7A", "sun": ([50, -35, 0], "#FFF4E0", 1.0)},
    "morning": {"sky": "#F2C9A0", "fog": "#EBCBAE", "ambient": "#6A6470", "sun": ([18, 70, 0], "#FFD8A8", 0.9)},
    "dusk": {"sky": "#E59B73", "fog": "#C9917C", "ambient": "#5A4E63", "sun": ([14, -70, 0], "#FFB27A", 0.85)},
    "night": {"sky": "#0F1828", "fog": "#1B2536", "ambient": "#36425E", "sun": ([58, 20, 0], "#A9BCE6", 0.45)},
}


def look(fog_start=90, fog_end=300, time="day"):
    t = TIMES[time]
    return {"sky": t["sky"], "fog": {"color": t["fog"], "start": fog_start, "end": fog_end}, "ambient": t["ambient"]}


def sun(time="day"):
    euler, color, intensity = TIMES[time]["sun"]
    return {"name": "Sun", "euler": list(euler),
            "components": [{"type": "Light", "color": color, "intensity": intensity, "shadowDistance": 80}]}


# --- buildings -------------------------------------------------------------------------------

def building_prefab(h):
    """A building of unit footprint and height h: body, window rows on its four faces, a roof.

    Instances scale it in x and z to their footprint; the windows are planes, so they stretch
    along the walls without growing thick, and the box collider fits the body."""
    parts = [prim("Body", (0, h / 2, 0), (1, h, 1), BUILDING[0])]
    rows = max(1, int((h - 2) // 3))
    for r in range(rows):
        y = 2.4 + r * 3
        parts.append(prim("WinS%d" % r, (0, y, -0.51), (0.8, 1, 1.2), WINDOWS, "plane", euler=(-90, 0, 0), shadows=False))
        parts.append(prim("WinN%d" % r, (0, y, 0.51), (0.8, 1, 1.2), WINDOWS, "plane", euler=(90, 0, 0), shadows=False))
        parts.append(prim("WinE%d" % r, (0.51, y, 0), (1.2, 1, 0.8), WINDOWS, "plane", euler=(0, 0, -90), shadows=False))
        parts.append(prim("WinW%d" % r, (-0.51, y, 0), (1.2, 1, 0.8), WINDOWS, "plane", euler=(0, 0, 90), shadows=False))
    parts.append(prim("Base", (0, 0.6, 0), (1.02, 1.2, 1.02), "#6E6962"))
    parts.append(prim("Roof", (0, h + 0.2, 0), (0.94, 0.4, 0.94), ROOF))
    parts.append(prim("Vent", (0.2, h + 0.8, 0.15), (0.18, 0.8, 0.18), CONCRETE))
    return {"name": "Building", "layer": "Ground",
            "components": [{"type": "BoxCollider", "center": [0, h / 2, 0], "size": [1, h, 1]}],
            "children": parts}


def building_path(h):
    return "prefabs/level/building_h%02d.json" % h


def building(name, x, z, w, d, h, color):
    obj = {"prefab": building_path(h), "name": name, "position": [round(x, 3), 0, round(z, 3)],
           "scale": [round(w, 3), 1, round(d, 3)]}
    if color != BUILDING[0]:
        obj["set"] = {"Body": {"components": {"Shape": {"color": color}}}}
    return obj


# --- props -----------------------------------------------------------------------------------

PROP_PREFABS = {}


def prop_prefab(name):
    def register(fn):
        PROP_PREFABS[name] = fn
        return fn
    return register


def model_prop(name, model):
    """A prop drawn from its model (content/models/, made by tools/models/), standing on the
    ground at its origin."""
    return {"name": name, "components": [{"type": "Model", "file": "models/%s.glb" % model}]}


@prop_prefab("tree")
def tree_prefab():
    return model_prop("Tree", "tree")


@prop_prefab("lamp")
def lamp_prefab():
    return model_prop("Lamp", "lamp")


@prop_prefab("bench")
def bench_prefab():
    return model_prop("Bench", "bench")


@prop_prefab("fountain")
def fountain_prefab():
    return model_prop("Fountain", "fountain")


def prop_path(name):
    return "prefabs/level/%s.json" % name


def tree(name, x, z, s=1.0):
    obj = {"prefab": prop_path("tree"), "name": name, "position": [round(x, 2), 0, round(z, 2)]}
    if abs(s - 1) > 1e-6:
        obj["scale"] = [round(s, 2)] * 3
    return obj


def lamp(name, x, z, yaw=0):
    obj = {"prefab": prop_path("lamp"), "name": name, "position": [round(x, 2), 0, round(z, 2)]}
    if yaw:
        obj["euler"] = [0, yaw, 0]
    return obj


def bench(name, x, z, yaw=0):
    obj = {"prefab": prop_path("bench"), "name": name, "position": [round(x, 2), 0, round(z, 2)]}
    if yaw:
        obj["euler"] = [0, yaw, 0]
    return obj


def fountain(name, x, z, s=1.0):
    obj = {"prefab": prop_path("fountain"), "name": name, "position": [round(x, 2), 0, round(z, 2)]}
    if abs(s - 1) > 1e-6:
        obj["scale"] = [round(s, 2)] * 3
    return obj


def crate(name, x, z, size=1.2, yaw=0, y=0.0):
    """A wooden crate a shell can blow up (tag "Cool"); solid, so cars and walkers meet it."""
    return {"name": name, "tag": "Cool", "layer": "Default", "position": [round(x, 2), round(y + size / 2, 2), round(z, 2)],
            "euler": [0, yaw, 0],
            "components": [{"type": "BoxCollider", "size": [size, size, size]}],
            "children": [prim("Box", (0, 0, 0), (size, size, size), CRATE),
                         prim("Band", (0, 0, 0), (size * 1.02, size * 0.18, size * 1.02), "#6B4A2E")]}


def container(name, x, z, yaw=0, color="#7A3FB0"):
    return {"name": name, "layer": "Ground", "position": [round(x, 2), 0, round(z, 2)], "euler": [0, yaw, 0],
            "components": [{"type": "BoxCollider", "center": [0, 1.3, 0], "size": [2.6, 2.6, 6.0]}],
            "children": [prim("Box", (0, 1.3, 0), (2.6, 2.6, 6.0), color),
                         prim("Ribs", (0, 1.3, 0), (2.7, 2.3, 5.6), "#22252A"),
                         prim("Top", (0, 2.62, 0), (2.5, 0.05, 5.9), "#5E3288")]}


def cone(name, x, z):
    return {"name": name, "position": [round(x, 2), 0, round(z, 2)], "children": [
        prim("Cone", (0, 0.35, 0), (0.4, 0.7, 0.4), ORANGE, "cylinder"),
        prim("Foot", (0, 0.03, 0), (0.55, 0.06, 0.55), METAL)]}


# --- the city --------------------------------------------------------------------------------

def road_leg_prefab(span, road):
    """The paint of one leg of road along +Z between two crossings `span` apart: centre dashes
    broken before the crossings and a zebra at each end."""
    half = (span - road) / 2
    parts = []
    z, n = -half + 4, 0
    while z + 3 <= half - 2:
        parts.append(prim("Dash%d" % n, (0, 0.012, z + 1.5), (0.3, 0.02, 3), ROAD_MARK, shadows=False))
        n += 1
        z += 8
    k = 0
    for end in (-1, 1):
        for s in range(3):
            parts.append(prim("Zebra%d" % k, (-road / 2 + 2 + s * 4, 0.012, end * (half - 1.4)), (1.6, 0.02, 2.2), ROAD_MARK,
                              shadows=False))
            k += 1
    return {"name": "RoadLeg", "children": parts}


class City:
    """A grid city: roads along x = X[i] and z = Z[j], blocks between them.

    `kinds` maps a block (i, j), i over the gaps of X and j over those of Z, to "city" (buildings,
    the default), "park", "plaza", "yard" (an open concrete lot) or "empty" (pavement only)."""

    def __init__(self, xs, zs, road=12, seed=1, kinds=None, edge=40, density=1.0):
        self.xs, self.zs, self.road = list(xs), list(zs), road
        self.kinds = dict(kinds or {})
        self.rng = random.Random(seed)
        self.edge = edge
        self.density = density

    def block_rect(self, i, j, inset=0.0):
        x0 = self.xs[i] + self.road / 2 + inset
        x1 = self.xs[i + 1] - self.road / 2 - inset
        z0 = self.zs[j] + self.road / 2 + inset
        z1 = self.zs[j + 1] - self.road / 2 - inset
        return x0, x1, z0, z1

    def block_centre(self, i, j):
        x0, x1, z0, z1 = self.block_rect(i, j)
        return (x0 + x1) / 2, (z0 + z1) / 2

    def kind(self, i, j):
        return self.kinds.get((i, j), "city")

    def objects(self):
        return [self.ground(), self.streets(), self.blocks(), self.skyline()]

    # The slab everything stands on and the wall round the city: the only static mesh.
    def ground(self):
        r = self.road
        x0, x1 = self.xs[0] - r / 2 - 6, self.xs[-1] + r / 2 + 6
        z0, z1 = self.zs[0] - r / 2 - 6, self.zs[-1] + r / 2 + 6
        cx, cz = (x0 + x1) / 2, (z0 + z1) / 2
        w, d = x1 - x0, z1 - z0
        e = self.edge
        parts = [prim("Slab", (cx, -0.5, cz), (w + 2 * e + 200, 1, d + 2 * e + 200), ASPHALT)]
        t = 0.8
        parts += [
            prim("WallS", (cx, 0.6, z0 - t / 2), (w + 2 * t, 1.2, t), CONCRETE),
            prim("WallN", (cx, 0.6, z1 + t / 2), (w + 2 * t, 1.2, t), CONCRETE),
            prim("WallW", (x0 - t / 2, 0.6, cz), (t, 1.2, d), CONCRETE),
            prim("WallE", (x1 + t / 2, 0.6, cz), (t, 1.2, d), CONCRETE),
        ]
        return {"name": "Ground", "layer": "Ground", "components": [{"type": "StaticMeshCollider"}], "children": parts}

    # Paint and pavement: drawn, never collided with. The slab itself is the road.
    def streets(self):
        r = self.road
        X0, X1 = self.xs[0] - r / 2, self.xs[-1] + r / 2
        Z0, Z1 = self.zs[0] - r / 2, self.zs[-1] + r / 2
        cx, cz = (X0 + X1) / 2, (Z0 + Z1) / 2
        w, d = X1 - X0, Z1 - Z0
        v = 6.0
        parts = [
            prim("VergeS", (cx, 0.025, Z0 - v / 2), (w + 2 * v, 0.05, v), KERBSTONE, shadows=False),
            prim("VergeN", (cx, 0.025, Z1 + v / 2), (w + 2 * v, 0.05, v), KERBSTONE, shadows=False),
            prim("VergeW", (X0 - v / 2, 0.025, cz), (v, 0.05, d), KERBSTONE, shadows=False),
            prim("VergeE", (X1 + v / 2, 0.025, cz), (v, 0.05, d), KERBSTONE, shadows=False),
        ]
        # Grass beyond the wall, in four fields round the city.
        f = self.edge + 100
        parts += [
            prim("FieldS", (cx, 0.01, Z0 - v - f / 2), (w + 2 * v + 2 * f, 0.02, f), GRASS, shadows=False),
            prim("FieldN", (cx, 0.01, Z1 + v + f / 2), (w + 2 * v + 2 * f, 0.02, f), GRASS, shadows=False),
            prim("FieldW", (X0 - v - f / 2, 0.01, cz), (f, 0.02, d + 2 * v), GRASS, shadows=False),
            prim("FieldE", (X1 + v + f / 2, 0.01, cz), (f, 0.02, d + 2 * v), GRASS, shadows=False),
        ]
        # Every leg of road between two crossings: its centre dashes and a zebra at each end.
        k = 0
        for c in self.xs:
            for a, b in zip(self.zs[:-1], self.zs[1:]):
                parts.append({"prefab": self.leg_path(b - a), "name": "Leg%d" % k, "position": [c, 0, (a + b) / 2]})
                k += 1
        for c in self.zs:
            for a, b in zip(self.xs[:-1], self.xs[1:]):
                parts.append({"prefab": self.leg_path(b - a), "name": "Leg%d" % k, "position": [(a + b) / 2, 0, c],
                              "euler": [0, 90, 0]})
                k += 1
        return {"name": "Streets", "children": parts}

    def leg_path(self, span):
        return "prefabs/level/road_leg_%d_%d.json" % (span, self.road)

    def prefabs(self):
        """The road legs this city uses, by file."""
        out = {}
        for lines in (self.xs, self.zs):
            for a, b in zip(lines[:-1], lines[1:]):
                out[self.leg_path(b - a)] = road_leg_prefab(b - a, self.road)
        return out

    def blocks(self):
        out = []
        for i in range(len(self.xs) - 1):
            for j in range(len(self.zs) - 1):
                out.append(self.block(i, j))
        return {"name": "Blocks", "children": out}

    def block(self, i, j):
        kind = self.kind(i, j)
        x0, x1, z0, z1 = self.block_rect(i, j)
        cx, cz = (x0 + x1) / 2, (z0 + z1) / 2
        w, d = x1 - x0, z1 - z0
        rng = self.rng
        name = "Block%d_%d" % (i, j)
        parts = [prim("Pavement", (cx, 0.03, cz), (w, 0.06, d), KERBSTONE, shadows=False),
                 prim("Kerb", (cx, 0.025, cz), (w + 0.4, 0.05, d + 0.4), "#C9C2B8", shadows=False)]
        # Lamps at the corners of every block.
        for k, (lx, lz) in enumerate([(x0 + 1, z0 + 1), (x1 - 1, z0 + 1), (x0 + 1, z1 - 1), (x1 - 1, z1 - 1)]):
            parts.append(lamp("Lamp%d" % k, lx, lz))
        inner = (x0 + 3, x1 - 3, z0 + 3, z1 - 3)
        ix0, ix1, iz0, iz1 = inner
        iw, idp = ix1 - ix0, iz1 - iz0
        if kind == "park":
            parts.append(prim("Lawn", (cx, 0.06, cz), (iw, 0.03, idp), GRASS, shadows=False))
            parts.append(prim("PathA", (cx, 0.08, cz), (iw, 0.02, 2.2), PAVING, shadows=False))
            parts.append(prim("PathB", (cx, 0.08, cz), (2.2, 0.02, idp), PAVING, shadows=False))
            for t in range(6):
                tx = rng.uniform(ix0 + 2, ix1 - 2)
                tz = rng.uniform(iz0 + 2, iz1 - 2)
                if abs(tx - cx) < 3 or abs(tz - cz) < 3:
                    tx += 5 if tx >= cx else -5
                parts.append(tree("Tree%d" % t, tx, tz, rng.uniform(0.9, 1.25)))
            parts.append(bench("BenchA", cx - 5, cz + 1.6, 180))
            parts.append(bench("BenchB", cx + 5, cz - 1.6, 0))
        elif kind == "plaza":
            parts.append(prim("Paving", (cx, 0.06, cz), (iw, 0.03, idp), PAVING, shadows=False))
            parts.append(prim("Ring", (cx, 0.08, cz), (8, 0.03, 8), KERBSTONE, "cylinder", shadows=False))
            parts.append(fountain("Fountain", cx, cz, 1.28))
            for k, (tx, tz) in enumerate([(ix0 + 2, iz0 + 2), (ix1 - 2, iz0 + 2), (ix0 + 2, iz1 - 2), (ix1 - 2, iz1 - 2)]):
                parts.append(tree("Tree%d" % k, tx, tz, 0.9))
        elif kind == "yard":
            parts.append(prim("Lot", (cx, 0.06, cz), (iw, 0.03, idp), "#7F7A72", shadows=False))
            for k in range(3):
                parts.append(prim("Bay%d" % k, (cx - iw / 4 + k * iw / 4, 0.08, iz0 + 3), (0.25, 0.02, 5), ROAD_MARK,
                                  shadows=False))
        elif kind == "empty":
            pass
        else:
            parts += self.buildings(inner)
        return {"name": name, "children": parts}

    def buildings(self, inner):
        rng = self.rng
        x0, x1, z0, z1 = inner
        w, d = x1 - x0, z1 - z0
        out = []
        layout = rng.choice(["one", "two_x", "two_z", "three", "four"])
        gap = 2.0
        cells = []
        if layout == "one":
            cells = [(x0, x1, z0, z1)]
        elif layout == "two_x":
            m = x0 + w * rng.uniform(0.4, 0.6)
            cells = [(x0, m - gap / 2, z0, z1), (m + gap / 2, x1, z0, z1)]
        elif layout == "two_z":
            m = z0 + d * rng.uniform(0.4, 0.6)
            cells = [(x0, x1, z0, m - gap / 2), (x0, x1, m + gap / 2, z1)]
        elif layout == "three":
            m = x0 + w * 0.5
            n = z0 + d * 0.5
            cells = [(x0, m - gap / 2, z0, z1), (m + gap / 2, x1, z0, n - gap / 2), (m + gap / 2, x1, n + gap / 2, z1)]
        else:
            m, n = x0 + w / 2, z0 + d / 2
            cells = [(x0, m - gap / 2, z0, n - gap / 2), (m + gap / 2, x1, z0, n - gap / 2),
                     (x0, m - gap / 2, n + gap / 2, z1), (m + gap / 2, x1, n + gap / 2, z1)]
        for k, (a, b, c, e) in enumerate(cells):
            h = rng.choice(BUILDING_HEIGHTS[:5] if self.density < 1 else BUILDING_HEIGHTS)
            # A little setback from the pavement so the fronts do not line up like a wall.
            s = rng.uniform(0, 1.5)
            out.append(building("Building%d" % k, (a + b) / 2, (c + e) / 2, b - a - s, e - c - s, h, rng.choice(BUILDING)))
        return out

    # Far buildings beyond the wall, so the horizon is a city and not a cliff of fog.
    def skyline(self):
        rng = self.rng
        r = self.road
        x0, x1 = self.xs[0] - r / 2 - 20, self.xs[-1] + r / 2 + 20
        z0, z1 = self.zs[0] - r / 2 - 20, self.zs[-1] + r / 2 + 20
        out = []
        n = 0
        step = 26
        for side in range(4):
            length = (x1 - x0) if side < 2 else (z1 - z0)
            t = 0
            while t < length:
                w = rng.uniform(12, 20)
                d = rng.uniform(12, 20)
                h = rng.choice(BUILDING_HEIGHTS[2:])
                if side == 0:
                    x, z = x0 + t, z0 - 10
                elif side == 1:
                    x, z = x0 + t, z1 + 10
                elif side == 2:
                    x, z = x0 - 10, z0 + t
                else:
                    x, z = x1 + 10, z0 + t
                out.append({"prefab": building_path(h), "name": "Far%d" % n, "position": [round(x, 2), 0, round(z, 2)],
                            "scale": [round(w, 2), 1, round(d, 2)],
                            "set": {"Body": {"components": {"Shape": {"color": rng.choice(BUILDING)}}}}})
                n += 1
                t += step
        return {"name": "Skyline", "children": out}


# --- routes along the roads ------------------------------------------------------------------

def _right(d):
    return (d[1], -d[0])


def _dir(a, b):
    dx, dz = b[0] - a[0], b[1] - a[1]
    n = (dx * dx + dz * dz) ** 0.5
    return (dx / n, dz / n)


def lane_nodes(points, lane=3.0, closed=False):
    """Node positions in the right-hand lane along a route of road points (axis-aligned legs).

    Each inner point becomes the corner of the lane, so a follower turns where the lanes meet."""
    out = []
    n = len(points)
    for k, p in enumerate(points):
        if closed:
            a, b = points[k - 1], points[(k + 1) % n]
            din, dout = _dir(a, p), _dir(p, b)
        else:
            din = _dir(points[k - 1], p) if k > 0 else _dir(p, points[1])
            dout = _dir(p, points[k + 1]) if k < n - 1 else din
        ri, ro = _right(din), _right(dout)
        if abs(din[0] - dout[0]) < 1e-6 and abs(din[1] - dout[1]) < 1e-6:
            off = (ri[0] * lane, ri[1] * lane)
        else:
            off = ((ri[0] + ro[0]) * lane, (ri[1] + ro[1]) * lane)
        out.append((round(p[0] + off[0], 2), round(p[1] + off[1], 2)))
    return out


def route_length(nodes, closed=False):
    total = 0.0
    pts = nodes + ([nodes[0]] if closed else [])
    for a, b in zip(pts[:-1], pts[1:]):
        total += ((b[0] - a[0]) ** 2 + (b[1] - a[1]) ** 2) ** 0.5
    return total


def path_object(name, nodes, parent="", y=0.0):
    """A PathTraffic path with its nodes as children; `parent` is the path of the object it goes in."""
    base = (parent + "/" + name) if parent else name
    children = [{"name": "N%d" % k, "position": [x, y, z]} for k, (x, z) in enumerate(nodes)]
    return {"name": name, "components": [{"type": "PathTraffic", "nodes": ["%s/N%d" % (base, k) for k in range(len(nodes))]}],
            "children": children}
