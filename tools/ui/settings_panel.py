"""Writes content/prefabs/ui/settings_panel.json: the settings panel and its controls layout mode.

Run from the repository root: python3 tools/ui/settings_panel.py
"""

import json
import os

CARD = "#1B1F24"
SHADE = "#22252A99"
BUTTON = "#C8CDD2B3"
PRIMARY = "#D6392EB3"
DARK = "#22252A"
WHITE = "#FFFFFF"
GREY = "#C8CDD2"


def rect(offset, size, anchor=(0.5, 0.5), pivot=None, raycast=True):
    r = {"type": "UIRect", "anchor": list(anchor), "offset": list(offset), "size": list(size)}
    if pivot:
        r["pivot"] = list(pivot)
    if not raycast:
        r["raycast"] = False
    return r


def stretch(raycast=False):
    r = {"type": "UIRect", "anchorMin": [0, 0], "anchorMax": [1, 1], "size": [0, 0]}
    if not raycast:
        r["raycast"] = False
    return r


def text(name, words, offset, size, font=34, color=WHITE, align="center", anchor=(0.5, 0.5)):
    return {"name": name, "components": [rect(offset, size, anchor, raycast=False),
                                         {"type": "Text", "text": words, "fontSize": font, "color": color, "align": align}]}


def button(name, label, offset, size, handler, color=BUTTON, label_color=DARK, font=34, anchor=(0.5, 0.5), pivot=None):
    return {"name": name, "components": [
        rect(offset, size, anchor, pivot),
        {"type": "Image", "color": color, "shape": "round"},
        {"type": "Button", "onRelease": [{"target": "Settings", "type": "SettingsPanel", "handler": handler}]}],
        "children": [{"name": "Label", "components": [stretch(), {"type": "Text", "text": label, "fontSize": font,
                                                                  "color": label_color}]}]}


# The pages sit right of the tabs: a label column and the row's buttons.
LABEL_X, MINUS_X, VALUE_X, PLUS_X, TOGGLE_X = -80, 170, 290, 410, 290
ROWS = [120, 0, -120, -240]


def stepper(name, label, y, down, up):
    return {"name": name, "components": [rect((0, y), (10, 10), raycast=False)], "children": [
        text("Label", label, (LABEL_X, 0), (330, 60), align="left"),
        button("Down", "-", (MINUS_X - 0, 0), (100, 100), down, font=48),
        text("Value", "", (VALUE_X, 0), (140, 60), font=36),
        button("Up", "+", (PLUS_X, 0), (100, 100), up, font=48),
    ]}


def toggle(name, label, y, handler):
    return {"name": name, "components": [rect((0, y), (10, 10), raycast=False)], "children": [
        text("Label", label, (LABEL_X, 0), (330, 60), align="left"),
        button("Toggle", "", (TOGGLE_X, 0), (320, 100), handler),
    ]}


def page(name, rows, active):
    o = {"name": name, "components": [stretch()], "children": rows}
    if not active:
        o["active"] = False
    return o


