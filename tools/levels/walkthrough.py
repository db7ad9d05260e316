#!/usr/bin/env python3
"""Finds a script of touches that wins each level, and checks that it does.

    python3 tools/levels/walkthrough.py [--exe build/ironshift] [LEVEL ...]

The game is deterministic, so the script is built a beat at a time: run up to where the last
beat left the hero, read the state file (where the hero and the next enemy stand, which panel is
up), work out the next beat (how long to push the stick, when to let go of the brake), and go on.
Every script uses touches only (press, release, tap and touches on the stick) and starts at the
level's first frame, with the hero the menu leaves (2, the male panther, unless --hero 3 asks for
the female). The scripts are written to tools/levels/walkthroughs/levelNN.txt (levelNN_female.txt
with --hero 3); a line at the top says what the end state shows.
"""

import argparse
import json
import math
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))

STICK = (200, 200)          # the joystick's centre in pixels on a 1280x720 screen
STICK_UP = (200, 350)       # full deflection forward
PUSH = STICK_UP[1] - STICK[1]  # pixels of a full push
WALK = 4.5                  # metres per second at full deflection (WalkController 20 x axis 0.225)
FRAME = 1.0 / 60


# The menu walk that reaches a level from the game's start, as the level tests take it: the
# story's pages, Play, the male panther's Play and the level's button; the level's first frame is
# frame 194 of the run. A closed-loop walkthrough (the chases') is recorded this way, so that it
# meets the physics steps and the random draws as the tests' runs do.
MENU = ["0.6 tap Canvas/Story/NextPage", "0.7 tap Canvas/Story/NextPage", "0.8 tap Canvas/Story/Continue",
        "1.0 tap Canvas/StartPanel/Play", "1.1 tap Canvas/SelectPlayer/Playbtn"]
LEVEL_START = 194.0 / 60.0


class Play:
    def __init__(self, exe, scene, hero=2, content=None, menu=False):
        self.exe, self.scene, self.hero, self.content, self.menu = exe, scene, hero, content, menu
        self.events = []
        self.runs = 0

    def at(self, t, line):
        self.events.append((round(t, 3), line))
        return t

    def tap(self, t, path):
        return self.at(t, "tap " + path)

    def press(self, t, path):
        return self.at(t, "press " + path)

    def release(self, t, path):
        return self.at(t, "release " + path)

    def stick(self, t0, t1, to=STICK_UP):
        self.events += push(t0, t1, to)
        return t1

    def script(self):
        ev = sorted(self.events, key=lambda e: e[0])
        return "".join("%.3f %s\n" % e for e in ev)

    def state(self, seconds, extra=None):
        """The state file after `seconds` of this script (plus `extra` events)."""
        saved = list(self.events)
        if extra:
            self.events += extra
        text = self.script()
        self.events = saved
        self.runs += 1
        where = ["--scene", str(self.scene), "--hero", str(self.hero)]
        if self.menu:
            level = self.scene - 1
            text = "".join(line + "\n" for line in MENU + ["1.2 tap Canvas/LevelSelect/Level%d" % level]) + "".join(
                "%.4f %s\n" % (float(line.split(" ", 1)[0]) + LEVEL_START, line.split(" ", 1)[1]) for line in text.splitlines())
            where = ["--pref", "levelunlock%d=%d" % (level, level)] if level > 1 else []
            seconds += LEVEL_START
        with tempfile.TemporaryDirectory() as d:
            sp, out = os.path.join(d, "s.txt"), os.path.join(d, "state.json")
            with open(sp, "w") as f:
                f.write(text)
            env = dict(os.environ, SDL_AUDIODRIVER="dummy", SDL_VIDEODRIVER="offscreen")
            r = subprocess.run([self.exe, "--headless"] + where + ["--script", sp, "--seconds", "%.4f" % seconds, "--state-out", out] +
                               (["--content", self.content] if self.content else []), env=env, capture_output=True, text=True)
            if r.returncode != 0:
                raise RuntimeError("run failed: %s %s" % (r.stdout, r.stderr))
            with open(out) as f:
                return State(json.load(f))


def push(t0, t1, to):
    """A thumb on the stick's centre at t0, pushed fully to `to` and lifted at t1."""
    return [(round(t0, 3), "touch-down 1 %d %d" % STICK), (round(t0 + 0.05, 3), "touch-move 1 %d %d" % to),
            (round(t1, 3), "touch-up 1 %d %d" % to)]


