#!/usr/bin/env python3
"""Writes the game's level scenes from the level files of content/levels/.

    python3 tools/levels/build_levels.py            writes them
    python3 tools/levels/build_levels.py --check    writes nothing; lists what is stale, exits 1

reads content/levels/level01.json .. level10.json (and any further levelNN.json, in name order)
and freeplay.json, and writes content/scenes/level01.json .. and freeplay.json, the shared prefabs
they instance (the panels, the HUD, the sounds and the hero rigs under content/prefabs/ui, level
and rigs; the buildings, road legs and props of the city kit), and the scene catalogue. A level
file says what is the level's own (level_files.py reads it; docs/content.md lists its keys); the
rest comes from the functions of ui.py, rigs.py and city.py. Run ./build/ironshift
--check-content afterwards, and ./build/nav_bake, which bakes the walkable mesh of every level
with navigation agents into content/scenes/LEVEL.nav (a level whose bake no longer matches its
geometry builds its mesh at load, slowly, and says so in a warning).
"""

import json
import math
import os
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import city as C  # noqa: E402
import level_files as LF  # noqa: E402
import rigs as R  # noqa: E402
import tips as T  # noqa: E402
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


# The controls: a button in the pause panel's other corner opens the card of the hero's controls.
def with_controls(panel):
    panel["children"].append(ui.button("Controls", "Controls", (0.5, 0.5), (-300, 110), (200, 100), font=30,
                                       on_press=[ui.click()], on_release=[ui.bind("Panels", "ControlsCard", "Open")]))
    return panel


def pause_panel(extra_line="The city waits for you."):
    return with_controls(with_settings_cog(ui.panel("Pause", "Paused", extra_line,
                                      [("Menu", "Menu", [G("Mainmenu")], False), ("Restart", "Restart", [G("Restart")], False),
                                       ("Resume", "Resume", [G("Resum")], True)])))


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


def level_panels(won, extra, components=()):
    inst = {"prefab": PANELS, "name": "Panels", "set": {"Complete/Line": texts(line=won)["Line"]}}
    if extra:
        inst["children"] = extra
    if components:
        inst["components"] = list(components)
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


