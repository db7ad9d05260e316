"""Reads and writes the level files of content/levels/: one JSON file a level, by hand.

A level file describes what is the level's own: its city (roads, seed, the kinds of some blocks),
where the hero starts, the enemies, the traffic and props, the chased car's route, the texts.
build_levels.py turns it into the scene (content/scenes/NAME.json) with the shared pieces (the
hero rigs, the HUD, the panels, the city kit) as prefab instances. docs/content.md lists the keys.
"""

import json
import os

# Road lines of the two city sizes: five roads each way (four blocks) or seven (six blocks).
ROADS = {"small": [-88, -44, 0, 44, 88], "large": [-132, -88, -44, 0, 44, 88, 132]}

KINDS = ("fight", "chase", "timed")
TIMES = ("day", "morning", "dusk", "night")  # city.TIMES holds how each looks

# Every key a level file may hold; any other is a typo and refused.
KEYS = {
    "kind", "about", "title", "objective", "won", "city", "hero", "form", "armed", "start", "yaw", "fog_end", "time",
    "health", "enemies", "heavies", "shooters", "navs", "props", "traffic",
    "mission", "car", "car_speed", "route", "driveway", "hideout", "briefing_title",
    "seconds", "movie_target", "briefing", "pause_active", "gunmen", "hunting", "wake_range", "tips",
}
REQUIRED = {"kind", "title", "objective", "won", "city", "start", "yaw", "health", "enemies"}
CITY_KEYS = {"roads", "roads_z", "seed", "blocks"}


class LevelFileError(ValueError):
    pass


def _tuples(v):
    return tuple(_tuples(x) for x in v) if isinstance(v, list) else v


def _roads(path, v):
    if isinstance(v, str):
        if v not in ROADS:
            raise LevelFileError("%s: city roads %r is none of %s" % (path, v, ", ".join(sorted(ROADS))))
        return list(ROADS[v])
    return list(v)


def parse(path, data):
    """The description the generator builds from: the file's keys, with the city's read into the
    road lines (xs, zs), the seed and the block kinds by (column, row)."""
    if not isinstance(data, dict):
        raise LevelFileError("%s: a level file holds one JSON object" % path)
    unknown = sorted(set(data) - KEYS)
    if unknown:
        raise LevelFileError("%s: unknown keys %s" % (path, ", ".join(unknown)))
    missing = sorted(REQUIRED - set(data))
    if missing:
        raise LevelFileError("%s: missing keys %s" % (path, ", ".join(missing)))
    if data["kind"] not in KINDS:
        raise LevelFileError("%s: kind %r is none of %s" % (path, data["kind"], ", ".join(KINDS)))
    if data.get("time", "day") not in TIMES:
        raise LevelFileError("%s: time %r is none of %s" % (path, data["time"], ", ".join(TIMES)))
    city = data["city"]
    bad = sorted(set(city) - CITY_KEYS)
    if bad or "roads" not in city or "seed" not in city:
        raise LevelFileError("%s: city needs roads and seed, may have roads_z and blocks%s"
                             % (path, (", not " + ", ".join(bad)) if bad else ""))
    d = {k: _tuples(v) for k, v in data.items() if k not in ("city", "about")}
    d["file"] = os.path.splitext(os.path.basename(path))[0]
    d["xs"] = _roads(path, city["roads"])
    if "roads_z" in city:
        d["zs"] = _roads(path, city["roads_z"])
    d["seed"] = city["seed"]
    if "blocks" in city:
        blocks = {}
        for key, kind in city["blocks"].items():
            try:
                i, j = (int(p) for p in key.split(","))
            except ValueError:
                raise LevelFileError("%s: block %r is not \"column,row\"" % (path, key)) from None
            blocks[(i, j)] = kind
        d["blocks"] = blocks
    return d


def load(path):
    with open(path) as f:
        try:
            data = json.load(f)
        except json.JSONDecodeError as e:
            raise LevelFileError("%s: %s" % (path, e)) from None
    return parse(path, data)


def level_paths(folder):
    """The level files in play order: level01.json, level02.json, ... (free play is apart)."""
    names = sorted(n for n in os.listdir(folder) if n.startswith("level") and n.endswith(".json"))
    return [os.path.join(folder, n) for n in names]


def dumps(data, width=110):
    """A level file as a person would write it: a key a line, long lists an item a line."""
    lines = []
    for k, v in data.items():
        one = json.dumps(v, separators=(", ", ": "), ensure_ascii=False)
        if len(one) + len(k) + 6 > width and isinstance(v, list):
            items = ",\n".join("    " + json.dumps(x, separators=(", ", ": "), ensure_ascii=False) for x in v)
            one = "[\n" + items + "\n  ]"
        lines.append("  %s: %s" % (json.dumps(k), one))
    return "{\n" + ",\n".join(lines) + "\n}\n"


FREEPLAY_KEYS = {"about", "title", "fog_end", "pause_line", "choose_line", "ground", "paint", "trees", "lamps",
                 "containers", "crates", "boats", "sheds", "walker", "submarine", "fighter", "overview"}


def load_freeplay(path):
    """Free play's file: its ground and paint as boxes and cylinders, its props, where each of
    its three heroes and their hunters start, and its texts."""
    with open(path) as f:
        try:
            data = json.load(f)
        except json.JSONDecodeError as e:
            raise LevelFileError("%s: %s" % (path, e)) from None
    keys = set(data) if isinstance(data, dict) else set()
    if keys != FREEPLAY_KEYS | ({"about"} & keys):
        raise LevelFileError("%s: unknown keys %s, missing keys %s" % (
            path, ", ".join(sorted(keys - FREEPLAY_KEYS)) or "none", ", ".join(sorted(FREEPLAY_KEYS - keys - {"about"})) or "none"))
    return data