class State:
    def __init__(self, j):
        self.j = j
        self.by = {o["path"]: o for o in j["objects"]}

    def has(self, path):
        return path in self.by

    def active(self, path):
        o = self.by.get(path)
        return bool(o and o["activeInHierarchy"])

    def pos(self, path):
        return self.by[path]["position"]

    def text(self, path):
        return self.by.get(path, {}).get("text")

    def fill(self, path):
        return self.by.get(path, {}).get("fill")

    def faults(self):
        return [l["text"] for l in self.j["log"] if l["kind"] == "fault"]


def dist(a, b):
    return math.hypot(a[0] - b[0], a[2] - b[2])


def first_time(play, cond, lo, hi, step=1.0):
    """The first time in [lo, hi] at which cond(state) holds (it must stay true once true)."""
    t = lo
    while t <= hi:
        if cond(play.state(t)):
            break
        t += step
    else:
        raise RuntimeError("never happened before %.1f s" % hi)
    a, b = max(lo, t - step), t
    while b - a > 0.05:
        m = (a + b) / 2
        if cond(play.state(m)):
            b = m
        else:
            a = m
    return b


def view_of(hero):
    """Where the walking hero's play camera is drawn from (the stick is read against it)."""
    return hero + ("/RobotCamera/View" if hero == "RobotHero" else "/NormalCamera/View")


def swing(s, hero):
    """Degrees the drawn view stands swung round from its camera rig (a fight's framing)."""
    view = view_of(hero)
    return math.remainder(s.by[view]["euler"][1] - s.by[view.rsplit("/", 1)[0]]["euler"][1], 360)


def settled(play, t, hero, longest=4.0):
    """The first quarter second from t at which the drawn view stands behind the hero again, or t
    if an enemy near keeps it swung round."""
    for k in range(int(longest / 0.25) + 1):
        if abs(swing(play.state(t + 0.25 * k), hero)) < 0.05:
            return t + 0.25 * k
    return t


def toward(s, hero, target):
    """The stick's point that walks the hero straight at the target as the view is drawn."""
    h, p = s.pos(hero), s.pos(target)
    a = math.atan2(p[0] - h[0], p[2] - h[2]) - math.radians(s.by[view_of(hero)]["euler"][1])
    return (round(STICK[0] + PUSH * math.sin(a)), round(STICK[1] + PUSH * math.cos(a)))


def walk_up_to(play, t, hero, target, stop):
    """Push the stick toward the target, as the view is drawn when the thumb goes down, from
    time t until the hero is `stop` metres from it. A view still swung round by the last fight
    is let settle first: the side it swung to turns on the smallest difference in that fight,
    and a push read against it would not walk the same way twice."""
    t = settled(play, t, hero)
    s = play.state(t + 0.05)
    to = toward(s, hero, target)
    d = dist(s.pos(hero), s.pos(target))
    w = max(0.1, (d - stop) / WALK)
    for _ in range(3):
        s2 = play.state(t + 0.25 + w, push(t, t + 0.05 + w, to))
        d2 = dist(s2.pos(hero), s2.pos(target))
        if abs(d2 - stop) < 0.25:
            break
        w = max(0.1, w + (d2 - stop) / WALK)
    play.stick(t, t + 0.05 + w, to)
    return t + 0.05 + w + 0.1


def health(s, enemy):
    t = s.text(enemy + "/Health")
    return float(t) if t not in (None, "") else 0.0


def fight_line(play, t, hero, enemies, strike, panther):
    """Each enemy in turn: walk up to it and strike until it is gone.

    The robot's punch hurts for as long as the button is held; the panther's fists hurt while
    they are in the enemy and the button is held, so the panther punches again and again."""
    for e in enemies:
        t = walk_up_to(play, t, hero, e, 1.3 if panther else 1.8)
        if panther:
            while True:
                for _ in range(3):
                    play.press(t, strike)
                    play.release(t + 0.45, strike)
                    t += 0.6
                if health(play.state(t), e) <= 0:
                    break
        else:
            play.press(t, strike)
            down = first_time(play, lambda s, e=e: not s.has(e) or health(s, e) <= 0, t + 0.2, t + 12, step=0.5)
            play.release(down + 0.05, strike)
        gone = first_time(play, lambda s, e=e: not s.has(e), t + 0.5, t + 30, step=1.0)
        t = gone + 0.3
    return t


def living(s, group):
    return [e for e in line_enemies(s, group) if health(s, e) > 0]


