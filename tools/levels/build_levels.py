#!/usr/bin/env python3
"""Writes the game's level scenes from the compact descriptions in LEVELS below.

    python3 tools/levels/build_levels.py

writes content/scenes/level01.json .. level10.json and freeplay.json, the shared prefabs they
instance (content/prefabs/level/: buildings and the armed car), and the scene catalogue. Every
level shares the HUD, the panels, the hero rigs and the city pieces through the functions of
ui.py, rigs.py and city.py; a level's own description says where things stand and what wins it.
Run ./build/ironshift --check-content afterwards, and ./build/nav_bake, which bakes the walkable
mesh of every level with navigation agents into content/scenes/LEVEL.nav (a level whose bake no
longer matches its geometry builds its mesh at load, slowly, and says so in a warning).
"""

import json
import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import city as C  # noqa: E402
import rigs as R  # noqa: E402
import ui  # noqa: E402

ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
CONTENT = os.path.join(ROOT, "content")

LEVEL = R.LEVEL


def G(method, arg=None):
    return ui.bind(LEVEL, "Genral", method, arg)


# --- pieces every level shares ---------------------------------------------------------------

SOUNDS = "prefabs/level/sounds.json"
PANELS = "prefabs/ui/level_panels.json"
FAIL = "prefabs/ui/fail_panel.json"
BRIEFING = "prefabs/ui/briefing_panel.json"


def sounds_prefab():
    return {"name": "Sounds", "children": [
        {"name": "BtnAudio", "active": False, "components": [{"type": "AudioSource", "clip": "click", "playOnActivate": True}]},
        {"name": "Toggle", "active": False, "components": [{"type": "AudioSource", "clip": "transform", "playOnActivate": True}]},
    ]}


def sounds(music="music_fight"):
    """The level's sounds; its music, unless something of the level carries its own (a chase's
    music rides on the chased car, the hideout's fight music on the fighters)."""
    inst = {"prefab": SOUNDS, "name": "Sounds"}
    if music:
        inst["children"] = [R.music(music)]
    return inst


def holders(names):
    return {"name": "Holders", "children": [{"name": n} for n in sorted(set(names))]}


# The settings: a cog in the pause panel's corner opens the settings panel
# (prefabs/ui/settings_panel.json), whose layout mode hides the pause panel while controls move.
def with_settings_cog(panel):
    panel["children"].append(ui.button("Settings", "\u2699", (0.5, 0.5), (360, 110), (100, 100), font=60,
                                       on_release=[ui.bind("Settings", "SettingsPanel", "Open")]))
    return panel


SETTINGS = {"prefab": "prefabs/ui/settings_panel.json", "name": "Settings",
            "set": {"": {"components": {"SettingsPanel": {"hideInLayout": ["Panels/Pause"]}}}}}


def pause_panel(extra_line="The city waits for you."):
    return with_settings_cog(ui.panel("Pause", "Paused", extra_line,
                                      [("Menu", "Menu", [G("Mainmenu")], False), ("Restart", "Restart", [G("Restart")], False),
                                       ("Resume", "Resume", [G("Resum")], True)]))


def complete_panel(line):
    return ui.panel("Complete", "Level complete", line,
                    [("Menu", "Menu", [G("Mainmenu")], False), ("Restart", "Restart", [G("Restart")], False),
                     ("Next", "Next", [G("Next")], True)])


def texts(title=None, line=None):
    out = {}
    if title is not None:
        out["Title"] = {"components": {"Text": {"text": title}}}
    if line is not None:
        out["Line"] = {"components": {"Text": {"text": line}}}
    return out


# The panels every level has: pause (with the settings cog), complete and fail. A level sets the
# complete panel's line and adds its own panels.
def level_panels_prefab():
    return {"name": "Panels", "components": [{"type": "Canvas", "sortOrder": 10}], "children": [
        pause_panel(), complete_panel(""), {"prefab": FAIL, "name": "Fail"}]}


def level_panels(won, extra):
    inst = {"prefab": PANELS, "name": "Panels", "set": {"Complete/Line": texts(line=won)["Line"]}}
    if extra:
        inst["children"] = extra
    return inst


def fail_panel_prefab():
    return ui.panel("Fail", "Defeated", "The robots got the better of you this time.",
                    [("Menu", "Menu", [G("Mainmenu")], False), ("Restart", "Restart", [G("Restart")], True)])


def fail_panel(name, title, line):
    return {"prefab": FAIL, "name": name, "set": texts(title, line)}


def briefing_panel_prefab():
    return ui.panel("Briefing", "", "", [("OK", "OK", [ui.bind(LEVEL, "Genral", "Resum")], True)], width=1120, line_size=28)


def briefing_panel(name, title, line, target, type_, width=1120, line_size=28):
    s = texts(title, line)
    s["OK"] = {"components": {"Button": {"onRelease": [ui.bind(target, type_, "OkBtn")]}}}
    if width != 1120:
        s["Card"] = {"components": {"UIRect": {"size": [width, 360]}}}
        s["Title"]["components"]["UIRect"] = {"size": [width - 80, 70]}
        s["Line"]["components"]["UIRect"] = {"size": [width - 60, 50]}
    if line_size != 28:
        s["Line"]["components"]["Text"]["fontSize"] = line_size
    return {"prefab": BRIEFING, "name": name, "set": s}


def genral(rig, extra=None):
    f = {"type": "Genral", "HudCanvas": "Hud", "completepanel": "Panels/Complete", "pausepanel": "Panels/Pause",
         "BtnAudio": "Sounds/BtnAudio", "Toggle": "Sounds/Toggle", "Minimap": "MapView"}
    f.update(rig.genral())
    if extra:
        f.update(extra)
    return f


