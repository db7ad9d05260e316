"""The level's tips (the prompts a level file lists under "tips") and the pause panel's
controls card, which lists every control of the hero form in play and what it does.

A tip in a level file:

    {"key": "punch", "control": "PUNCH", "title": "Tap PUNCH", "line": "your quick, sure strike",
     "when": "near", "near": "enemies", "reach": 4}

`control` is the word on the button ("stick" for the stick), looked up in the hero's controls
below; it comes once the tip `after` (another tip's key, if given) went, and `when` holds:
"start", "near" (one of `near`, "enemies" or "car", within `reach` metres) or "far" (none is),
`delay` seconds later; `seconds` is how long it stays unused (10).
"""

import ui

# Each hero form's controls, by the word on the button: the path below the form and what it does.
PANTHER = [
    ("stick", "PantherCanvas/Ground/Joystick", "walk; push further to go faster"),
    ("PUNCH", "PantherCanvas/Actions/Punch", "a quick, sure strike"),
    ("KICK", "PantherCanvas/Actions/Kick", "slower, but it hits harder"),
    ("RUN", "PantherCanvas/Actions/Run", "hold it while you walk to sprint"),
    ("COMBO", "PantherCanvas/Actions/Combo", "a chain of blows"),
    ("SPIN", "PantherCanvas/Actions/Combo1", "a spinning strike all round"),
    ("FLY", "PantherCanvas/Ground/Fly", "take to the air"),
    ("^ v < >", "PantherCanvas/Air/Forward", "fly about; UP and DOWN rise and sink"),
    ("LAND", "PantherCanvas/Air/Land", "back down to the ground"),
]
CAR = [
    ("GO", "CarControls/CarCanvas/Accel", "hold to drive"),
    ("< >", "CarControls/CarCanvas/Left", "steer left and right"),
    ("BRAKE", "CarControls/CarCanvas/Brake", "slow down"),
    ("FIRE", "CarControls/CarCanvas/Fire", "a shell straight ahead, about 60 m"),
    ("ROBOT", "CarControls/CarCanvas/ToRobot", "stand up as the robot"),
]
ROBOT = [
    ("stick", "RobotCanvas/Joystick", "walk; push further to go faster"),
    ("PUNCH", "RobotCanvas/Punch", "a quick, sure strike"),
    ("KICK", "RobotCanvas/Kick", "slower, but it hits harder"),
    ("RUN", "RobotCanvas/Run", "hold it while you walk to sprint"),
    ("CAR", "RobotCanvas/ToCar", "fold back into the car"),
]

TIP_KEYS = {"key", "control", "title", "line", "when", "near", "reach", "after", "delay", "seconds"}
GOLD = "#E8C330"
CARD = "#1B1F24E6"
TITLE_SIZE, LINE_SIZE = 30, 26


def forms(rig):
    """The rig's forms: (section name, form objects, root of the form's controls, controls)."""
    if rig.kind == "panthers":
        return [("Panther", [rig.male, rig.female], [rig.male, rig.female], PANTHER)]
    car = [c for c in CAR if c[0] != "FIRE" or rig.armed]
    return [("Car", [rig.car], ["CarHero"], car), ("Robot", [rig.robot], [rig.robot], ROBOT)]


def card_width(title, line):
    return round(50 + max(len(title) * 0.46 * TITLE_SIZE, len(line) * 0.48 * LINE_SIZE))


