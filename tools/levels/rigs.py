"""The heroes and enemies as the levels wire them: prefab instances with their buttons bound, the
thumbs layout applied, the hero's health, kill and defeat cameras, and the melee enemies with
their paths and targets.
"""

import math

import ui

CAR = "prefabs/heroes/car_hero.json"
ARMED_CAR = "prefabs/level/armed_car.json"
ROBOT = "prefabs/heroes/robot_hero.json"
MALE = "prefabs/heroes/male_panther.json"
FEMALE = "prefabs/heroes/female_panther.json"
WALKER = "prefabs/heroes/joystick_walker.json"
SUBMARINE = "prefabs/heroes/submarine.json"
FIGHTER = "prefabs/heroes/keyboard_fighter.json"
MELEE = "prefabs/enemies/melee_robot.json"
HEAVY = "prefabs/enemies/melee_robot_heavy.json"
NAV = "prefabs/enemies/nav_robot.json"
SHOOTER = "prefabs/enemies/shooting_robot.json"
SHELL = "prefabs/enemies/shell.json"
ROBBERS_CAR = "prefabs/missions/robbers_car.json"
GANGSTER_CAR = "prefabs/missions/gangster_car.json"
ROBBER = "prefabs/missions/robber.json"
TRAFFIC = ["prefabs/missions/traffic_car.json", "prefabs/missions/traffic_van.json"]
GARAGE = "prefabs/missions/hideout_garage.json"

LEVEL = "Level"

# The heroes as every level wires them: the thumbs layout, the form buttons bound, the kill and
# defeat cameras and the health bar.
RIG_MALE = "prefabs/rigs/male_panther.json"
RIG_FEMALE = "prefabs/rigs/female_panther.json"
RIG_ROBOT = "prefabs/rigs/robot.json"
RIG_CAR = "prefabs/rigs/car.json"
RIG_ARMED_CAR = "prefabs/rigs/armed_car.json"


def holder(name):
    return "Holders/" + name


def look_euler(frm, to):
    """Euler degrees that turn +Z from `frm` toward `to` (pitch down positive, then yaw)."""
    dx, dy, dz = to[0] - frm[0], to[1] - frm[1], to[2] - frm[2]
    yaw = math.degrees(math.atan2(dx, dz))
    pitch = -math.degrees(math.atan2(dy, math.hypot(dx, dz)))
    return [round(pitch, 2), round(yaw, 2), 0]


def local_to_world(pos, yaw, right, forward, up=0.0):
    """A point `right` and `forward` of `pos` in the frame of something facing `yaw` degrees."""
    r = math.radians(yaw)
    return (round(pos[0] + math.cos(r) * right + math.sin(r) * forward, 2), round(up, 2),
            round(pos[2] - math.sin(r) * right + math.cos(r) * forward, 2))


def behind(pos, yaw, back, up):
    r = math.radians(yaw)
    return [round(pos[0] - math.sin(r) * back, 2), round(pos[1] + up, 2), round(pos[2] - math.cos(r) * back, 2)]


class Sets:
    """The `set` overrides of a prefab instance, merged by path and component."""

    def __init__(self):
        self.d = {}

    def obj(self, path, **keys):
        self.d.setdefault(path, {}).update(keys)
        return self

    def comp(self, path, type_, **fields):
        self.d.setdefault(path, {}).setdefault("components", {}).setdefault(type_, {}).update(fields)
        return self

    def layout(self, table):
        # Right-hand buttons, anchored at the bottom-right corner: (x offset, y offset, size).
        for path, (x, y, s) in table.items():
            self.comp(path, "UIRect", offset=[x, y], size=[s, s])
        return self


# The thumbs layout: the primary action largest in the corner, the others in an arc round it,
# the transformation (or flight) button above the arc and clear of the minimap.
CAR_LAYOUT = {"CarControls/CarCanvas/Accel": (-150, 150, 170), "CarControls/CarCanvas/Brake": (-365, 125, 130),
              "CarControls/CarCanvas/ToRobot": (-365, 505, 120)}
ROBOT_LAYOUT = {"RobotCanvas/Punch": (-150, 150, 170), "RobotCanvas/Kick": (-365, 125, 130),
                "RobotCanvas/Run": (-365, 320, 120), "RobotCanvas/ToCar": (-365, 505, 120)}
PANTHER_LAYOUT = {"PantherCanvas/Actions/Punch": (-150, 150, 170), "PantherCanvas/Actions/Kick": (-365, 125, 130),
                  "PantherCanvas/Actions/Run": (-365, 320, 120), "PantherCanvas/Actions/Combo": (-575, 125, 120),
                  "PantherCanvas/Actions/Combo1": (-575, 320, 120), "PantherCanvas/Ground/Fly": (-365, 505, 110),
                  "PantherCanvas/Air/Land": (-365, 505, 110)}
