"""Screen pieces every level shares: the HUD, the minimap's view, the panels and their buttons.

One UI style for the whole game: round buttons at 70% opacity with a white glyph or short word,
dark translucent cards for panels with a title, one line of text and a row of buttons (the
primary on the right), health bars top-left in green over dark. Sizes are reference units of the
1280x720 canvas; nothing interactive within 48 units of an edge.
"""

WHITE = "#FFFFFF"
SILVER = "#C8CDD2"
DARK = "#22252A"
CARD = "#1B1F24D9"
SHADE = "#22252A99"
PRIMARY = "#D6392EB3"      # the hero red at 70%
SECONDARY = "#C8CDD2B3"    # silver at 70%
ACTION = "#22252AB3"       # dark action buttons at 70%
HEALTH = "#4CC35A"
HEALTH_BACK = "#1B1F24"
MAP_RING = "#FFFFFFD9"

HUD = "prefabs/ui/hud.json"
MAP_VIEW = "prefabs/ui/map_view.json"


def full_rect(raycast=False):
    return {"type": "UIRect", "anchorMin": [0, 0], "anchorMax": [1, 1], "size": [0, 0], "raycast": raycast}


def rect(anchor=(0.5, 0.5), size=(100, 100), offset=(0, 0), pivot=None, raycast=True, stretch=False):
    """`stretch`: the element fills its parent, grown by `size` (negative: an inset)."""
    r = {"type": "UIRect", "anchor": list(anchor), "size": list(size), "offset": list(offset)}
    if stretch:
        r = {"type": "UIRect", "anchorMin": [0, 0], "anchorMax": [1, 1], "size": list(size), "offset": list(offset)}
    if pivot is not None:
        r["pivot"] = list(pivot)
    if not raycast:
        r["raycast"] = False
    return r


def text(name, words, size=32, color=WHITE, anchor=(0.5, 0.5), box=(600, 60), offset=(0, 0), align=None):
    t = {"type": "Text", "text": words, "fontSize": size, "color": color}
    if align:
        t["align"] = align
    return {"name": name, "components": [rect(anchor, box, offset, raycast=False), t]}


def label(words, size, color):
    return {"name": "Label", "components": [full_rect(), {"type": "Text", "text": words, "fontSize": size, "color": color}]}


def bind(target, type_, handler, arg=None):
    b = {"target": target, "type": type_, "handler": handler}
    if arg is not None:
        b["arg"] = arg
    return b


# The level's button-sound object (Sounds/BtnAudio, written by build_levels.sounds()): a press of
# any HUD or panel button activates it, so it clicks, and the level controller's handler switches
# it off again.
def click():
    return bind("Sounds/BtnAudio", "AudioSource", "Click")


def button(name, words, anchor, offset, size, color=SECONDARY, on_press=None, on_release=None, keys=None,
           font=None, text_color=None, active=True):
    btn = {"type": "Button"}
    if keys:
        btn["keys"] = keys
    if on_press:
        btn["onPress"] = on_press
    if on_release:
        btn["onRelease"] = on_release
    if text_color is None:
        text_color = DARK if color == SECONDARY else WHITE
    if font is None:
        font = 36 if size[1] <= 110 else 40
    obj = {"name": name, "components": [rect(anchor, size, offset), {"type": "Image", "color": color, "shape": "round"}, btn],
           "children": [label(words, font, text_color)]}
    if not active:
        obj["active"] = False
    return obj


def panel(name, title, line, buttons, width=860, active=False, line_size=30, line_name="Line"):
    """A centred card over a dark backdrop that takes every finger below it.

    `buttons` is a list of (name, words, bindings, primary) in one row, the primary last."""
    children = [
        {"name": "Shade", "components": [full_rect(raycast=True), {"type": "Image", "color": SHADE}]},
        {"name": "Card", "components": [rect(size=(width, 360), raycast=False), {"type": "Image", "color": CARD, "shape": "round"}]},
        text("Title", title, 52, WHITE, box=(width - 80, 70), offset=(0, 110)),
        text(line_name, line, line_size, SILVER, box=(width - 60, 50), offset=(0, 20)),
    ]
    n = len(buttons)
    step = 260 if n > 2 else 300
    for i, (bname, words, bindings, primary) in enumerate(buttons):
        x = (i - (n - 1) / 2) * step
        children.append(button(bname, words, (0.5, 0.5), (x, -90), (240, 110), PRIMARY if primary else SECONDARY,
                               on_press=[click()], on_release=bindings))
    obj = {"name": name, "components": [full_rect()], "children": children}
    if not active:
        obj["active"] = False
    return obj