def scene(name, objects, fog_end=300, time="day"):
    s = {"name": name}
    s.update(C.look(fog_end=fog_end, time=time))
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
        self.enemy_paths = []
        self.city = C.City(d["xs"], d.get("zs", d["xs"]), seed=d["seed"], kinds=d.get("blocks"))

    def rig(self):
        raise NotImplementedError

    def build(self):
        d = self.d
        rig = self.rig_obj = self.rig()
        self.mission(rig)
        tips = T.tips(d, rig, self.enemy_paths)
        if tips:
            self.hud_extra.append(tips)
        controls, controls_card = T.controls_panel(rig)
        self.panels.append(controls)
        # Every landed hit is heard and seen: its sound, the struck model's flash, sparks, a shake.
        level = {"name": LEVEL, "components": [genral(rig, self.genral_extra)] + self.level_components +
                 [{"type": "HitFeedback"}]}
        objs = [level, C.sun(d.get("time", "day"))] + self.city.objects() + rig.objects() + self.objects
        objs.append(ui.minimap("Map", rig.minimap_targets()))
        objs.append(ui.map_camera())
        # No pause over a briefing, a cut-in, the transformation or the kill camera.
        cinematic = rig.cinematics() + ["MovieCam"] * any(o.get("name") == "MovieCam" for o in self.objects)
        cinematic += ["Panels/" + p["name"] for p in self.panels if "Briefing" in p["name"]]
        objs.append(ui.hud_instance(d["objective"], pause_active=d.get("pause_active", True), extra=self.hud_extra,
                                    no_pause_while=cinematic, views=rig.views()))
        objs.append({"prefab": ui.MAP_VIEW, "name": "MapView"})
        objs.append(level_panels(d["won"], self.panels, [controls_card]))
        objs.append(holders(rig.holders() + self.holders))
        objs.append(sounds(self.music))
        objs.append(SETTINGS)
        return scene(d["title"], objs, d.get("fog_end", 300), d.get("time", "day"))

    # Enemies on their posts, each with a small patrol loop.
    def melee_group(self, name, posts, rig, health, heavy_posts=(), active=True, heavy_health=60):
        group = {"name": name, "children": []}
        if not active:
            group["active"] = False
        paths = {"name": name + "Paths", "children": []}
        hunting = self.d.get("hunting", False)
        if hunting:
            # Every robot runs for the hero: its path is one node that rides on the hero, and its
            # range volume holds the hero's start, so it is awake from the first frame.
            rig.seek = True
            for hero in sorted(set(rig.targets())):
                paths["children"].append({"name": "On" + hero, "components": [
                    {"type": "PathTraffic", "nodes": [hero + "/" + R.SEEK]}]})
        sx, _, sz = self.d["start"]
        for k, post in enumerate(list(posts) + list(heavy_posts)):
            x, z, yaw = post[:3]
            heavy = k >= len(posts)
            ename = ("Heavy%d" % (k - len(posts) + 1)) if heavy else ("Robot%d" % (k + 1))
            # A fourth number is the robot's running speed; 0 keeps it at its post.
            speed = post[3] if len(post) > 3 else 5
            if hunting and speed > 0:
                route = [name + "Paths/On" + t for t in rig.targets()]
                wake = self.d.get("wake_range") or max(12, round(math.hypot(x - sx, z - sz) + 8, 1))
                hunt = {"speed": speed, "range": wake}
            else:
                pname = "P%d" % k
                paths["children"].append(C.path_object(pname, R.patrol((x, z)), parent=name + "Paths"))
                route, hunt = [name + "Paths/" + pname] * 3, None
            self.enemy_paths.append(name + "/" + ename)
            group["children"].append(R.melee(ename, (x, z), yaw, heavy_health if heavy else health, rig.targets(),
                                             rig.toggles(), route, heavy=heavy, hunt=hunt))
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
        self.hud_extra.append(enemy_pointer(rig))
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


CHASE_PROMPT = "Hold GO, steer with < and >, tap FIRE when they are ahead: a shell flies 60 m"


def target_pointer(target, rig, hidden_while=()):
    """The HUD's pointer at the chased car: over it when it is in view, at the screen's edge
    toward it when not, with the distance from the hero's form in play."""
    marker = {"name": "Marker", "components": [{"type": "UIRect", "screenSpace": True, "size": [150, 96], "raycast": False}],
              "children": [ui.text("Arrow", "\u25BC", 44, "#E8C330", box=(150, 50), offset=(0, 22)),
                           ui.text("Label", "", 30, "#FFFFFF", box=(150, 40), offset=(0, -26))]}
    if hidden_while:
        marker["components"].append({"type": "HiddenWhile", "objects": list(hidden_while)})
    return {"name": "TargetPointer", "components": [{
        "type": "HudPointer", "targets": [target], "from": [rig.car, rig.robot],
        "views": ["CarHero/CarCamera", "RobotHero/RobotCamera"], "marker": "Hud/TargetPointer/Marker",
        "arrow": "Hud/TargetPointer/Marker/Arrow", "label": "Hud/TargetPointer/Marker/Label",
        "mayCover": ["Hud/EnemyBars"]}],
        "children": [marker]}