def scene(name, objects, fog_end=300):
    s = {"name": name}
    s.update(C.look(fog_end=fog_end))
    s["objects"] = objects
    return s


# --- level kinds -----------------------------------------------------------------------------

class Level:
    """Builds one level scene: the parts every level has, and what its kind adds."""

    music = "music_fight"  # the level's own music; None where its objects carry theirs

    def __init__(self, d):
        self.d = d
        self.objects = []
        self.panels = []
        self.holders = []
        self.level_components = []
        self.hud_extra = []
        self.genral_extra = {}
        self.city = C.City(d["xs"], d.get("zs", d["xs"]), seed=d["seed"], kinds=d.get("blocks"))

    def rig(self):
        raise NotImplementedError

    def build(self):
        d = self.d
        rig = self.rig_obj = self.rig()
        self.mission(rig)
        # Every landed hit is heard and seen: its sound, the struck model's flash, sparks, a shake.
        level = {"name": LEVEL, "components": [genral(rig, self.genral_extra)] + self.level_components +
                 [{"type": "HitFeedback"}]}
        objs = [level, C.sun()] + self.city.objects() + rig.objects() + self.objects
        objs.append(ui.minimap("Map", rig.minimap_targets()))
        objs.append(ui.map_camera())
        # No pause over a briefing, a cut-in, the transformation or the kill camera.
        cinematic = rig.cinematics() + ["MovieCam"] * any(o.get("name") == "MovieCam" for o in self.objects)
        cinematic += ["Panels/" + p["name"] for p in self.panels if "Briefing" in p["name"]]
        objs.append(ui.hud_instance(d["objective"], pause_active=d.get("pause_active", True), extra=self.hud_extra,
                                    no_pause_while=cinematic))
        objs.append({"prefab": ui.MAP_VIEW, "name": "MapView"})
        objs.append(level_panels(d["won"], self.panels))
        objs.append(holders(rig.holders() + self.holders))
        objs.append(sounds(self.music))
        objs.append(SETTINGS)
        return scene(d["title"], objs, d.get("fog_end", 300))

    # Enemies on their posts, each with a small patrol loop.
    def melee_group(self, name, posts, rig, health, heavy_posts=(), active=True, heavy_health=60):
        group = {"name": name, "children": []}
        if not active:
            group["active"] = False
        paths = {"name": name + "Paths", "children": []}
        for k, (x, z, yaw) in enumerate(list(posts) + list(heavy_posts)):
            heavy = k >= len(posts)
            pname = "P%d" % k
            paths["children"].append(C.path_object(pname, R.patrol((x, z)), parent=name + "Paths"))
            ename = ("Heavy%d" % (k - len(posts) + 1)) if heavy else ("Robot%d" % (k + 1))
            group["children"].append(R.melee(ename, (x, z), yaw, heavy_health if heavy else health, rig.targets(),
                                             rig.toggles(), name + "Paths/" + pname, heavy=heavy))
        self.objects += [paths, group]
        return group

    def traffic(self, loops):
        group = {"name": "Traffic", "children": []}
        paths = {"name": "TrafficPaths", "children": []}
        for k, loop in enumerate(loops):
            nodes = C.lane_nodes(loop, closed=True)
            pname = "Loop%d" % k
            paths["children"].append(C.path_object(pname, nodes, parent="TrafficPaths"))
            a, b = nodes[0], nodes[1]
            yaw = round(math.degrees(math.atan2(b[0] - a[0], b[1] - a[1])), 1)
            mid = ((a[0] + b[0]) / 2, (a[1] + b[1]) / 2)
            group["children"].append(R.traffic("Car%d" % k, R.TRAFFIC[k % 2], "TrafficPaths/" + pname,
                                               [round(mid[0], 2), round(mid[1], 2)], yaw, speed=6 + (k % 3)))
        self.objects += [paths, group]

    def props(self, items):
        group = {"name": "Props", "children": []}
        for k, (kind, x, z, *rest) in enumerate(items):
            yaw = rest[0] if rest else 0
            n = "%s%d" % (kind.capitalize(), k)
            if kind == "crate":
                group["children"].append(C.crate(n, x, z, yaw=yaw))
            elif kind == "container":
                group["children"].append(C.container(n, x, z, yaw=yaw))
            elif kind == "cone":
                group["children"].append(C.cone(n, x, z))
            elif kind == "tree":
                group["children"].append(C.tree(n, x, z))
        self.objects.append(group)


class Fight(Level):
    """Defeat the level's number of robots."""

    def rig(self):
        d = self.d
        if d["hero"] == "panthers":
            self.level_components.append({"type": "HeroSelect", "heroes": ["MalePanther", "MalePanther", "FemalePanther"],
                                          "panel": R.holder("NoChooser"), "pickOnCreation": True})
            self.holders.append("NoChooser")
            return R.Panthers(d["start"], d["yaw"])
        return R.CarRobot(d["start"], d["yaw"], form=d.get("form", "car"), armed=d.get("armed", False))

    def mission(self, rig):
        d = self.d
        self.melee_group("Enemies", d["enemies"], rig, d["health"], d.get("heavies", ()))
        if d.get("traffic"):
            self.traffic(d["traffic"])
        if d.get("props"):
            self.props(d["props"])
        if d.get("shooters"):
            group = {"name": "Shooters", "children": [R.shooter("Shooter%d" % (k + 1), (x, z), yaw, rig.robot)
                                                       for k, (x, z, yaw) in enumerate(d["shooters"])]}
            self.objects.append(group)
        if d.get("navs"):
            self.objects.append({"name": "Hunters", "children": [R.nav_robot("Hunter%d" % (k + 1), p)
                                                                  for k, p in enumerate(d["navs"])]})