def objective_width(objective):
    return 28 + 13.5 * len(objective)


def hud_instance(objective, pause_active=True, extra=None, no_pause_while=(), views=()):
    """The level's HUD (prefabs/ui/hud.json) with its objective, what hides the pause button,
    the play cameras its enemy bars are placed through and what the level adds."""
    s = {"ObjectiveBack": {"components": {"UIRect": {"size": [objective_width(objective), 40]}}},
         "Objective": {"components": {"Text": {"text": objective}}},
         "Pause": {"components": {"HiddenWhile": {"objects": list(no_pause_while)}}},
         "": {"components": {"FightHud": {"views": list(views)}}}}
    if not pause_active:
        s["Pause"]["active"] = False
    inst = {"prefab": HUD, "name": "Hud", "set": s}
    if extra:
        inst["children"] = extra
    return inst


def hud(pause_binding, objective, pause_active=True, extra=None, health_bar=True, no_pause_while=None):
    """The HUD canvas: the hero's health bar top-left with the objective under it, the pause
    button top-right, hidden while any of `no_pause_while` is shown (briefings, cut-ins)."""
    health = {"name": "Health", "components": [rect((0, 1), (360, 34), (60, -60), pivot=(0, 1), raycast=False),
                                               {"type": "Image", "color": HEALTH_BACK, "shape": "round"}],
              "children": [{"name": "Fill", "components": [full_rect(), {"type": "Image", "color": HEALTH, "shape": "round",
                                                                           "filled": True, "fill": 1}]}]}
    # The objective on a dark strip, so it reads over a sunlit wall as well as over the road.
    width = objective_width(objective)
    back = {"name": "ObjectiveBack", "components": [rect((0, 1), (width, 40), (52, -100), pivot=(0, 1), raycast=False),
                                                   {"type": "Image", "color": "#1B1F2499", "shape": "round"}]}
    goal = text("Objective", objective, 26, WHITE, anchor=(0, 1), box=(700, 40), offset=(66, -100), align="left")
    fix_pivot(goal, (0, 1))
    # No key of its own: P sinks a flying panther, and the back key pauses where the settings say.
    pause = button("Pause", "II", (1, 1), (-60, -60), (110, 110), SECONDARY, on_press=[click()],
                   on_release=[pause_binding], font=40, active=pause_active)
    fix_pivot(pause, (1, 1))
    if no_pause_while is not None:
        pause["components"].append({"type": "HiddenWhile", "objects": list(no_pause_while)})
    left = enemies_left()
    children = ([health] if health_bar else []) + [back, goal, left, pause, enemy_bars()] + (extra or [])
    if not health_bar:
        back["components"][0]["offset"] = [52, -60]
        goal["components"][0]["offset"] = [66, -60]
    return {"name": "Hud", "components": [{"type": "Canvas", "sortOrder": 2}, fight_hud()], "children": children}


ENEMY_BARS = 4
MAP_MARKS = 10
ENEMY_RED = "#E0442F"
MARK = "#FFC933"


def fight_hud():
    """What the HUD shows of a fight: the enemies' bars, the robots left, the minimap's marks."""
    return {"type": "FightHud", "views": [], "bars": ["Hud/EnemyBars/Bar%d" % k for k in range(ENEMY_BARS)],
            "left": "Hud/Left", "leftText": "Hud/Left/Text", "mapCamera": "MapCamera", "mapView": "MapView/View",
            "marks": ["MapView/View/Mark%d" % k for k in range(MAP_MARKS)], "topBand": 196}