FIGHTER_LAYOUT = {"FighterCanvas/Punch": (-150, 150, 170), "FighterCanvas/Combo": (-365, 125, 130),
                  "FighterCanvas/Finish": (-365, 320, 120), "FighterCanvas/Run": (-575, 125, 120)}


def view(target, frame=False, aim=False):
    """Where a camera is drawn from: a child that keeps in front of walls between it and `target`
    (with `frame`, shows the enemy in reach beside the hero; with `aim`, looks straight at the
    target instead of along the camera)."""
    c = {"type": "CameraView", "target": target}
    if frame:
        c["frameLayer"] = "Enemy"
    if aim:
        c["lookAtTarget"] = True
    return {"name": "View", "components": [c]}


def kill_camera(name="KillCamera"):
    # Side on and low, framing the hero and the enemy in front of it, from the hero's left (the
    # middle of the road when it came along the right-hand lane, clear of lamp posts).
    return {"name": name, "active": False, "position": [-4.6, 1.5, 1.3], "euler": [6, 95, 0],
            "components": [{"type": "Camera", "depth": 6, "fieldOfView": 55}], "children": [view(".")]}


def defeat_camera(name="DefeatCamera"):
    return {"name": name, "active": False, "position": [0.8, 2.4, 4.8], "euler": [18, 190, 0],
            "components": [{"type": "Camera", "depth": 6, "fieldOfView": 55}], "children": [view(".")]}


def player_health(model, controls, camera, fail="Panels/Fail"):
    return {"type": "PlayerHealth", "PlayrHealth": "Hud/Health/Fill", "robot": model, "Controls": controls,
            "Failpanel": fail, "minimap": "MapView", "cameraclas": "./DefeatCamera", "maincamera": camera}


def rig_prefabs():
    def car(prefab):
        s = Sets().layout(CAR_LAYOUT)
        s.comp("CarControls/CarCanvas/ToRobot", "Button",
               onPress=[ui.bind(LEVEL, "Genral", "ToggleSound")], onRelease=[ui.bind(LEVEL, "Genral", "CarToRobot")])
        return {"prefab": prefab, "name": "CarHero", "set": s.d}

    robot_set = Sets().layout(ROBOT_LAYOUT)
    robot_set.comp("RobotCanvas/ToCar", "Button", onPress=[ui.bind(LEVEL, "Genral", "ToggleSound")],
                   onRelease=[ui.bind(LEVEL, "Genral", "RobotToCar")])
    robot_set.obj("Robot", active=True)
    out = {RIG_CAR: car(CAR), RIG_ARMED_CAR: car(ARMED_CAR),
           RIG_ROBOT: {"prefab": ROBOT, "name": "RobotHero", "set": robot_set.d, "children": [kill_camera(), defeat_camera()],
                       "components": [player_health("./Robot", "./RobotCanvas", "./RobotCamera")]}}
    for rig, prefab, name in ((RIG_MALE, MALE, "MalePanther"), (RIG_FEMALE, FEMALE, "FemalePanther")):
        out[rig] = {"prefab": prefab, "name": name, "set": Sets().layout(PANTHER_LAYOUT).d,
                    "children": [kill_camera(), defeat_camera()],
                    "components": [player_health("./Model", "./PantherCanvas", "./NormalCamera")]}
    return out


# --- the car and the robot -------------------------------------------------------------------