class Chase(Level):
    """A robbers' or gangsters' car: a cut-in as its crew gets in, the briefing, then the chase.
    The robbers drive to their hideout, where the chase becomes a fight; the gangsters' arrival at
    theirs fails the level. Shooting the car's bar empty wins either. The chase's music is the
    chased car's (its prefab's), so it ends with the car; the hideout's fighters bring the fight
    music as they come out."""

    music = None

    def rig(self):
        d = self.d
        return R.CarRobot(d["start"], d["yaw"], form="car", armed=True, controls_active=False)

    def mission(self, rig):
        d = self.d
        gang = d["mission"] == "hunt"
        car_prefab = R.GANGSTER_CAR if gang else R.ROBBERS_CAR
        cx, cz, cyaw = d["car"]
        car = (cx, 0, cz)
        nodes = C.lane_nodes(d["route"]) + [tuple(p) for p in d.get("driveway", [])]
        self.route_length = C.route_length(nodes)
        self.objects.append(C.path_object("ChasePath", nodes))
        self.objects.append({"prefab": car_prefab, "name": "ChaseCar", "position": [cx, 0, cz], "euler": [0, cyaw, 0],
                             "set": {"": {"components": {
                                 "AgentTraffic": {"path": ["ChasePath"] * 3, "speed": d.get("car_speed", 9)},
                                 "ChaseCarLife": {"Completedpanel": "Panels/Complete", "VehConstroller": rig.car_controls,
                                                  "RobotController": rig.robot}}}}})
        # The crew comes along the pavement from both sides to the car's kerb-side door; the first
        # to reach it starts the cut-in. All placed in the car's own frame (right, forward).
        at = lambda right, fwd, up=0.0: R.local_to_world(car, cyaw, right, fwd, up)
        w0, w1 = at(4.4, 0), at(2.4, 0)
        self.objects.append({"name": "CrewWalk", "components": [{"type": "Tr", "path_objs": ["CrewWalk/W0", "CrewWalk/W1"]}],
                             "children": [{"name": "W0", "position": [w0[0], 0, w0[2]]},
                                          {"name": "W1", "position": [w1[0], 0, w1[2]]}]})
        for k, (right, fwd) in enumerate([(4.6, -6.5), (4.9, 7.5)]):
            p = at(right, fwd)
            self.objects.append({"prefab": R.ROBBER, "name": "Robber%d" % (k + 1), "position": [p[0], 0, p[2]],
                                 "set": {"": {"components": {"MoveOn": {"pathtofollow": "CrewWalk"}}}}})
        cam = at(5.2, 9.5, 2.8)
        self.objects.append({"name": "MovieCam", "position": list(cam), "euler": R.look_euler(cam, at(0.6, -1.0, 0.9)),
                             "components": [{"type": "Camera", "depth": 5, "fieldOfView": 50}]})
        tx, tz = w1[0], w1[2]
        self.objects.append({"name": "CutIn", "layer": "Trigger", "position": [tx, 1, tz],
                             "euler": [0, cyaw, 0],
                             "components": [{"type": "BoxCollider", "isTrigger": True, "size": [1.6, 2, 3.2]},
                                            {"type": "Robber", "Robber1": "Robber1", "Robber2": "Robber2",
                                             "smokeparticle": "ChaseCar/Smoke", "Tyreparticle": "ChaseCar/TyreSmoke",
                                             "car": "ChaseCar", "RobotController": rig.car_controls, "MovieCam": "MovieCam",
                                             "ChaseCArHelath": "ChaseCar/HealthBar", "Tyre": "ChaseCar/AxleFront",
                                             "Tyre1": "ChaseCar/AxleRear", "minimap": "MapView",
                                             "RobotCanvas": rig.car_canvas, "InstructionPanel": "Panels/Briefing",
                                             "InstructiuonText": "Panels/Briefing/Line"}]})
        self.panels.append(briefing_panel("Briefing", d["briefing_title"], "Catch them", "CutIn", "Robber"))
        gx, gz, gyaw = d["hideout"]
        if gang:
            # The gangsters' hideout: their car's arrival fails the level.
            self.objects.append({"prefab": R.GARAGE, "name": "Hideout", "position": [gx, 0, gz], "euler": [0, gyaw, 0],
                                 "set": {"Goal": {"active": False, "components": {"ChaseTOFight": {
                                     "EnemyRobot": R.holder("NoFighters"), "enemycar": R.holder("NoCar"),
                                     "InstructionPanel": R.holder("NoBriefing"), "InstructiuonText": "Panels/Escaped/Line"}}}}})
            self.holders += ["NoFighters", "NoCar", "NoBriefing"]
            r = math.radians(gyaw)
            self.objects.append({"name": "Gameover", "layer": "Trigger",
                                 "position": [round(gx + math.sin(r) * 1.0, 2), 1.5, round(gz + math.cos(r) * 1.0, 2)],
                                 "euler": [0, gyaw, 0],
                                 "components": [{"type": "BoxCollider", "isTrigger": True, "size": [9, 3, 5]},
                                                {"type": "Gameover", "Fail": "Panels/Escaped", "VehConstroller": rig.car_controls,
                                                 "RobotController": rig.robot, "Minimap": "MapView"}]})
            self.panels.append(fail_panel("Escaped", "Too late", "The Gangster Car reached the enemy hideout."))
            self.melee_group("Guards", d["enemies"], rig, d["health"], d.get("heavies", ()))
        else:
            self.objects.append({"prefab": R.GARAGE, "name": "Hideout", "position": [gx, 0, gz], "euler": [0, gyaw, 0],
                                 "set": {"Goal": {"components": {"ChaseTOFight": {
                                     "EnemyRobot": "Fighters", "enemycar": "ChaseCar",
                                     "InstructionPanel": "Panels/FightBriefing",
                                     "InstructiuonText": "Panels/FightBriefing/Line"}}}}})
            self.panels.append(briefing_panel("FightBriefing", "The hideout", "", "Hideout/Goal", "ChaseTOFight"))
            fighters = self.melee_group("Fighters", d["enemies"], rig, d["health"], d.get("heavies", ()), active=False)
            fighters["children"].append(R.music("music_fight"))
        if d.get("shooters"):
            self.objects.append({"name": "Shooters", "children": [R.shooter("Shooter%d" % (k + 1), (x, z), yaw, rig.car)
                                                                   for k, (x, z, yaw) in enumerate(d["shooters"])]})
        if d.get("traffic"):
            self.traffic(d["traffic"])
        if d.get("props"):
            self.props(d["props"])