def fight_comers(play, t, hero, group, strike, tapped, reach=3.0):
    """Robots that come for the hero: wait for the nearest to come within reach (or walk up to
    one that keeps its post), strike until it is down (`tapped`: again and again, as the fists
    hurt only as they go in), and on to the next."""
    while True:
        s = play.state(t)
        left = living(s, group)
        if not left:
            return t
        e = min(left, key=lambda n: dist(s.pos(hero), s.pos(n)))
        try:
            near = first_time(play, lambda st, e=e: not st.has(e) or dist(st.pos(hero), st.pos(e)) <= reach + 0.4,
                              t, t + 6, step=0.25)
        except RuntimeError:
            near = t  # it keeps its post
        s = play.state(near)
        if s.has(e) and dist(s.pos(hero), s.pos(e)) > reach + 0.4:
            near = walk_up_to(play, near, hero, e, reach)
        t = near
        if tapped:
            for _ in range(40):
                for _ in range(2):
                    play.press(t, strike)
                    play.release(t + 0.45, strike)
                    t += 0.6
                st = play.state(t)
                if not st.has(e) or health(st, e) <= 0:
                    # Two more, so that slower frames, whose fists land a little less, finish it too.
                    for _ in range(2):
                        play.press(t, strike)
                        play.release(t + 0.45, strike)
                        t += 0.6
                    break
        else:
            play.press(t, strike)
            down = first_time(play, lambda st, e=e: not st.has(e) or health(st, e) <= 0, t + 0.2, t + 12, step=0.5)
            play.release(down + 0.05, strike)
            t = down + 0.1
        t = first_time(play, lambda st, e=e: not st.has(e), t, t + 30, step=0.5) + 0.3


def drive(play, t, car, forward_to, accel, brake):
    """Accelerate from a standstill and brake so the car stops with its forward coordinate at
    `forward_to` (z when heading north or south, x east or west)."""
    s = play.state(t)
    p0 = s.pos(car)
    axis, target = forward_to
    start = p0[axis]
    want = abs(target - start)

    def plan(a):
        v = min(28.0, 30.0 * a)
        return a, v / 40.0 + 0.05

    def stop_at(a):
        a, b = plan(a)
        st = play.state(t + a + b + 1.0, [(t, "press " + accel), (t + a, "release " + accel), (t + a, "press " + brake),
                                          (t + a + b, "release " + brake)])
        return abs(st.pos(car)[axis] - start)

    lo, hi = 0.2, 6.0
    for _ in range(12):
        m = (lo + hi) / 2
        if stop_at(m) < want:
            lo = m
        else:
            hi = m
    a, b = plan(lo)
    play.press(t, accel)
    play.release(t + a, accel)
    play.press(t + a, brake)
    play.release(t + a + b, brake)
    return t + a + b + 0.3


def line_enemies(s, group):
    names = sorted({p.split("/")[1] for p in s.by if p.startswith(group + "/Robot") and p.count("/") == 1},
                   key=lambda n: int(n[5:]))
    return [group + "/" + n for n in names]


CAR = "CarHero/Car"
ACCEL = "CarHero/CarControls/CarCanvas/Accel"
BRAKE = "CarHero/CarControls/CarCanvas/Brake"
TO_ROBOT = "CarHero/CarControls/CarCanvas/ToRobot"
FIRE = "CarHero/CarControls/CarCanvas/Fire"
PUNCH = "RobotHero/RobotCanvas/Punch"


def panther(play):
    """The panther in play: the female for hero 3, the male otherwise."""
    return "FemalePanther" if play.hero == 3 else "MalePanther"


def transform_to_robot(play, t):
    play.tap(t, TO_ROBOT)
    return t + 4.4  # two seconds of game time at half speed


def level1(play):
    p = panther(play)
    fight_comers(play, 0.5, p, "Enemies", p + "/PantherCanvas/Actions/Punch", True)


def level2(play):
    s = play.state(0.5)
    enemies = line_enemies(s, "Enemies")
    first = s.pos(enemies[0])
    t = drive(play, 0.5, CAR, (2, first[2] - 16), ACCEL, BRAKE)
    t = transform_to_robot(play, t)
    fight_line(play, t, "RobotHero", enemies, PUNCH, False)


LEFT = "CarHero/CarControls/CarCanvas/Left"
RIGHT = "CarHero/CarControls/CarCanvas/Right"
TARGET = "ChaseCar"


def heading(s, path):
    return s.by[path]["euler"][1]


def bearing(a, b):
    """Degrees from +z toward +x of the way from a to b on the ground."""
    return math.degrees(math.atan2(b[0] - a[0], b[2] - a[2]))


def off(a, b):
    return math.remainder(a - b, 360)