def enemy_pointer(rig):
    """The arrow to the nearest robot, at the screen's edge while none is in view."""
    marker = {"name": "Marker", "components": [{"type": "UIRect", "screenSpace": True, "size": [150, 96], "raycast": False}],
              "children": [ui.text("Arrow", "\u25BC", 44, ui.ENEMY_RED, box=(150, 50), offset=(0, 22)),
                           ui.text("Label", "", 30, "#FFFFFF", box=(150, 40), offset=(0, -26))]}
    return {"name": "EnemyPointer", "components": [{
        "type": "HudPointer", "targetLayer": "Enemy", "range": 150, "offScreenOnly": True, "from": rig.forms(),
        "views": rig.views(), "marker": "Hud/EnemyPointer/Marker", "arrow": "Hud/EnemyPointer/Marker/Arrow",
        "label": "Hud/EnemyPointer/Marker/Label", "mayCover": ["Hud/EnemyBars"]}], "children": [marker]}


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
        # The briefing's own line is the mission's; the card's prompt teaches the car's controls.
        brief = briefing_panel("Briefing", d["briefing_title"], "Catch them", "CutIn", "Robber")
        brief["set"]["Card"] = {"components": {"UIRect": {"size": [1120, 420]}}}
        brief["set"]["OK"]["components"]["UIRect"] = {"offset": [0, -125]}
        brief["children"] = [ui.text("Prompt", CHASE_PROMPT, 28, "#E8C330", box=(1060, 44), offset=(0, -40))]
        self.panels.append(brief)
        self.hud_extra.append(target_pointer("ChaseCar", rig, hidden_while=["MovieCam", "Panels/Briefing"]))
        for k, (x, z, yaw) in enumerate(d.get("gunmen", ())):
            self.objects.append(R.gunman("Gunman%d" % (k + 1), (x, z), yaw, rig.car))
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
            {"name": "ClockIcon", "components": [ui.rect((0.5, 1), (56, 56), (-96, -68), raycast=False),
                                                 {"type": "Image", "color": "#F2E9C9", "shape": "ring"}]},
            {"name": "Countdown", "active": False,
             "components": [ui.rect((0.5, 1), (160, 70), (10, -68), raycast=False),
                            {"type": "Text", "text": str(d["seconds"]), "fontSize": 48, "color": "#FFFFFF"},
                            {"type": "Timer", "timer": d["seconds"], "Text": "Hud/Countdown", "gameoverpanel": "Panels/TimeUp",
                             "Img": "Hud/ClockIcon", "RobotCanvas": R.holder("RobotControls"),
                             "pantharcanvas": "MalePanther/PantherCanvas", "femalepantharcanvas": "FemalePanther/PantherCanvas"}]},
        ]
        self.panels.append(briefing_panel("Briefing", d["briefing_title"], d["briefing"], "Briefing", "Level1Instructions",
                                          width=1000, line_size=30))
        self.panels.append(fail_panel("TimeUp", "Time is up", "The gang got away before you finished the job."))
        self.hud_extra.append(enemy_pointer(rig))
        self.melee_group("Gang", d["enemies"], rig, d["health"], active=False)
        if d.get("props"):
            self.props(d["props"])


# --- free play -------------------------------------------------------------------------------