class Timed(Level):
    """The briefing, five seconds of the cinematic camera, then the countdown: defeat the gang
    before the time is up."""

    def rig(self):
        d = self.d
        return R.Panthers(d["start"], d["yaw"], timed=True)

    def mission(self, rig):
        d = self.d
        self.level_components = []
        self.objects.append({"name": "Briefing", "components": [{
            "type": "Level1Instructions", "InstructionPanel": "Panels/Briefing", "minimap": "MapView",
            "pausebtn": "Hud/Pause", "moviecamera": "MovieCam", "RobotControl": rig.per_hero(),
            "PathPlayerCamera": rig.per_hero("/NormalCamera"), "Canvases": rig.per_hero("/PantherCanvas"),
            "gangstaer": "Gang", "Timer": "Hud/Countdown"}]})
        mx, mz = d["movie_target"]
        self.objects.append({"name": "MovieTarget", "position": [mx, 2, mz]})
        # What the briefing is shown over: the avenue from high above its south end.
        hx, _, hz = d["start"]
        eye = (hx + 14, 22, hz - 24)
        self.objects.append({"name": "Overlook", "position": list(eye), "euler": R.look_euler(eye, (mx, 0, mz)),
                             "components": [{"type": "Camera", "depth": -5}]})
        self.objects.append({"name": "MovieCam", "active": False, "position": [mx + 10, 10, mz],
                             "components": [{"type": "Camera", "depth": 5, "fieldOfView": 55},
                                            {"type": "CameraClass", "target": "MovieTarget"}],
                             "children": [R.view("MovieTarget", aim=True)]})
        self.hud_extra += [
            {"name": "ClockIcon", "components": [ui.rect((0.5, 1), (56, 56), (-96, -74), raycast=False),
                                                 {"type": "Image", "color": "#F2E9C9", "shape": "ring"}]},
            {"name": "Countdown", "active": False,
             "components": [ui.rect((0.5, 1), (160, 70), (10, -74), raycast=False),
                            {"type": "Text", "text": str(d["seconds"]), "fontSize": 48, "color": "#FFFFFF"},
                            {"type": "Timer", "timer": d["seconds"], "Text": "Hud/Countdown", "gameoverpanel": "Panels/TimeUp",
                             "Img": "Hud/ClockIcon", "RobotCanvas": R.holder("RobotControls"),
                             "pantharcanvas": "MalePanther/PantherCanvas", "femalepantharcanvas": "FemalePanther/PantherCanvas"}]},
        ]
        self.panels.append(briefing_panel("Briefing", d["briefing_title"], d["briefing"], "Briefing", "Level1Instructions",
                                          width=1000, line_size=30))
        self.panels.append(fail_panel("TimeUp", "Time is up", "The gang got away before you finished the job."))
        self.melee_group("Gang", d["enemies"], rig, d["health"], active=False)
        if d.get("props"):
            self.props(d["props"])


# --- free play -------------------------------------------------------------------------------