class CarRobot:
    """The car hero and its robot form. `form` is the form in play at the start; with `armed` the
    car carries the shell launcher (its FIRE button shoots "Fire" shells)."""

    kind = "car_robot"
    seek = False  # the hero carries a node that hunting robots run to

    def __init__(self, pos, yaw, form="car", armed=False, controls_active=True):
        self.pos, self.yaw, self.form, self.armed = pos, yaw, form, armed
        self.controls_active = controls_active

    # Paths the level wires.
    car = "CarHero/Car"
    robot = "RobotHero"
    car_controls = "CarHero/CarControls"
    car_canvas = "CarHero/CarControls/CarCanvas"
    robot_canvas = "RobotHero/RobotCanvas"
    to_robot = "CarHero/CarControls/CarCanvas/ToRobot"
    to_car = "RobotHero/RobotCanvas/ToCar"

    def targets(self):
        # The enemies measure their distance to the robot, whichever hero number the menu gave.
        return [self.robot] * 3

    def minimap_targets(self):
        follow = self.car if self.form == "car" else self.robot
        return [self.robot, self.car, follow, follow]

    def toggles(self):
        return self.to_car, self.to_robot

    def forms(self):
        """The hero's forms, the one in play first among the active."""
        return [self.robot, self.car]

    def views(self):
        """The cameras the screen shows in play, for what the HUD places over the world."""
        return ["RobotHero/RobotCamera", "CarHero/CarCamera", "RobotHero/KillCamera"]

    def cinematics(self):
        """What the level shows with no pause to offer: the transformation and the hero's kill and
        defeat cameras."""
        return ["CarHero/CarAnimation", "RobotHero/RobotAnimation", "RobotHero/KillCamera", "RobotHero/DefeatCamera"]

    def objects(self):
        x, y, z = self.pos
        car_set = Sets()
        # The car's own rotation is the one the transformation copies; its parent stays unturned.
        car_set.obj("Car", position=[x, y, z], euler=[0, self.yaw, 0])
        car_set.obj("CarCamera", position=behind(self.pos, self.yaw, 10, 5), euler=[18, self.yaw, 0])
        car_set.obj("CarAnimation", position=[x, y, z])
        if self.form != "car":
            car_set.obj("Car", active=False)
            car_set.obj("CarCamera", active=False)
        if self.form != "car" or not self.controls_active:
            car_set.obj("CarControls", active=False)
        if self.armed:
            # One health bar for both forms: the form in play later takes it as the other left it.
            car_set.comp("Car", "PlayerHealth", sharesBar=self.form != "car")
        car = {"prefab": RIG_ARMED_CAR if self.armed else RIG_CAR, "name": "CarHero", "set": car_set.d}
        robot = {"prefab": RIG_ROBOT, "name": "RobotHero", "active": self.form == "robot", "position": [x, y, z],
                 "euler": [0, self.yaw, 0]}
        if self.armed and self.form == "car":
            robot["set"] = Sets().comp("", "PlayerHealth", sharesBar=True).d
        if self.seek:
            robot["children"] = [{"name": SEEK}]
        return [car, robot]

    def genral(self):
        return {"CArcontroler": self.car_controls, "RobotControler": self.robot, "Caranimation": "CarHero/CarAnimation",
                "Robotanimation": "RobotHero/RobotAnimation", "Robot": "RobotHero/Robot", "CAr": self.car,
                "RobotParent": self.robot, "CarCamera": "CarHero/CarCamera", "RobotCamera": "RobotHero/RobotCamera",
                "CarCanvas": self.car_canvas, "RobotCanvas": self.robot_canvas, "backlights": "CarHero/Car/BackLights",
                "RobotCameRotate": "RobotHero/CameraRig", "pantharcanvas": holder("PantherControls"),
                "femalepantharcanvas": holder("FemalePantherControls"),
                "cameraclas": ["RobotHero/KillCamera"] * 3, "maincamera": ["RobotHero/RobotCamera"] * 3}

    def holders(self):
        return ["PantherControls", "FemalePantherControls"]

    def vehicle(self):
        """The car's and the robot's control objects, as the chase behaviours name them."""
        return self.car_controls, self.robot


# Every music track at this volume: its loudest moments (0.10 to 0.14 over 50 ms) sit 13 dB
# under the kick's and 19 dB under the punch's (0.26 and 0.52).
MUSIC_VOLUME = 0.5


def music(clip):
    """A looping music track that plays while its object is active."""
    return {"name": "Music", "components": [{"type": "AudioSource", "clip": clip, "loop": True, "volume": MUSIC_VOLUME,
                                             "playOnActivate": True}]}