def freeplay(d):
    """Free play from its file (content/levels/freeplay.json): an arena and a harbour for the knob
    walker, the submarine and the keyboard fighter, with hunters that chase whoever is out. A
    chooser puts one hero out; the pause panel leaves."""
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

    # Land to the west, the harbour basin to the east; the quays are solid to the waterline and
    # above it, so the submarine keeps to the basin.
    def prims(items):
        return [C.prim(p["name"], p["at"], p["size"], p["color"], p.get("shape", "box"), shadows=p.get("shadows", True))
                for p in items]

    objs.append({"name": "Ground", "layer": "Ground", "components": [{"type": "StaticMeshCollider"}],
                 "children": prims(d["ground"])})
    objs.append({"name": "Paint", "children": prims(d["paint"])})
    props = [C.tree("Tree%d" % k, x, z) for k, (x, z) in enumerate(d["trees"])]
    props += [C.lamp("Lamp%d" % k, x, z) for k, (x, z) in enumerate(d["lamps"])]
    props += [C.container("Container%d" % k, x, z, yaw, color) for k, (x, z, yaw, color) in enumerate(d["containers"])]
    props += [C.crate("Crate%d" % k, x, z) for k, (x, z) in enumerate(d["crates"])]
    # Boats moored in the basin.
    for k, (x, z) in enumerate(d["boats"]):
        props.append({"name": "Boat%d" % k, "position": [x, 0, z], "children": [
            C.prim("Hull", (0, 0.2, 0), (3, 1.2, 9), "#C8CDD2"), C.prim("Deck", (0, 0.85, 0), (2.6, 0.1, 8.4), "#8A6A48"),
            C.prim("Cabin", (0, 1.5, -1), (2, 1.2, 3), "#E6E1D6"), C.prim("Mast", (0, 4, 1.5), (0.15, 6, 0.15), C.METAL, "cylinder")]})
    objs.append({"name": "Props", "children": props})
    sheds = d["sheds"]
    rng = C.random.Random(sheds["seed"])
    buildings = []
    for k, (x, z) in enumerate(sheds["at"]):
        hgt = rng.choice(C.BUILDING_HEIGHTS[1:])
        buildings.append(C.building("Shed%d" % k, x, z, sheds["size"], sheds["size"], hgt, rng.choice(C.BUILDING)))
    objs.append({"name": "Buildings", "children": buildings})

    # The three heroes, one zone each; a zone holds its hero, its hunters and its minimap.
    # Each hero's score: the metres the submarine sails, the seconds the walker keeps out of the
    # hunters' reach, the fighter's attacks that land.
    scores = {"Arena": ("clear", "Clear", 400), "Harbour": ("distance", "Sailed", 260), "Ring": ("hits", "Hits", 260)}

    def zone(name, hero, hunters):
        map_ = ui.minimap("Map", [hero["path"]] * 4)
        counts, label, width = scores[name]
        score = ui.play_score(counts, label, hero["path"],
                              ["Zones/%s/Hunter%d" % (name, k + 1) for k in range(len(hunters))], width)
        return {"name": name, "active": False,
                "children": [hero["obj"]] + [R.nav_robot("Hunter%d" % (k + 1), p) for k, p in enumerate(hunters)] +
                            [map_, score]}

    walker = R.Sets()
    fighter = R.Sets().layout(R.FIGHTER_LAYOUT)
    zones = {"name": "Zones", "children": [
        zone("Arena", {"path": "Zones/Arena/Walker",
                       "obj": {"prefab": R.WALKER, "name": "Walker", "position": d["walker"]["start"], "set": walker.d}},
             d["walker"]["hunters"]),
        zone("Harbour", {"path": "Zones/Harbour/Submarine",
                         "obj": {"prefab": R.SUBMARINE, "name": "Submarine", "position": d["submarine"]["start"]}},
             d["submarine"]["hunters"]),
        zone("Ring", {"path": "Zones/Ring/Fighter",
                      "obj": {"prefab": R.FIGHTER, "name": "Fighter", "position": d["fighter"]["start"], "set": fighter.d}},
             d["fighter"]["hunters"]),
    ]}
    objs.append(zones)
    eye, look = d["overview"]["eye"], d["overview"]["look_at"]
    objs.append({"name": "Overview", "position": eye, "euler": R.look_euler(eye, look),
                 "components": [{"type": "Camera", "depth": -2}]})
    objs.append(ui.map_camera(40))
    objs.append(ui.hud(G("Pausee"), d["title"], health_bar=False))
    objs.append({"prefab": ui.MAP_VIEW, "name": "MapView"})
    choose = ui.panel("Choose", d["title"], d["choose_line"],
                      [("Menu", "Menu", [G("Mainmenu")], False),
                       ("Walker", "Walker", [ui.bind(LEVEL, "HeroSelect", "Pick", 0)], True),
                       ("Submarine", "Submarine", [ui.bind(LEVEL, "HeroSelect", "Pick", 1)], True),
                       ("Fighter", "Fighter", [ui.bind(LEVEL, "HeroSelect", "Pick", 2)], True)], width=1140, active=True)
    pause = with_settings_cog(ui.panel("Pause", "Paused", d["pause_line"],
                                       [("Menu", "Menu", [G("Mainmenu")], False), ("Heroes", "Heroes", [G("Restart")], False),
                                        ("Resume", "Resume", [G("Resum")], True)]))
    objs.append({"name": "Panels", "components": [{"type": "Canvas", "sortOrder": 10}], "children": [pause, choose]})
    objs.append(holders(["CarControls", "RobotControls", "CarAnimation", "RobotAnimation", "Robot", "Car", "CarCamera",
                         "RobotCamera", "Complete", "BackLights", "CameraRig", "FemalePantherControls", "KillCamera"]))
    objs.append(sounds())
    objs.append(SETTINGS)
    return scene(d["title"], objs, fog_end=d["fog_end"])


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