def freeplay():
    """An arena and a harbour for the knob walker, the submarine and the keyboard fighter, with
    hunters that chase whoever is out. A chooser puts one hero out; the pause panel leaves."""
    objs = []
    h = R.holder
    level = {"name": LEVEL, "components": [
        {"type": "Genral", "CArcontroler": h("CarControls"), "RobotControler": h("RobotControls"),
         "Caranimation": h("CarAnimation"), "Robotanimation": h("RobotAnimation"), "Robot": h("Robot"), "CAr": h("Car"),
         "HudCanvas": "Hud", "RobotParent": h("Robot"), "CarCamera": h("CarCamera"), "RobotCamera": h("RobotCamera"),
         "completepanel": h("Complete"), "pausepanel": "Panels/Pause", "BtnAudio": "Sounds/BtnAudio",
         "CarCanvas": "Zones/Harbour/Submarine/SubCanvas", "RobotCanvas": "Zones/Arena/Walker/WalkerCanvas",
         "backlights": h("BackLights"), "RobotCameRotate": h("CameraRig"),
         "pantharcanvas": "Zones/Ring/Fighter/FighterCanvas", "femalepantharcanvas": h("FemalePantherControls"),
         "cameraclas": [h("KillCamera")] * 3,
         "maincamera": ["Zones/Arena/Walker/WalkerCamera", "Zones/Harbour/Submarine/SubCamera",
                        "Zones/Ring/Fighter/FighterCamera"],
         "Toggle": "Sounds/Toggle", "Minimap": "MapView"},
        {"type": "HeroSelect", "heroes": ["Zones/Arena", "Zones/Harbour", "Zones/Ring"], "panel": "Panels/Choose",
         "pickOnCreation": False}]}
    objs += [level, C.sun()]

    # Land to the west, the harbour basin to the east.
    land = [C.prim("Slab", (-40, -0.5, 0), (160, 1, 200), C.ASPHALT)]
    # Quays: solid to the waterline and above it, so the submarine keeps to the basin.
    land += [C.prim("QuayW", (40.5, -2.6, 0), (1, 7, 120), C.CONCRETE), C.prim("QuayN", (70, -2.6, 60.5), (60, 7, 1), C.CONCRETE),
             C.prim("QuayS", (70, -2.6, -60.5), (60, 7, 1), C.CONCRETE),
             C.prim("Breakwater", (100.5, -2.6, 0), (1, 7, 122), C.CONCRETE),
             C.prim("PierN", (70, 0.4, 66), (60, 0.8, 10), C.CONCRETE), C.prim("PierS", (70, 0.4, -66), (60, 0.8, 10), C.CONCRETE),
             C.prim("Mole", (105, 0.4, 0), (8, 0.8, 122), C.CONCRETE),
             C.prim("Seabed", (70, -6.5, 0), (62, 1, 122), "#3E5A5E"),
             C.prim("Jetty", (70, 0.3, 20), (18, 0.4, 3), "#8A6A48")]
    # The arena: a walled ring of sand-coloured paving.
    walls = []
    for k, (x, z, w, d) in enumerate([(-40, 31, 62, 2), (-40, -31, 62, 2), (-71, 0, 2, 60), (-9, 0, 2, 60)]):
        walls.append(C.prim("ArenaWall%d" % k, (x, 1.5, z), (w, 3, d), "#A79F95"))
    land += walls
    objs.append({"name": "Ground", "layer": "Ground", "components": [{"type": "StaticMeshCollider"}], "children": land})
    paint = [C.prim("Water", (70, 0.0, 0), (60, 0.05, 120), C.WATER + "D0", shadows=False),
             C.prim("ArenaFloor", (-40, 0.03, 0), (60, 0.06, 60), "#C9B48A", shadows=False),
             C.prim("ArenaRing", (-40, 0.065, 0), (24, 0.02, 24), "#B39E76", "cylinder", shadows=False),
             C.prim("Grass", (-40, 0.01, 0), (160, 0.02, 200), C.GRASS, shadows=False),
             C.prim("Promenade", (25, 0.03, 0), (30, 0.06, 200), C.CONCRETE, shadows=False)]
    for k in range(8):
        paint.append(C.prim("Bollard%d" % k, (39, 0.45, -52 + k * 15), (0.5, 0.9, 0.5), C.METAL, "cylinder"))
    objs.append({"name": "Paint", "children": paint})
    props = []
    for k, (x, z) in enumerate([(15, 40), (15, -40), (30, 30), (30, -30), (-80, 50), (-80, -50), (-5, 50), (-5, -50)]):
        props.append(C.tree("Tree%d" % k, x, z))
    for k, z in enumerate(range(-45, 50, 15)):
        props.append(C.lamp("Lamp%d" % k, 36, z))
    for k, (x, z, yaw) in enumerate([(60, 66, 0), (78, 66, 0), (62, -66, 90), (84, -66, 0), (20, 60, 0)]):
        props.append(C.container("Container%d" % k, x, z, yaw, ["#7A3FB0", "#D6392E", "#2C6E8F"][k % 3]))
    for k, (x, z) in enumerate([(-60, 20), (-20, -20), (-58, -18)]):
        props.append(C.crate("Crate%d" % k, x, z))
    # Boats moored in the basin.
    for k, (x, z) in enumerate([(55, 40), (85, -35)]):
        props.append({"name": "Boat%d" % k, "position": [x, 0, z], "children": [
            C.prim("Hull", (0, 0.2, 0), (3, 1.2, 9), "#C8CDD2"), C.prim("Deck", (0, 0.85, 0), (2.6, 0.1, 8.4), "#8A6A48"),
            C.prim("Cabin", (0, 1.5, -1), (2, 1.2, 3), "#E6E1D6"), C.prim("Mast", (0, 4, 1.5), (0.15, 6, 0.15), C.METAL, "cylinder")]})
    objs.append({"name": "Props", "children": props})
    buildings = []
    rng = C.random.Random(12)
    for k in range(9):
        hgt = rng.choice(C.BUILDING_HEIGHTS[1:])
        buildings.append(C.building("Shed%d" % k, -112 + k * 18 - (40 if k > 5 else 0), 80 if k <= 5 else -80, 14, 14, hgt,
                                    rng.choice(C.BUILDING)))
    objs.append({"name": "Buildings", "children": buildings})

    # The three heroes, one zone each; a zone holds its hero, its hunters and its minimap.
    def zone(name, hero, hunters):
        map_ = ui.minimap("Map", [hero["path"]] * 4)
        return {"name": name, "active": False,
                "children": [hero["obj"]] + [R.nav_robot("Hunter%d" % (k + 1), p) for k, p in enumerate(hunters)] + [map_]}

    walker = R.Sets()
    fighter = R.Sets().layout(R.FIGHTER_LAYOUT)
    zones = {"name": "Zones", "children": [
        zone("Arena", {"path": "Zones/Arena/Walker",
                       "obj": {"prefab": R.WALKER, "name": "Walker", "position": [-40, 0, -18], "set": walker.d}},
             [(-55, 20), (-25, 22)]),
        zone("Harbour", {"path": "Zones/Harbour/Submarine",
                         "obj": {"prefab": R.SUBMARINE, "name": "Submarine", "position": [70, -0.3, -40]}},
             [(30, 20), (30, -20)]),
        zone("Ring", {"path": "Zones/Ring/Fighter",
                      "obj": {"prefab": R.FIGHTER, "name": "Fighter", "position": [-40, 0, -18], "set": fighter.d}},
             [(-55, 20), (-25, 22), (-40, 24)]),
    ]}
    objs.append(zones)
    objs.append({"name": "Overview", "position": [10, 38, -70], "euler": R.look_euler((10, 38, -70), (15, 0, 5)),
                 "components": [{"type": "Camera", "depth": -2}]})
    objs.append(ui.map_camera(40))
    objs.append(ui.hud(G("Pausee"), "Free play", health_bar=False))
    objs.append({"prefab": ui.MAP_VIEW, "name": "MapView"})
    choose = ui.panel("Choose", "Free play", "Pick a hero: the walker, the submarine or the fighter.",
                      [("Menu", "Menu", [G("Mainmenu")], False),
                       ("Walker", "Walker", [ui.bind(LEVEL, "HeroSelect", "Pick", 0)], True),
                       ("Submarine", "Submarine", [ui.bind(LEVEL, "HeroSelect", "Pick", 1)], True),
                       ("Fighter", "Fighter", [ui.bind(LEVEL, "HeroSelect", "Pick", 2)], True)], width=1140, active=True)
    pause = with_settings_cog(ui.panel("Pause", "Paused", "The harbour waits for you.",
                                       [("Menu", "Menu", [G("Mainmenu")], False), ("Heroes", "Heroes", [G("Restart")], False),
                                        ("Resume", "Resume", [G("Resum")], True)]))
    objs.append({"name": "Panels", "components": [{"type": "Canvas", "sortOrder": 10}], "children": [pause, choose]})
    objs.append(holders(["CarControls", "RobotControls", "CarAnimation", "RobotAnimation", "Robot", "Car", "CarCamera",
                         "RobotCamera", "Complete", "BackLights", "CameraRig", "FemalePantherControls", "KillCamera"]))
    objs.append(sounds())
    objs.append(SETTINGS)
    return scene("Free play", objs, fog_end=260)


