"""Writes content/prefabs/menu/stage.json: the 3D stage behind the menu's panels.

A city crossing at dusk with the hero car turning on a plaza's turntable and the robot beside
it, the panthers' podium the carousel looks at, and the small sets whose cameras paint the
pictures of the level and mode tiles (render textures "level1".."level10", "mode1".."mode4").
The menu scene instances it as `Stage`; its MenuStage glides the camera to the shot of the
panel that is shown.

Run from the repository root: python3 tools/ui/menu_stage.py
"""

import json
import math
import os
import random

ASPHALT = "#3B4048"
MARK = "#F2E9C9"
GRASS = "#6FA35A"
PAVING = "#A79F95"
SILVER = "#C8CDD2"
DARK = "#22252A"
WALLS = ["#C9C2B8", "#A79F95", "#857E76"]
WINDOW_DARK = "#2E3A46"
WINDOW_LIT = "#F6C66E"
NIGHT = "#1C2638"


def obj(name, position=None, euler=None, scale=None, components=None, children=None, active=None):
    o = {"name": name}
    if active is not None:
        o["active"] = active
    if position is not None:
        o["position"] = [round(v, 3) for v in position]
    if euler is not None:
        o["euler"] = [round(v, 2) for v in euler]
    if scale is not None:
        o["scale"] = [round(v, 3) for v in scale]
    if components:
        o["components"] = components
    if children:
        o["children"] = children
    return o


def shape(name, primitive, position, scale, color, euler=None, unlit=False, shadows=True):
    c = {"type": "Shape", "primitive": primitive, "color": color}
    if unlit:
        c["unlit"] = True
    if not shadows:
        c["castShadows"] = False
    return obj(name, position, euler, scale, [c])


def model(name, file, position, yaw=0.0, turn=None, scale=None):
    comps = [{"type": "Model", "file": "models/" + file}]
    if turn:
        comps.append({"type": "Rotation", "RotateAmount": [0, 1, 0], "forwardSpeed": turn})
    return obj(name, position, [0, yaw, 0], scale, comps)


def look(frm, at):
    """The euler angles (degrees, applied Z, X, Y) of an object at `frm` whose +Z faces `at`."""
    dx, dy, dz = at[0] - frm[0], at[1] - frm[1], at[2] - frm[2]
    yaw = math.degrees(math.atan2(dx, dz))
    pitch = -math.degrees(math.atan2(dy, math.hypot(dx, dz)))
    return [pitch, yaw, 0]