def tips(level, rig, enemies):
    """The HUD's Tips object for the level file's tips; `enemies` are the paths of its robots."""
    wanted = level.get("tips", ())
    if not wanted:
        return None
    children = []
    for t in wanted:
        bad = sorted(set(t) - TIP_KEYS)
        if bad or not all(k in t for k in ("key", "control", "title", "line")):
            raise ValueError("%s: a tip needs key, control, title and line%s" % (
                level["file"], (", not " + ", ".join(bad)) if bad else ""))
        paths = [root + "/" + path for _, _, roots, table in forms(rig) for root in roots
                 for word, path, _ in table if word == t["control"]]
        if not paths:
            raise ValueError("%s: tip %s: no control %r on this hero" % (level["file"], t["key"], t["control"]))
        tip = {"type": "Tip", "key": t["key"], "controls": paths, "title": t["title"], "line": t["line"],
               "when": t.get("when", "start"), "width": card_width(t["title"], t["line"])}
        if tip["when"] in ("near", "far"):
            tip["near"] = {"enemies": list(enemies), "car": ["ChaseCar"]}[t.get("near", "enemies")]
            tip["reach"] = t.get("reach", 4)
        if "after" in t:
            tip["after"] = t["after"]
        for k in ("delay", "seconds"):
            if k in t:
                tip[k] = t[k]
        children.append({"name": "Tip_" + t["key"], "components": [tip]})
    card = {"name": "Card", "components": [{"type": "UIRect", "screenSpace": True, "size": [440, 104], "raycast": False},
                                           {"type": "Image", "color": CARD, "shape": "round"}],
            "children": [ui.text("Title", "", TITLE_SIZE, GOLD, box=(0, 40), offset=(0, 22)),
                         ui.text("Line", "", LINE_SIZE, ui.WHITE, box=(0, 36), offset=(0, -22))]}
    # The texts span the card, whatever width the tip gives it.
    for piece in card["children"]:
        r = piece["components"][0]
        r.pop("anchor")
        r.update({"anchorMin": [0, 0.5], "anchorMax": [1, 0.5], "size": [-30, r["size"][1]]})
    ring = {"name": "Ring", "components": [{"type": "UIRect", "screenSpace": True, "size": [100, 100], "raycast": False},
                                           {"type": "Image", "color": GOLD, "shape": "ring"}]}
    arrow = {"name": "Arrow", "components": [{"type": "UIRect", "screenSpace": True, "size": [44, 44], "raycast": False},
                                             {"type": "Text", "text": "", "fontSize": 40, "color": GOLD}]}
    return {"name": "Tips", "components": [{
        "type": "Tips", "from": rig.forms(), "card": "Hud/Tips/Card", "ring": "Hud/Tips/Ring", "arrow": "Hud/Tips/Arrow",
        "title": "Hud/Tips/Card/Title", "line": "Hud/Tips/Card/Line", "arrowText": "Hud/Tips/Arrow"}],
        "children": children + [ring, card, arrow]}


ROW = 42


def controls_panel(rig):
    """The pause panel's controls card: a section for each of the hero's forms, a row a control."""
    sections = []
    for name, _, _, table in forms(rig):
        rows = []
        top = 185
        for k, (word, _, what) in enumerate(table):
            y = top - k * ROW
            rows.append(ui.text("Name%d" % k, word, 28, GOLD, box=(260, 40), offset=(-235, y), align="right"))
            rows.append(ui.text("What%d" % k, what, 26, ui.WHITE, box=(600, 40), offset=(215, y), align="left"))
        sections.append({"name": name, "active": False, "children": rows})
    children = [
        {"name": "Shade", "components": [ui.full_rect(raycast=True), {"type": "Image", "color": ui.SHADE}]},
        {"name": "Card", "components": [ui.rect(size=(1060, 640), raycast=False), {"type": "Image", "color": ui.CARD, "shape": "round"}]},
        ui.text("Title", "Controls", 48, ui.WHITE, box=(900, 64), offset=(0, 262)),
    ] + sections + [
        ui.button("TipsAgain", "Show the tips again", (0.5, 0.5), (-210, -240), (380, 100), ui.SECONDARY,
                  on_press=[ui.click()], on_release=[ui.bind("Panels", "ControlsCard", "TipsAgain")], font=30),
        ui.button("Back", "Back", (0.5, 0.5), (240, -240), (240, 100), ui.PRIMARY,
                  on_press=[ui.click()], on_release=[ui.bind("Panels", "ControlsCard", "Close")]),
    ]
    panel = {"name": "Controls", "active": False, "components": [ui.full_rect()], "children": children}
    card = {"type": "ControlsCard", "panel": "Panels/Controls", "pause": "Panels/Pause", "said": "Panels/Controls/TipsAgain/Label",
            "sections": [], "forms": []}
    for name, objs, _, _ in forms(rig):
        for o in objs:
            card["sections"].append("Panels/Controls/" + name)
            card["forms"].append(o)
    return panel, card