def armed_car_prefab(base):
    """The car hero with a shell launcher: a muzzle on its nose with the shell template under it,
    and a FIRE button in the car's controls. Written from the car hero's prefab by this tool."""
    import copy
    p = copy.deepcopy(base)

    def find(o, name):
        for c in o.get("children", []):
            if c["name"] == name:
                return c
        raise KeyError(name)

    car = find(p, "Car")
    gun = {"name": "Gun", "position": [0, 0.95, 2.5],
           "components": [{"type": "TankShooting", "m_Shell": "./Car/Gun/Shell", "m_FireTransform": "./Car/Gun",
                           "m_MinLaunchForce": 60, "FireSound": "./Car/Gun/FireSound"}],
           "children": [
               {"name": "Barrel", "position": [0, 0, -0.45], "euler": [90, 0, 0], "scale": [0.16, 0.9, 0.16],
                "components": [{"type": "Shape", "primitive": "cylinder", "color": "#22252A"}]},
               {"name": "Mount", "position": [0, -0.12, -0.8], "scale": [0.5, 0.16, 0.5],
                "components": [{"type": "Shape", "primitive": "box", "color": "#C8CDD2"}]},
               {"name": "FireSound", "active": False, "components": [{"type": "AudioSource", "clip": "shell", "playOnActivate": True}]},
               # The shell flies straight (no gravity) at the launch speed, so aiming is pointing.
               {"prefab": "prefabs/enemies/shell.json", "name": "Shell", "active": False,
                "set": {"": {"components": {"RigidBody": {"useGravity": False}}}}},
           ]}
    car.setdefault("children", []).append(gun)
    # The armed car takes the chase's gunfire on the hero's health bar, which it shares with the
    # robot; wrecked, it is seen from further back and higher while the controls are gone.
    car.setdefault("components", []).append(
        {"type": "PlayerHealth", "PlayrHealth": "Hud/Health/Fill", "robot": "RobotHero/Robot", "Controls": "./CarControls",
         "Failpanel": "Panels/Fail", "minimap": "MapView", "cameraclas": "./WreckCamera", "maincamera": "./CarCamera"})
    p["children"].append({"name": "WreckCamera", "active": False,
                          "components": [{"type": "Camera", "depth": 6, "fieldOfView": 55},
                                         {"type": "Cam", "target": "./Car", "distance": 16, "height": 9}]})
    canvas = find(find(p, "CarControls"), "CarCanvas")
    canvas["children"].append(ui.button(
        "Fire", "FIRE", (1, 0), (-365, 320), (120, 120), ui.ACTION,
        on_press=[ui.bind("./Car/Gun", "TankShooting", "Fireee")], on_release=[ui.bind("./Car/Gun", "TankShooting", "Fire")],
        keys=["Space"], font=28))
    return p


# --- the two panthers ------------------------------------------------------------------------

class Panthers:
    """Both panthers, authored out of play; the level puts the one the menu chose in play (a
    HeroSelect, or a timed level's briefing). Hero 1 cannot come from the menu and gets the male."""

    kind = "panthers"
    seek = False

    def __init__(self, pos, yaw, timed=False):
        self.pos, self.yaw, self.timed = pos, yaw, timed

    male, female = "MalePanther", "FemalePanther"

    def per_hero(self, suffix=""):
        return [self.male + suffix, self.male + suffix, self.female + suffix]

    def targets(self):
        return self.per_hero()

    def minimap_targets(self):
        return [self.male, self.male, self.male, self.female]

    def toggles(self):
        return holder("NoRobotToggle"), holder("NoCarToggle")

    def forms(self):
        return [self.male, self.female]

    def views(self):
        return self.per_hero("/NormalCamera")[1:] + [self.male + "/KillCamera", self.female + "/KillCamera"]

    def cinematics(self):
        return [p + cam for p in (self.male, self.female) for cam in ("/KillCamera", "/DefeatCamera")]

    def objects(self):
        out = []
        for name, prefab in ((self.male, RIG_MALE), (self.female, RIG_FEMALE)):
            o = {"prefab": prefab, "name": name, "active": False, "position": list(self.pos), "euler": [0, self.yaw, 0]}
            if self.seek:
                o["children"] = [{"name": SEEK}]
            if self.timed:
                # The briefing hands over to the play camera and the controls when play starts.
                o["set"] = Sets().comp("NormalCamera", "Camera", enabled=False).obj("PantherCanvas", active=False).d
            out.append(o)
        return out

    def genral(self):
        h = holder
        return {"CArcontroler": h("CarControls"), "RobotControler": h("RobotControls"), "Caranimation": h("CarAnimation"),
                "Robotanimation": h("RobotAnimation"), "Robot": h("Robot"), "CAr": h("Car"), "RobotParent": h("Robot"),
                "CarCamera": h("CarCamera"), "RobotCamera": h("RobotCamera"), "CarCanvas": h("CarControls"),
                "RobotCanvas": h("RobotControls"), "backlights": h("BackLights"), "RobotCameRotate": h("CameraRig"),
                "pantharcanvas": self.male + "/PantherCanvas", "femalepantharcanvas": self.female + "/PantherCanvas",
                "cameraclas": self.per_hero("/KillCamera"), "maincamera": self.per_hero("/NormalCamera")}

    def holders(self):
        return ["CarControls", "RobotControls", "CarAnimation", "RobotAnimation", "Robot", "Car", "CarCamera", "RobotCamera",
                "BackLights", "CameraRig", "NoRobotToggle", "NoCarToggle"]


# --- enemies ---------------------------------------------------------------------------------