# --- the game's icon ------------------------------------------------------------------------

def icon_scene():
    """The car and the robot side by side on a street, for the desktop icon (square render)."""
    city = C.City([-44, 0, 44], [-44, 0, 44], seed=5)
    car = R.Sets().obj("CarControls", active=False).obj("CarCamera", active=False)
    car.obj("Car", position=[-1.5, 0, 0.2], euler=[0, 35, 0])
    robot = R.Sets().obj("RobotCanvas", active=False).obj("RobotCamera", active=False).obj("Robot", active=True)
    eye = (0.4, 2.1, 7.2)
    objs = [C.sun()] + city.objects() + [
        {"prefab": R.CAR, "name": "CarHero", "set": car.d},
        {"prefab": R.ROBOT, "name": "RobotHero", "position": [1.4, 0, 1.4], "euler": [0, -25, 0], "set": robot.d},
        {"name": "IconCamera", "position": list(eye), "euler": R.look_euler(eye, (0, 1.25, 0.8)),
         "components": [{"type": "Camera", "depth": 10, "fieldOfView": 40}]}]
    return scene("Icon", objs, fog_end=200)


# --- the ten levels --------------------------------------------------------------------------

# Roads of the two city sizes: five roads each way (four blocks) or seven (six blocks).
SMALL = [-88, -44, 0, 44, 88]
LARGE = [-132, -88, -44, 0, 44, 88, 132]


def line(origin, yaw, first, n, step=12.0, zig=0.0):
    """Enemy posts one behind the other along the way the hero faces, `first` metres ahead of
    `origin` and `step` apart, each facing the hero.

    The heroes walk where the follow camera looks, so a line ahead of them is a fight the
    player meets by pushing the stick forward."""
    out = []
    for k in range(n):
        p = R.local_to_world(origin, yaw, zig * (1 if k % 2 else -1) if zig else 0, first + k * step)
        out.append((p[0], p[2], (yaw + 180) % 360))
    return out


def side(origin, yaw, right, fwd):
    p = R.local_to_world(origin, yaw, right, fwd)
    return (p[0], p[2], (yaw + 180) % 360)


CROSS = {(0, 0): "city"}