def building(name, x, z, w, d, h, rng, lit_share=0.45):
    """A block with rows of windows on its four faces, some lit for the evening."""
    kids = [shape("Body", "box", [0, h / 2, 0], [w, h, d], rng.choice(WALLS))]
    rows = min(int((h - 2) // 3), 5)
    for r in range(rows):
        y = 2.4 + 3 * r
        for face, (px, pz, ex, sx, sz) in {
            "S": (0, -d / 2 - 0.02, [-90, 0, 0], w * 0.8, 1.2),
            "N": (0, d / 2 + 0.02, [90, 0, 0], w * 0.8, 1.2),
            "E": (w / 2 + 0.02, 0, [0, 0, -90], 1.2, d * 0.8),
            "W": (-w / 2 - 0.02, 0, [0, 0, 90], 1.2, d * 0.8),
        }.items():
            lit = rng.random() < lit_share
            kids.append(shape("Win%s%d" % (face, r), "plane", [px, y, pz], [sx, 1, sz],
                              WINDOW_LIT if lit else WINDOW_DARK, ex, unlit=lit, shadows=False))
    return obj(name, [x, 0, z], children=kids)


def road(name, x, z, length, along_x, width=12):
    """A strip of asphalt with a dashed centre line, a little above the ground."""
    kids = [shape("Top", "box", [0, 0.02, 0], [length, 0.04, width] if along_x else [width, 0.04, length], "#33373E")]
    dashes = int(length // 6)
    for i in range(dashes):
        t = -length / 2 + 3 + 6 * i
        p = [t, 0.05, 0] if along_x else [0, 0.05, t]
        s = [2.6, 0.02, 0.25] if along_x else [0.25, 0.02, 2.6]
        kids.append(shape("Dash%d" % i, "box", p, s, MARK, shadows=False))
    return obj(name, [x, 0, z], children=kids)


def city(rng):
    """The crossing the start panel orbits: roads, blocks, lamps and trees round the plaza."""
    kids = [shape("Ground", "box", [0, -0.5, 0], [420, 1, 420], ASPHALT),
            road("RoadEW", 0, 18, 160, True), road("RoadNS", 18, 0, 160, False),
            shape("Plaza", "cylinder", [0, 0.05, 0], [24, 0.1, 24], PAVING),
            shape("Lawn", "cylinder", [0, 0.06, 0], [21, 0.1, 21], GRASS)]
    n = 0
    # Blocks on a ring of lots round the crossing, taller further out.
    for gx in range(-3, 4):
        for gz in range(-3, 4):
            x, z = gx * 22 - 4, gz * 22 - 4
            if abs(gx) <= 1 and abs(gz) <= 1:
                continue
            if gx == 1 or gz == 1:  # the lots the roads run through
                continue
            w, d = rng.uniform(11, 16), rng.uniform(11, 16)
            h = rng.choice([8, 11, 14, 18, 24]) + max(abs(gx), abs(gz)) * 3
            kids.append(building("Block%d" % n, x, z, w, d, h, rng))
            n += 1
    for i, (x, z) in enumerate([(-9, 11), (9, 11), (11, -9), (-11, -9), (11, 9), (-11, 9)]):
        kids.append(model("Lamp%d" % i, "lamp.glb", [x, 0, z], yaw=math.degrees(math.atan2(-x, -z))))
    # Trees on the verges, outside the ring the camera orbits on.
    for i, (x, z) in enumerate([(-40, 11), (-40, 24), (11, 26), (11, 38), (26, 25), (-26, 25), (25, -26), (-36, -12)]):
        kids.append(model("Tree%d" % i, "tree.glb", [x, 0, z]))
    kids.append(model("Bench0", "bench.glb", [-6.5, 0.1, -6.5], yaw=225))
    kids.append(model("Bench1", "bench.glb", [6.5, 0.1, -6.5], yaw=135))
    kids.append(model("TrafficCar", "car_traffic.glb", [30, 0, 15.5], yaw=-90))
    kids.append(model("TrafficVan", "van_traffic.glb", [15, 0, -30], yaw=0))
    return obj("City", children=kids)


def showpiece():
    """The car turning on the plaza's turntable, and the robot it turns into beside it."""
    return obj("Showpiece", children=[
        shape("Turntable", "cylinder", [0, 0.2, 0], [8.5, 0.3, 8.5], SILVER),
        shape("TurntableRim", "cylinder", [0, 0.12, 0], [9.2, 0.24, 9.2], DARK),
        model("Car", "car_hero.glb", [0, 0.35, 0], yaw=30, turn=14),
        shape("RobotPlinth", "cylinder", [-6.2, 0.25, 4.2], [3.2, 0.5, 3.2], DARK),
        model("Robot", "robot.glb", [-6.2, 0.5, 4.2], yaw=200),
    ])


# The carousel's podium: a lit stage on a corner of the crossing, the panther on its turntable.
PODIUM = (-24.0, 0.0, 2.0)


def podium():
    px, _, pz = PODIUM

    def stand(name, file, panel):
        return obj(name, components=[{"type": "ActiveWith", "objects": [panel]}], children=[
            model("Panther", file, [px, 0.6, pz], yaw=200, turn=30)])

    return obj("Podium", children=[
        shape("Floor", "cylinder", [px, 0.15, pz], [9, 0.3, 9], PAVING),
        shape("Turntable", "cylinder", [px, 0.4, pz], [4.4, 0.4, 4.4], SILVER),
        shape("Rim", "cylinder", [px, 0.3, pz], [4.9, 0.3, 4.9], "#D6392E"),
        stand("MaleStand", "panther_male.glb", "Canvas/SelectPlayer/Male"),
        stand("FemaleStand", "panther_female.glb", "Canvas/SelectPlayer/Female"),
    ])


# The pictures' sets stand far out, beyond the far plane and the fog of the menu's camera.
SETS_X, SETS_Z, SETS_STEP = 1500.0, 1500.0, 60.0


def picture_set(name, index, items, ground=ASPHALT, road_mark=True, night=False):
    """A small set at its own place and the camera that paints its picture."""
    x0 = SETS_X + SETS_STEP * index
    kids = [shape("Ground", "box", [x0, -0.5, SETS_Z], [40, 1, 40], ground)]
    if road_mark:
        kids.append(road("Road", x0, SETS_Z, 40, False, width=10))
    for i, (file, dx, dz, yaw) in enumerate(items):
        kids.append(model("Item%d" % i, file, [x0 + dx, 0, SETS_Z + dz], yaw=yaw))
    # Framed on the middle of what stands there, from the front and to the side, near enough
    # that the set fills the picture.
    cx = x0 + sum(dx for _, dx, _, _ in items) / len(items)
    cz = SETS_Z + sum(dz for _, _, dz, _ in items) / len(items)
    spread = max(math.hypot(x0 + dx - cx, SETS_Z + dz - cz) for _, dx, dz, _ in items) + 1.6
    reach = spread / math.tan(math.radians(21)) * 0.78
    eye = [cx + 0.36 * reach, 0.34 * reach, cz - 0.87 * reach]
    cam = obj("Camera", eye, look(eye, [cx, 0.9, cz]), components=[{
        "type": "Camera", "targetTexture": name, "fieldOfView": 42, "farPlane": 80, "fog": False,
        "background": NIGHT if night else "#F0B27A"}])
    return obj(name.capitalize(), children=kids), cam


LEVEL_SETS = [
    # 1 the square: the panther against one robot on the lawn
    ([("panther_male.glb", -1.5, 0, 40), ("enemy_melee.glb", 1.8, 2, 220), ("tree.glb", -5, 6, 0), ("fountain.glb", 4, 8, 0)], GRASS, False, False),
    # 2 drive and transform: the car short of two robots
    ([("car_hero.glb", 0, -4, 0), ("enemy_melee.glb", -1.8, 5, 180), ("enemy_melee.glb", 2, 6, 200)], ASPHALT, True, False),
    # 3 bank job: the robbers' car and the hero on its tail
    ([("car_robbers.glb", 0, 4, 0), ("car_hero.glb", 0, -4, 0)], ASPHALT, True, False),
    # 4 night shift
    ([("car_robbers.glb", 1, 3, 10), ("car_hero.glb", -1, -5, 5), ("lamp.glb", 5, 0, -90)], ASPHALT, True, True),
    # 5 the long way round: the hideout's heavies
    ([("car_robbers.glb", 0, 6, 0), ("enemy_heavy.glb", -2.2, 1, 200), ("enemy_heavy.glb", 2.2, 0, 160)], ASPHALT, True, False),
    # 6 gangland
    ([("car_gangster.glb", 0, 4, 0), ("car_hero.glb", 0, -4, 0)], ASPHALT, True, False),
    # 7 rush hour: the gangster car in traffic
    ([("car_gangster.glb", 0, 3, 0), ("car_traffic.glb", -3.5, 7, 0), ("van_traffic.glb", 3.5, -2, 180), ("car_hero.glb", 0, -7, 0)], ASPHALT, True, False),
    # 8 the last run: the shooters at the hideout
    ([("car_gangster.glb", 0, 6, 0), ("enemy_shooter.glb", -2.5, 1, 200), ("enemy_heavy.glb", 2.2, 0, 160), ("enemy_shooter.glb", 0, 3, 180)], ASPHALT, True, True),
    # 9 against the clock: the panther and robots down the avenue
    ([("panther_female.glb", 0, -3, 20), ("enemy_melee.glb", -2, 3, 190), ("enemy_melee.glb", 2, 5, 170), ("enemy_melee.glb", 0, 8, 180)], ASPHALT, True, False),
    # 10 the base: the robot against the heavies and the shooters
    ([("robot.glb", 0, -3, 10), ("enemy_heavy.glb", -2.5, 4, 190), ("enemy_shooter.glb", 2.5, 5, 170), ("enemy_heavy.glb", 0.5, 8, 180)], "#2C3038", False, True),
]

MODE_SETS = [
    # Streets: the first levels, fights in the square and on the road
    ([("robot.glb", -1.5, 0, 30), ("enemy_melee.glb", 2, 2, 210), ("tree.glb", -5, 6, 0)], GRASS, False, False),
    # Robbers
    ([("car_robbers.glb", 0, 3, 0), ("car_hero.glb", 0, -5, 0)], ASPHALT, True, False),
    # Gangsters
    ([("car_gangster.glb", 0, 3, 0), ("car_hero.glb", 0, -5, 0)], ASPHALT, True, True),
    # The last levels and free play
    ([("panther_male.glb", -1.5, 0, 30), ("enemy_heavy.glb", 2.2, 2, 210)], "#2C3038", False, True),
]


# The panels that show the level pictures: the level select, and the mode menu's level tiles.
LEVEL_PANELS = ["Canvas/LevelSelect"] + ["Canvas/Modes/" + m for m in ("FirstMode", "SecondMode", "ThirdMode", "FourthMode")]


def pictures():
    sets, level_cams, mode_cams = [], [], []
    for i, (items, ground, mark, night) in enumerate(LEVEL_SETS):
        s, cam = picture_set("level%d" % (i + 1), i, items, ground, mark, night)
        cam["name"] = "Level%d" % (i + 1)
        sets.append(s)
        level_cams.append(cam)
    for i, (items, ground, mark, night) in enumerate(MODE_SETS):
        s, cam = picture_set("mode%d" % (i + 1), len(LEVEL_SETS) + i, items, ground, mark, night)
        cam["name"] = "Mode%d" % (i + 1)
        sets.append(s)
        mode_cams.append(cam)
    # The cameras run only while their tiles are on screen.
    return [obj("Sets", children=sets),
            obj("LevelPictures", components=[{"type": "ActiveWith", "objects": LEVEL_PANELS}], children=level_cams),
            obj("ModePictures", components=[{"type": "ActiveWith", "objects": ["Canvas/Modes/ModeSelect"]}], children=mode_cams)]


def shots():
    """Where the camera stands for each panel: the orbit round the car, the podium, the views
    over the city behind the level select and the modes."""
    orbit_eye = [0, 3.6, -12.5]
    podium_eye = [PODIUM[0] + 0.8, 2.3, PODIUM[2] + 6.2]
    above_eye = [-30, 34, -60]
    modes_eye = [-14, 22, 30]
    return obj("Shots", children=[
        obj("Orbit", components=[{"type": "Rotation", "RotateAmount": [0, 1, 0], "forwardSpeed": -5}], children=[
            obj("Start", orbit_eye, look(orbit_eye, [-1.5, 0.6, 1.5]))]),
        obj("Carousel", podium_eye, look(podium_eye, [PODIUM[0] + 0.4, 1.45, PODIUM[2]])),
        obj("Levels", above_eye, look(above_eye, [0, 0, 0])),
        obj("Modes", modes_eye, look(modes_eye, [0, 4, 0])),
    ])


def stage():
    rng = random.Random(20)
    panels = [("Canvas/StartPanel", "Orbit/Start"), ("Canvas/SelectPlayer", "Carousel"), ("Canvas/LevelSelect", "Levels")]
    panels += [("Canvas/Modes/" + m, "Modes") for m in ("ModeSelect", "FirstMode", "SecondMode", "ThirdMode", "FourthMode")]
    return obj("Stage", components=[{
        "type": "MenuStage", "camera": "./Camera", "shots": ["./Shots/" + s for _, s in panels],
        "panels": [p for p, _ in panels], "glide": 3.5}], children=[
        obj("Sun", euler=[22, -58, 0], components=[{"type": "Light", "color": "#FFC890", "intensity": 1.15, "shadowStrength": 0.7, "shadowDistance": 60}]),
        obj("Camera", [0, 5.2, -17], components=[{"type": "Camera", "fieldOfView": 50, "farPlane": 400}]),
        shots(), city(rng), showpiece(), podium(), *pictures()])


def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
    out = os.path.join(root, "content", "prefabs", "menu", "stage.json")
    os.makedirs(os.path.dirname(out), exist_ok=True)
    with open(out, "w") as f:
        json.dump(stage(), f, separators=(",", ":"))
        f.write("\n")
    print("wrote", os.path.relpath(out, root))


if __name__ == "__main__":
    main()
