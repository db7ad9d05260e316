"""The level files of content/levels/ and the scenes generated from them."""

import json
import os
import shutil
import sys
import tempfile
import unittest

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tools", "levels"))

import build_levels  # noqa: E402
import level_files as LF  # noqa: E402


class GeneratedScenes(unittest.TestCase):
    def test_the_committed_files_are_what_the_level_files_make(self):
        stale = build_levels.stale()
        self.assertEqual(stale, [], "stale generated content; run python3 tools/levels/build_levels.py")

    def test_a_hand_edit_of_a_generated_scene_or_a_missing_prefab_is_found(self):
        with tempfile.TemporaryDirectory() as tmp:
            for rel in ("scenes", "prefabs", "test", "catalogue.json"):
                src, dst = os.path.join(build_levels.CONTENT, rel), os.path.join(tmp, rel)
                (shutil.copytree if os.path.isdir(src) else shutil.copy)(src, dst)
            with open(os.path.join(tmp, "scenes", "level04.json"), "a") as f:
                f.write(" ")
            os.remove(os.path.join(tmp, "prefabs", "ui", "fail_panel.json"))
            self.assertEqual(build_levels.stale(tmp), ["prefabs/ui/fail_panel.json (missing)", "scenes/level04.json"])


class LevelFile(unittest.TestCase):
    def setUp(self):
        with open(os.path.join(build_levels.LEVEL_FILES, "level03.json")) as f:
            self.good = json.load(f)

    def test_the_city_reads_into_road_lines_and_blocks_by_column_and_row(self):
        d = LF.parse("level03.json", dict(self.good, city={"roads": "small", "roads_z": [-40, 0, 40], "seed": 3,
                                                            "blocks": {"1,0": "park"}}))
        self.assertEqual((d["xs"], d["zs"], d["seed"], d["blocks"]), (LF.ROADS["small"], [-40, 0, 40], 3, {(1, 0): "park"}))
        self.assertEqual(d["file"], "level03")
        self.assertNotIn("about", d)

    def test_a_faulty_file_is_refused_with_its_name_and_the_fault(self):
        def without(key):
            return {k: v for k, v in self.good.items() if k != key}
        cases = [
            (dict(self.good, enemeis=[]), "unknown keys enemeis"),
            (without("won"), "missing keys won"),
            (dict(self.good, kind="race"), "kind 'race'"),
            (dict(self.good, time="noon"), "time 'noon'"),
            (dict(self.good, city={"roads": "huge", "seed": 1}), "city roads 'huge'"),
            (dict(self.good, city={"roads": "small"}), "city needs roads and seed"),
            (dict(self.good, city={"roads": "small", "seed": 1, "blocks": {"2-2": "park"}}), "block '2-2'"),
            ([], "one JSON object"),
        ]
        for data, fault in cases:
            with self.subTest(fault=fault):
                with self.assertRaises(LF.LevelFileError) as e:
                    LF.parse("levels/level03.json", data)
                self.assertIn("levels/level03.json: ", str(e.exception))
                self.assertIn(fault, str(e.exception))


if __name__ == "__main__":
    unittest.main()