LEVELS = [
    # Level 1: the chosen panther's first fight, in the square north of the start.
    dict(file="level01", kind=Fight, title="Level 1: The square", hero="panthers", xs=SMALL, seed=11,
         blocks={(2, 2): "plaza", (1, 2): "park", (2, 1): "park"},
         start=(22, 0, -2), yaw=0, health=40, enemies=[(22, 16, 180)],
         objective="Defeat the robot in the square", won="The square is yours again."),
    # Level 2: drive north, turn into the robot short of the square, defeat the two on the road.
    dict(file="level02", kind=Fight, title="Level 2: Drive and transform", hero="car_robot", xs=SMALL, seed=22,
         blocks={(2, 3): "plaza", (1, 3): "park", (3, 0): "park"},
         start=(3, 0, -80), yaw=0, health=40, enemies=line((3, 0, 0), 0, 62, 2, step=16),
         traffic=[[(-88, -44), (-44, -44), (-44, -88), (-88, -88)], [(44, 0), (88, 0), (88, -44), (44, -44)]],
         objective="Drive north, turn into the robot, defeat 2 robots",
         won="Two down. The city has noticed you."),
    # Levels 3 to 5: robbers' car chases. Their car drives round the city to its hideout, where
    # the robots come out onto the hero's road and the chase becomes a fight.
    dict(file="level03", kind=Chase, mission="chase", title="Level 3: Bank job", xs=LARGE, seed=33,
         blocks={(3, 2): "yard", (4, 4): "park", (1, 1): "park", (2, 4): "plaza"},
         start=(3, 0, -122), yaw=0, car=(3, -104, 0),
         route=[(0, -104), (0, 44), (88, 44), (88, -88), (0, -88), (0, -22)], driveway=[(9, -22), (24, -22)],
         hideout=(24, -22, -90), health=40, enemies=line((3, 0, 0), 0, -50, 3),
         traffic=[[(-132, 0), (-88, 0), (-88, -44), (-132, -44)], [(88, 88), (132, 88), (132, 44), (88, 44)],
                  [(-88, 88), (-44, 88), (-44, 44), (-88, 44)]],
         props=[("crate", 30, -34), ("crate", 32, -33), ("crate", 31, -35.5), ("cone", 8, -8), ("cone", 8, -36)],
         briefing_title="Robbery!", objective="Chase the robbers' car",
         won="The robbers are out of business."),
    dict(file="level04", kind=Chase, mission="chase", title="Level 4: Night shift", xs=LARGE, seed=44,
         blocks={(2, 3): "yard", (1, 4): "park", (4, 1): "park", (4, 3): "plaza"},
         start=(-3, 0, 122), yaw=180, car=(-3, 104, 180),
         route=[(0, 104), (0, -44), (-88, -44), (-88, 88), (0, 88), (0, 22)], driveway=[(-9, 22), (-24, 22)],
         hideout=(-24, 22, 90), health=40, enemies=line((-3, 0, 0), 180, -50, 4),
         traffic=[[(44, 0), (88, 0), (88, -44), (44, -44)], [(88, 88), (132, 88), (132, 44), (88, 44)],
                  [(-132, -88), (-88, -88), (-88, -132), (-132, -132)]],
         props=[("crate", -30, 34), ("crate", -32, 33), ("cone", -8, 8), ("cone", -8, 36)],
         briefing_title="Robbery!", objective="Chase the robbers' car",
         won="The night shift is over."),
    dict(file="level05", kind=Chase, mission="chase", title="Level 5: The long way round", xs=LARGE, seed=55,
         blocks={(1, 2): "yard", (3, 3): "plaza", (4, 1): "park", (0, 4): "park"},
         start=(-122, 0, -3), yaw=90, car=(-104, -3, 90),
         route=[(-104, 0), (88, 0), (88, 88), (-132, 88), (-132, 0), (-66, 0)], driveway=[(-66, -9), (-66, -24)],
         hideout=(-66, -24, 0), health=40, enemies=line((0, 0, -3), 90, -82, 5),
         heavies=[(-76, -30, 0), (-56, -30, 0)],
         traffic=[[(44, -44), (88, -44), (88, -88), (44, -88)], [(-44, 44), (0, 44), (0, 0), (-44, 0)],
                  [(88, -88), (132, -88), (132, -132), (88, -132)], [(-88, -88), (-44, -88), (-44, -132), (-88, -132)]],
         props=[("crate", -80, -36), ("crate", -52, -36), ("cone", -60, -7), ("cone", -72, -7)],
         briefing_title="Robbery!", objective="Chase the robbers' car",
         won="The long way round was not long enough for them."),
    # Levels 6 to 8: gangster cars to shoot down before they reach the enemy hideout, its guards
    # waiting in the yard.
    dict(file="level06", kind=Chase, mission="hunt", title="Level 6: Gangland", xs=LARGE, seed=66, car_speed=10,
         blocks={(0, 3): "yard", (3, 4): "park", (2, 1): "plaza", (5, 2): "park"},
         start=(3, 0, -122), yaw=0, car=(3, -104, 0),
         route=[(0, -104), (0, 88), (88, 88), (88, -44), (-88, -44), (-88, 22)], driveway=[(-97, 22), (-112, 22)],
         hideout=(-112, 22, 90), health=40,
         enemies=[(-100, 8, 90), (-100, 36, 90), (-120, 8, 90), (-120, 36, 90), (-108, 14, 90), (-108, 30, 90)],
         traffic=[[(44, -88), (88, -88), (88, -132), (44, -132)], [(-132, -88), (-88, -88), (-88, -132), (-132, -132)]],
         briefing_title="Gangsters!", objective="Shoot the gangster car",
         won="The gang lost its wheels."),
    dict(file="level07", kind=Chase, mission="hunt", title="Level 7: Rush hour", xs=LARGE, seed=77, car_speed=10,
         blocks={(5, 2): "yard", (1, 4): "park", (3, 1): "plaza", (2, 2): "park"},
         start=(-3, 0, 122), yaw=180, car=(-3, 104, 180),
         route=[(0, 104), (0, -88), (-88, -88), (-88, 44), (88, 44), (88, -22)], driveway=[(97, -22), (112, -22)],
         hideout=(112, -22, -90), health=40,
         enemies=[(100, -8, 270), (100, -36, 270), (120, -8, 270), (120, -36, 270), (108, -14, 270), (108, -30, 270),
                  (116, -22, 270)],
         traffic=[[(-132, 132), (-88, 132), (-88, 88), (-132, 88)], [(44, 132), (88, 132), (88, 88), (44, 88)],
                  [(-44, 0), (0, 0), (0, -44), (-44, -44)]],
         briefing_title="Gangsters!", objective="Shoot the gangster car",
         won="Rush hour is over, and so is the gang's."),
    dict(file="level08", kind=Chase, mission="hunt", title="Level 8: The last run", xs=LARGE, seed=88, car_speed=11,
         blocks={(2, 0): "yard", (4, 4): "plaza", (1, 3): "park", (4, 1): "park"},
         start=(-122, 0, -3), yaw=90, car=(-104, -3, 90),
         route=[(-104, 0), (132, 0), (132, 132), (44, 132), (44, -88), (-66, -88)], driveway=[(-66, -97), (-66, -112)],
         hideout=(-66, -112, 180), health=40,
         enemies=[(-52, -100, 180), (-80, -100, 180), (-52, -120, 180), (-80, -120, 180), (-58, -96, 180), (-74, -96, 180),
                  (-60, -124, 180), (-72, -124, 180)],
         heavies=[(-66, -96, 180)],
         shooters=[(-54, -108, 180), (-78, -108, 180)],
         traffic=[[(-132, 132), (-88, 132), (-88, 88), (-132, 88)], [(88, -88), (132, -88), (132, -132), (88, -132)]],
         briefing_title="Gangsters!", objective="Shoot the gangster car",
         won="The gang's last run ended here."),
    # Level 9: timed, with the panthers: nine robots down the avenue before the clock runs out.
    dict(file="level09", kind=Timed, title="Level 9: Against the clock", hero="panthers", xs=SMALL, seed=99,
         blocks={(2, 2): "plaza", (1, 2): "park", (2, 1): "plaza", (1, 1): "park"},
         start=(0, 0, -80), yaw=0, seconds=240, health=30, movie_target=(0, -14),
         enemies=line((0, 0, 0), 0, -62, 9),
         briefing_title="Against the clock", pause_active=False,
         briefing="Defeat the nine robots of the gang before the clock runs out.",
         objective="Defeat 9 robots before the time is up", won="Nine robots, and time to spare."),
    # Level 10: the final fight down the main street of the gang's base, every kind of enemy.
    dict(file="level10", kind=Fight, title="Level 10: The base", hero="car_robot", form="robot", armed=True, xs=SMALL,
         seed=1010, blocks={(1, 1): "yard", (2, 1): "yard", (1, 2): "yard", (2, 2): "yard", (1, 3): "yard", (2, 3): "yard"},
         start=(0, 0, -36), yaw=0, health=50, enemies=line((0, 0, 0), 0, -20, 10),
         heavies=[(-16, 4, 90), (16, 40, 270)],
         shooters=[(-30, 20, 90), (30, 56, 270), (-30, 70, 90)], navs=[(14, 84)],
         props=[("container", -9, -14, 0), ("container", 9, 2, 0), ("container", -9, 26, 0), ("container", 9, 48, 0),
                ("container", -9, 62, 0), ("crate", -20, -30), ("crate", 20, -30), ("crate", -22, 40), ("crate", 22, 30)],
         objective="Defeat 10 robots in the gang's base", won="The gang is finished. The city is safe."),
]