def enemies_left():
    """The robots still to defeat, on a strip in the objective's row past the end of the longest
    objective, beside a level's clock (shown in a fight): where the settings' buttons, the form
    buttons and the bars over the enemies' heads leave room at 1280x720 and on phones."""
    return {"name": "Left", "active": False,
            "components": [rect((0, 1), (200, 40), (760, -100), pivot=(0, 1), raycast=False),
                           {"type": "Image", "color": "#1B1F24B3", "shape": "round"}],
            "children": [{"name": "Dot", "components": [rect((0, 0.5), (18, 18), (22, 0), raycast=False),
                                                       {"type": "Image", "color": ENEMY_RED, "shape": "round"}]},
                         {"name": "Text", "components": [rect((0, 0.5), (160, 40), (118, 0), raycast=False),
                                                        {"type": "Text", "text": "", "fontSize": 27, "color": WHITE,
                                                         "align": "left"}]}]}


def play_score(counts, label, hero, hunters, width=260):
    """A free-play hero's score on a strip under the objective, `width` units long, on a canvas of
    its own that shows only while its hero is out (the PlayScore counts it)."""
    strip = {"name": "Strip", "components": [rect((0, 1), (width, 44), (52, -110), pivot=(0, 1), raycast=False),
                                             {"type": "Image", "color": "#1B1F24B3", "shape": "round"}],
             "children": [{"name": "Text", "components": [rect((0, 0.5), (width - 28, 44), (width // 2, 0), raycast=False),
                                                         {"type": "Text", "text": "", "fontSize": 30, "color": WHITE,
                                                          "align": "left"}]}]}
    return {"name": "Score", "components": [{"type": "Canvas", "sortOrder": 2},
                                            {"type": "PlayScore", "counts": counts, "label": label, "hero": hero,
                                             "hunters": hunters, "text": hero.rsplit("/", 1)[0] + "/Score/Strip/Text"}],
            "children": [strip]}


def enemy_bars():
    """Slots for the health bars over the nearest enemies in view: a red bar with the number on it,
    40 units (22 pixels at 844x390) tall, placed over each enemy's head by the FightHud."""
    def bar(k):
        return {"name": "Bar%d" % k, "active": False,
                "components": [{"type": "UIRect", "size": [170, 40], "screenSpace": True, "raycast": False},
                               {"type": "Image", "color": "#1B1F24D9", "shape": "round"}],
                "children": [{"name": "Fill", "components": [rect((0.5, 0.5), (-8, -8), raycast=False, stretch=True),
                                                            {"type": "Image", "color": ENEMY_RED, "shape": "round",
                                                             "filled": True, "fill": 1}]},
                             {"name": "Number", "components": [full_rect(),
                                                              {"type": "Text", "text": "", "fontSize": 36, "color": WHITE}]}]}
    return {"name": "EnemyBars", "components": [full_rect()], "children": [bar(k) for k in range(ENEMY_BARS)]}


def fix_pivot(obj, pivot):
    obj["components"][0]["pivot"] = list(pivot)
    return obj


def map_view():
    """The minimap's view, top-right under the pause button, 220 units square."""
    return {"name": "MapView", "components": [{"type": "Canvas", "sortOrder": 2}], "children": [
        {"name": "Frame", "components": [rect((1, 1), (236, 236), (-52, -186), pivot=(1, 1), raycast=False),
                                         {"type": "Image", "color": MAP_RING, "shape": "ring"}]},
        {"name": "View", "components": [rect((1, 1), (220, 220), (-60, -194), pivot=(1, 1), raycast=False),
                                        {"type": "TextureView", "texture": "minimap", "round": True}],
         "children": [{"name": "HeroDot", "components": [rect((0.5, 0.5), (18, 18), raycast=False),
                                                           {"type": "Image", "color": "#D6392E", "shape": "round"}]}] +
        # The enemies in the map's circle, placed by the HUD's FightHud.
        [{"name": "Mark%d" % k, "active": False,
          "components": [{"type": "UIRect", "size": [16, 16], "screenSpace": True, "raycast": False},
                         {"type": "Image", "color": MARK, "shape": "round"}]} for k in range(MAP_MARKS)]},
    ]}


def map_camera(size=34):
    return {"name": "MapCamera", "position": [0, 60, 0], "euler": [90, 0, 0],
            "components": [{"type": "Camera", "orthographic": True, "orthographicSize": size, "targetTexture": "minimap",
                            "depth": -1}]}


def minimap(name, targets, height=60):
    """The minimap kit: follows entry i of its targets (0 robot, 1 car, 2 and 3 the panthers)."""
    return {"name": name, "components": [{"type": "Minimap", "target": targets, "mapCamera": "MapCamera", "height": height}]}