# --- writing the files ----------------------------------------------------------------------

KINDS = {"fight": Fight, "chase": Chase, "timed": Timed}
LEVEL_FILES = os.path.join(CONTENT, "levels")


def load_levels():
    return [LF.load(p) for p in LF.level_paths(LEVEL_FILES)]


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


class Writer:
    """Writes the generated files below one content folder and keeps their paths."""

    def __init__(self, root):
        self.root = root
        self.written = []

    def text(self, rel, text):
        path = os.path.join(self.root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write(text)
        self.written.append(rel)

    def __call__(self, rel, data):
        text = dumps(data)
        json.loads(text)  # what is written must read back
        self.text(rel, text)

    def catalogue(self, rel, scenes):
        self.text(rel, json.dumps({"scenes": scenes}, indent=2) + "\n")


def generate(root, quiet=False):
    """Writes every generated file below `root` from the level files and the kit; the paths."""
    write = Writer(root)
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
    with open(os.path.join(CONTENT, R.SHOOTER)) as f:
        write(R.GUNMAN, R.gunman_prefab(json.load(f)))
    scenes = ["scenes/splash.json", "scenes/menu.json"]
    for d in load_levels():
        lvl = KINDS[d["kind"]](d)
        write("scenes/%s.json" % d["file"], lvl.build())
        for rel, prefab in lvl.city.prefabs().items():
            write(rel, prefab)
        scenes.append("scenes/%s.json" % d["file"])
        extra = ""
        if hasattr(lvl, "route_length"):
            extra = "  chase route %.0f m" % lvl.route_length
        if not quiet:
            print("%-10s %s%s" % (d["file"], d["title"], extra))
    write("scenes/freeplay.json", freeplay(LF.load_freeplay(os.path.join(LEVEL_FILES, "freeplay.json"))))
    # The icon: ./build/ironshift --headless --content content --catalogue test/levels_catalogue.json
    #   --size 256x256 --seconds 0.5 --screenshot tools/ironshift.png
    write("test/levels/icon.json", icon_scene())
    write.catalogue("test/levels_catalogue.json", ["test/levels/icon.json"])
    scenes.append("scenes/freeplay.json")
    write.catalogue("catalogue.json", scenes)
    return write.written


def stale(root=CONTENT):
    """The generated files under `root` that differ from what the level files make now."""
    with tempfile.TemporaryDirectory() as tmp:
        out = []
        for rel in generate(tmp, quiet=True):
            mine = os.path.join(root, rel)
            with open(os.path.join(tmp, rel), "rb") as f:
                fresh = f.read()
            if not os.path.exists(mine):
                out.append(rel + " (missing)")
                continue
            with open(mine, "rb") as f:
                if f.read() != fresh:
                    out.append(rel)
        return out


def main(argv):
    if argv[1:] == ["--check"]:
        try:
            bad = stale()
        except LF.LevelFileError as e:
            print(e)
            return 1
        for rel in bad:
            print("content/%s is stale: run python3 tools/levels/build_levels.py" % rel)
        return 1 if bad else 0
    if argv[1:]:
        print("usage: build_levels.py [--check]")
        return 2
    try:
        generate(CONTENT)
    except LF.LevelFileError as e:
        print(e)
        return 1
    print("now bake the walkable meshes: ./build/nav_bake (./build/nav_bake --check tells whether they are current)")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