class Pedals:
    """The car's buttons as a thumb holds them: a press when one goes down, a release when it
    comes up, nothing while it stays."""

    def __init__(self, play):
        self.play, self.held = play, set()

    def hold(self, t, wanted):
        for b in sorted(self.held - wanted):
            self.play.release(t, b)
        for b in sorted(wanted - self.held):
            self.play.press(t, b)
        self.held = set(wanted)


def leg(nodes, i):
    """The leg from corner i - 1 to corner i: its start, unit direction and length (ground)."""
    a, b = nodes[i - 1], nodes[i]
    dx, dz = b[0] - a[0], b[2] - a[2]
    n = math.hypot(dx, dz) or 1.0
    return a, (dx / n, dz / n), n


def along(p, a, u):
    return (p[0] - a[0]) * u[0] + (p[2] - a[2]) * u[1]


def across(p, a, u):
    return abs((p[0] - a[0]) * u[1] - (p[2] - a[2]) * u[0])


def route_point(nodes, i, car, look):
    """The point `look` metres further along the route than the car stands on leg i."""
    a, u, n = leg(nodes, i)
    at = min(max(along(car, a, u), 0.0), n)
    while look > n - at and i < len(nodes) - 1:
        look -= n - at
        i += 1
        a, u, n = leg(nodes, i)
        at = 0.0
    at = min(at + look, n)
    return (a[0] + u[0] * at, 0.0, a[2] + u[1] * at)


def pursue(play, t, done, limit, beat=0.2, fire=True):
    """Drive after the chased car a beat at a time: along its route a few metres ahead of the car
    (so it turns where the roads meet instead of into a wall), straight at the chased car when it
    is on the same leg ahead, off the gas when close behind it, braking into sharp corners; the
    wheel is turned for as long as the heading is off, and a shell goes whenever the chased car
    stands dead ahead within a shell's reach. Ends when done(state) holds or at `limit`."""
    s = play.state(t)
    nodes = []
    while s.has("ChasePath/N%d" % len(nodes)):
        nodes.append(s.pos("ChasePath/N%d" % len(nodes)))
    pedals = Pedals(play)
    i, last, last_fire = 1, s.pos(CAR), -1.0
    while t < limit:
        s = play.state(t)
        if done(s):
            pedals.hold(t, set())
            return t
        for lost in ("Panels/Escaped", "Panels/Fail"):
            if s.active(lost):
                raise RuntimeError("%s at %.1f s, the chased car's bar at %s" % (lost, t, s.fill(TARGET + "/HealthBar/Back/Fill")))
        car, yaw = s.pos(CAR), heading(s, CAR)
        speed = dist(car, last) / beat
        last = car
        tgt = s.pos(TARGET) if s.has(TARGET) else None
        while i < len(nodes) - 1:
            a, u, n = leg(nodes, i)
            if along(car, a, u) < n - 4:
                break
            i += 1
        a, u, n = leg(nodes, i)
        gap = dist(car, tgt) if tgt else 1e9
        on_leg = tgt is not None and across(tgt, a, u) < 5 and along(car, a, u) < along(tgt, a, u) <= n + 2
        aim = tgt if on_leg and gap > 6 else route_point(nodes, i, car, 9 + speed * 0.3)
        err = off(bearing(car, aim), yaw)
        wanted = set()
        to_corner = n - along(car, a, u)
        turn = abs(off(bearing(nodes[i], nodes[i + 1]), bearing(nodes[i - 1], nodes[i]))) if i < len(nodes) - 1 else 0
        if (on_leg and gap < 8) or (turn > 45 and speed > 15 and to_corner < speed * 0.9 + 3) or (abs(err) > 50 and speed > 9):
            wanted.add(BRAKE)
        elif not (on_leg and gap < 13):
            wanted.add(ACCEL)
        pedals.hold(t, wanted)
        turn_for = min(beat - 0.02, abs(err) / 90.0)
        if turn_for > 0.02:
            wheel = RIGHT if err > 0 else LEFT
            play.press(t, wheel)
            play.release(t + turn_for, wheel)
        if os.environ.get("WALKTHROUGH_TRACE"):
            print("%.1f car %s yaw %.0f speed %.1f node %d gap %.0f err %.0f %s%s" % (
                t, [round(c) for c in car], yaw, speed, i, min(gap, 999), err, sorted(b.rsplit("/", 1)[1] for b in wanted),
                " on its leg" if on_leg else ""))
        # A shell flies straight from the muzzle: it hits when the chased car's middle stands ahead
        # within its reach and less than a car's half-width off the line of flight.
        rel = off(bearing(car, tgt), yaw) if tgt else 180
        if fire and tgt and gap < 55 and abs(rel) < 60 and gap * abs(math.sin(math.radians(rel))) < 0.8 and t - last_fire > 0.14:
            play.tap(t + 0.05, FIRE)
            last_fire = t
        t += beat
    raise RuntimeError("the chase did not end by %.0f s" % limit)