panel = {"name": "Panel", "active": False, "components": [stretch()], "children": [
    {"name": "Shade", "components": [stretch(raycast=True), {"type": "Image", "color": SHADE}]},
    {"name": "Card", "components": [rect((0, 0), (1160, 640), raycast=False), {"type": "Image", "color": CARD, "shape": "round"}]},
    text("Title", "Settings", (-130, 250), (600, 70), font=52),
    button("Close", "Close", (440, 250), (220, 100), "Close", color=PRIMARY, label_color=WHITE),
    button("SoundTab", "Sound", (-430, 110), (230, 100), "ShowSound"),
    button("GraphicsTab", "Graphics", (-430, -10), (230, 100), "ShowGraphics"),
    button("ControlsTab", "Controls", (-430, -130), (230, 100), "ShowControls"),
    button("MoveControls", "Move controls", (-430, -250), (230, 100), "StartLayout", font=28),
    {"name": "MoveHint", "active": False, "components": [
        rect((-430, -250), (240, 100), raycast=False),
        {"type": "Text", "text": "Move the controls from a level's pause panel", "fontSize": 22, "color": GREY}]},
    page("SoundPage", [
        stepper("Music", "Music volume", ROWS[0], "MusicDown", "MusicUp"),
        stepper("Sound", "Sound volume", ROWS[1], "SoundDown", "SoundUp"),
        toggle("Vibration", "Vibration", ROWS[2], "ToggleVibration"),
    ], True),
    page("GraphicsPage", [
        toggle("Shadows", "Shadows", ROWS[0], "ToggleShadows"),
        toggle("RenderScale", "Render scale", ROWS[1], "NextRenderScale"),
        toggle("FrameRate", "Frame rate cap", ROWS[2], "ToggleFrameCap"),
    ], False),
    page("ControlsPage", [
        stepper("Size", "Controls size", ROWS[0], "SizeDown", "SizeUp"),
        stepper("Opacity", "Controls opacity", ROWS[1], "OpacityDown", "OpacityUp"),
        toggle("LeftHanded", "Left-handed", ROWS[2], "ToggleLeftHanded"),
        toggle("BackPauses", "Back key pauses", ROWS[3], "ToggleBackPauses"),
    ], False),
]}

layout = {"name": "Layout", "active": False, "components": [stretch()], "children": [
    # Over the whole screen: every finger drags, none presses a control.
    {"name": "Catcher", "components": [stretch(raycast=True), {"type": "Image", "color": "#22252A40"},
                                       {"type": "ControlsDragger"}]},
    # Top left, where the health bar is in play and no control stands.
    {"name": "HintCard", "components": [rect((60, -60), (560, 230), anchor=(0, 1), pivot=(0, 1), raycast=False),
                                        {"type": "Image", "color": CARD + "D9", "shape": "round"}]},
    {"name": "Hint", "components": [rect((80, -70), (520, 80), anchor=(0, 1), pivot=(0, 1), raycast=False),
                                    {"type": "Text", "text": "Drag each control to where your thumb wants it",
                                     "fontSize": 28, "color": WHITE}]},
    button("Reset", "Reset", (80, -165), (240, 100), "ResetLayout", anchor=(0, 1), pivot=(0, 1)),
    button("Done", "Done", (360, -165), (240, 100), "EndLayout", color=PRIMARY, label_color=WHITE, anchor=(0, 1),
           pivot=(0, 1)),
]}

prefab = {
    "name": "Settings",
    "components": [
        {"type": "Canvas", "sortOrder": 50},
        {"type": "SettingsPanel", "Panel": "./Panel", "SoundPage": "./Panel/SoundPage",
         "GraphicsPage": "./Panel/GraphicsPage", "ControlsPage": "./Panel/ControlsPage",
         "SoundTab": "./Panel/SoundTab", "GraphicsTab": "./Panel/GraphicsTab", "ControlsTab": "./Panel/ControlsTab",
         "MoveControls": "./Panel/MoveControls", "MoveHint": "./Panel/MoveHint", "Layout": "./Layout",
         "Click": "./Click", "hideInLayout": []},
    ],
    "children": [
        {"name": "Click", "active": False, "components": [{"type": "AudioSource", "clip": "click", "playOnActivate": True}]},
        panel,
        layout,
    ],
}


def fix_targets(o):
    # Bindings name the prefab's root from inside it.
    for c in o.get("components", []):
        for key in ("onPress", "onRelease"):
            for b in c.get(key, []):
                if b["target"] == "Settings":
                    b["target"] = "."
    for k in o.get("children", []):
        fix_targets(k)


fix_targets(prefab)
out = os.path.join("content", "prefabs", "ui", "settings_panel.json")
with open(out, "w") as f:
    json.dump(prefab, f, indent=1)
    f.write("\n")
print("wrote", out)