def melee(name, pos, yaw, health, targets, toggles, paths, heavy=False, hunt=None):
    """A melee robot (EnemyPuch, or EnemyPuch1 when heavy) walking its path of each hero number
    once woken. With `hunt` ({"speed", "range"}) the path runs to the hero: the robot stops 2 m
    short of the node that rides on it, and wakes while the hero is within "range"."""
    kind = "EnemyPuch1" if heavy else "EnemyPuch"
    robot_toggle, car_toggle = toggles
    follow = {"path": list(paths)}
    out = {"prefab": HEAVY if heavy else MELEE, "name": name, "position": [round(pos[0], 2), 0, round(pos[1], 2)],
           "euler": [0, yaw, 0],
           "set": {"": {"components": {
               kind: {"healthh": health, "target": targets, "RobotToggleButton": robot_toggle, "CarToggleButton": car_toggle},
               "LookAtt": {"Robot": targets, "Player": targets[1]},
               "AgentTraffic": follow}},
               "Health": {"components": {"Text3D": {"text": str(health)}}},
               "Range": {"components": {"EnemyRange": {"RobotToggleButton": robot_toggle, "CarToggleButton": car_toggle}}}}}
    if hunt:
        follow.update(speed=hunt["speed"], reachDistance=4)
        out["set"]["Range"]["components"]["SphereCollider"] = {"radius": hunt["range"]}
    return out


# The node a hunting robot's path rides on: a child of each hero.
SEEK = "Seek"


def patrol(center, r=0.5):
    """A small triangle round an enemy's post: woken, the robot jogs on the spot instead of
    wandering off the line the hero comes along."""
    cx, cz = center
    return [(round(cx - r, 2), round(cz - r * 0.6, 2)), (round(cx + r, 2), round(cz - r * 0.6, 2)), (round(cx, 2), round(cz + r, 2))]


GUNMAN = "prefabs/enemies/gunman.json"


def gunman_prefab(base, rounds=6, gap=0.8):
    """A shooting robot that fires bursts: each shot a line of `rounds` rounds `gap` apart, each
    its own "enemypunch" volume, so a burst that hits costs the hero a round's damage for each.
    Written from the shooting robot's prefab by this tool."""
    import copy
    p = copy.deepcopy(base)

    def find(o, name):
        if o.get("name") == name:
            return o
        for c in o.get("children", []):
            r = find(c, name)
            if r:
                return r
        return None

    p["name"] = "Gunman"
    shot = find(p, "Projectile")
    slug = shot["children"][0]
    shot["children"] = [slug] + [
        {"name": "Round%d" % k, "position": [0, 0, round(-gap * k, 2)], "tag": "enemypunch", "layer": "EnemyStrike",
         "components": [{"type": "SphereCollider", "isTrigger": True, "radius": 0.3}],
         "children": [dict(copy.deepcopy(slug), name="Slug")]} for k in range(1, rounds)]
    return p


def gunman(name, pos, yaw, target, health=40, shoot_range=30):
    """A gunman at the kerb who fires bursts at the hero's car as it comes by."""
    return {"prefab": GUNMAN, "name": name, "position": [round(pos[0], 2), 0, round(pos[1], 2)], "euler": [0, yaw, 0],
            "set": {"": {"components": {"EnmyLife": {"healthh": health}}},
                    "Health": {"components": {"Text3D": {"text": str(health)}}},
                    "Model/Torso/Gun": {"components": {"BotNormalShooting": {"player": target, "Targetplayer": target,
                                                                            "range": shoot_range}}}}}


def shooter(name, pos, yaw, target, health=60, shoot_range=28):
    return {"prefab": SHOOTER, "name": name, "position": [round(pos[0], 2), 0, round(pos[1], 2)], "euler": [0, yaw, 0],
            "set": {"": {"components": {"EnmyLife": {"healthh": health}}},
                    "Health": {"components": {"Text3D": {"text": str(health)}}},
                    "Model/Torso/Gun": {"components": {"BotNormalShooting": {"player": target, "Targetplayer": target,
                                                                            "range": shoot_range}}}}}


def nav_robot(name, pos, yaw=180):
    return {"prefab": NAV, "name": name, "position": [round(pos[0], 2), 0, round(pos[1], 2)], "euler": [0, yaw, 0]}


def traffic(name, prefab, path, start, yaw, speed=7):
    return {"prefab": prefab, "name": name, "position": [start[0], 0, start[1]], "euler": [0, yaw, 0],
            "set": {"": {"components": {"AgentTraffic": {"path": [path] * 3, "speed": speed}}}}}