def briefed(play):
    t = first_time(play, lambda s: s.active("Panels/Briefing"), 5, 15, step=1.0) + 0.1
    play.tap(t, "Panels/Briefing/OK")
    return t + 0.2


def shot_down(s):
    return s.active("Panels/Complete")


def hunt(play):
    pursue(play, briefed(play), shot_down, 200)


def chase_fight(play, fire=True):
    """Chase the robbers; if they reach their hideout before their car is shot down (without
    shooting, they always do), win the fight there."""
    t = pursue(play, briefed(play), lambda s: shot_down(s) or s.active("Panels/FightBriefing"), 200, fire=fire)
    if shot_down(play.state(t)):
        return
    t += 0.1
    play.tap(t, "Panels/FightBriefing/OK")
    # On along the robbers' route to the road before their driveway, where the robots come out.
    s = play.state(t)
    nodes = []
    while s.has("ChasePath/N%d" % len(nodes)):
        nodes.append(s.pos("ChasePath/N%d" % len(nodes)))
    t = pursue(play, t + 0.3, lambda s: dist(s.pos(CAR), nodes[-3]) < 14, t + 120, fire=False)
    play.press(t, BRAKE)
    play.release(t + 1.5, BRAKE)
    t += 1.6
    s = play.state(t)
    enemies = line_enemies(s, "Fighters")
    t = transform_to_robot(play, t + 0.3)
    fight_line(play, t, "RobotHero", enemies, PUNCH, False)


def level9(play):
    play.tap(0.5, "Panels/Briefing/OK")
    t = first_time(play, lambda s: s.active("Hud/Countdown"), 5, 7, step=0.5) + 0.1
    s = play.state(t)
    p = panther(play)
    fight_comers(play, t, p, "Gang", p + "/PantherCanvas/Actions/Punch", True)


def level10(play):
    s = play.state(0.5)
    fight_line(play, 0.5, "RobotHero", line_enemies(s, "Enemies"), PUNCH, False)


# Recorded through the menu: the chases, played closed-loop from the state, and the base, whose
# ten fights in a row hold only where the level meets the frames as the menu leaves it.
CHASES = (3, 4, 5, 6, 7, 8, 10)
LEVELS = {
    1: (2, level1), 2: (3, level2),
    3: (4, lambda p: chase_fight(p, fire=False)), 4: (5, chase_fight), 5: (6, chase_fight),
    6: (7, hunt), 7: (8, hunt), 8: (9, hunt),
    9: (10, level9), 10: (11, level10),
}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--exe", default=os.path.join(ROOT, "build", "ironshift"))
    ap.add_argument("--content", help="the content folder (default: the one the game finds)")
    ap.add_argument("--hero", type=int, default=2, help="the hero the menu left: 2 the male panther, 3 the female")
    ap.add_argument("levels", nargs="*", type=int)
    args = ap.parse_args()
    out = os.path.join(HERE, "walkthroughs")
    os.makedirs(out, exist_ok=True)
    ok = True
    for level in args.levels or sorted(LEVELS):
        scene, fn = LEVELS[level]
        play = Play(args.exe, scene, hero=args.hero, content=args.content, menu=level in CHASES)
        fn(play)
        last = max(t for t, _ in play.events)
        s = play.state(last + 8)
        key = "levelunlock%d" % scene
        won = s.active("Panels/Complete") and (scene == 11 or s.j["prefs"].get(key) == scene)
        faults = s.faults()
        print("level %2d (scene %2d): %s in %.1f s, health %.2f, %d runs%s" % (
            level, scene, "won" if won else "NOT WON", last, s.fill("Hud/Health/Fill") or 0, play.runs,
            "; faults: %s" % faults if faults else ""))
        ok = ok and won and not faults
        name = "level%02d%s.txt" % (level, "_female" if args.hero == 3 else "")
        with open(os.path.join(out, name), "w") as f:
            f.write("# Level %d (scene %d), hero %d, from the level's first frame: touches only.\n" % (level, scene, args.hero))
            f.write("# Ends with Panels/Complete shown%s.\n" % ("" if scene == 11 else ", time scale 0 and %s = %d" % (key, scene)))
            f.write(play.script())
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