def dumps_object(o, indent):
    """One scene object a line, its children indented below it, as the hand-written scenes are."""
    kids = o.get("children")
    head = {k: v for k, v in o.items() if k != "children"}
    line = json.dumps(head, separators=(", ", ": "))
    pad = " " * indent
    if not kids:
        return pad + line
    inner = ",\n".join(dumps_object(c, indent + 2) for c in kids)
    return pad + line[:-1] + ', "children": [\n' + inner + "\n" + pad + "]}"


def dumps(data):
    if "objects" in data:
        head = {k: v for k, v in data.items() if k != "objects"}
        line = json.dumps(head, separators=(", ", ": "))
        body = ",\n".join(dumps_object(o, 2) for o in data["objects"])
        return line[:-1] + ', "objects": [\n' + body + "\n]}\n"
    return dumps_object(data, 0) + "\n"


def write(rel, data):
    path = os.path.join(CONTENT, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    text = dumps(data)
    json.loads(text)  # what is written must read back
    with open(path, "w") as f:
        f.write(text)


def main():
    write(SOUNDS, sounds_prefab())
    write(FAIL, fail_panel_prefab())
    write(BRIEFING, briefing_panel_prefab())
    write(PANELS, level_panels_prefab())
    write(ui.HUD, ui.hud(G("Pausee"), "", no_pause_while=[]))
    write(ui.MAP_VIEW, ui.map_view())
    for path, prefab in R.rig_prefabs().items():
        write(path, prefab)
    for h in C.BUILDING_HEIGHTS:
        write(C.building_path(h), C.building_prefab(h))
    for name, fn in C.PROP_PREFABS.items():
        write(C.prop_path(name), fn())
    with open(os.path.join(CONTENT, R.CAR)) as f:
        write(R.ARMED_CAR, R.armed_car_prefab(json.load(f)))
    scenes = ["scenes/splash.json", "scenes/menu.json"]
    for d in LEVELS:
        lvl = d["kind"](d)
        write("scenes/%s.json" % d["file"], lvl.build())
        for rel, prefab in lvl.city.prefabs().items():
            write(rel, prefab)
        scenes.append("scenes/%s.json" % d["file"])
        extra = ""
        if hasattr(lvl, "route_length"):
            extra = "  chase route %.0f m" % lvl.route_length
        print("%-10s %s%s" % (d["file"], d["title"], extra))
    write("scenes/freeplay.json", freeplay())
    # The icon: ./build/ironshift --headless --content content --catalogue test/levels_catalogue.json
    #   --size 256x256 --seconds 0.5 --screenshot tools/ironshift.png
    write("test/levels/icon.json", icon_scene())
    with open(os.path.join(CONTENT, "test", "levels_catalogue.json"), "w") as f:
        json.dump({"scenes": ["test/levels/icon.json"]}, f, indent=2)
        f.write("\n")
    scenes.append("scenes/freeplay.json")
    with open(os.path.join(CONTENT, "catalogue.json"), "w") as f:
        json.dump({"scenes": scenes}, f, indent=2)
        f.write("\n")
    print("now bake the walkable meshes: ./build/nav_bake (./build/nav_bake --check tells whether they are current)")


if __name__ == "__main__":
    main()
