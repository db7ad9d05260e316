// The HUD pointer: over its target when the target is in view, at the screen's edge with its
// arrow toward it when not, the distance on its label, the nearest running target chosen, and
// clear of the rest of the screen.
#include <gtest/gtest.h>

#include <string>

#include "iron/hud_pointer.h"
#include "iron/ui.h"
#include "support/test_support.h"

using namespace iron;
using testing_support::TempContent;
using testing_support::TestGame;

namespace {

// A camera 5 units above the hero looking north (+Z) along the ground, the hero at the origin,
// two targets placed by the case, and the pointer's marker on a canvas.
// `extra`: more of the HUD canvas' children, after the marker; `more`: more of the pointer's
// fields.
std::string pointerScene(vec3 a, vec3 b, bool offScreenOnly = false, bool bActive = true, const std::string& extra = "",
                         const std::string& more = "") {
  auto at = [](vec3 p) {
    return "[" + std::to_string(p.x) + ", " + std::to_string(p.y) + ", " + std::to_string(p.z) + "]";
  };
  return R"({"objects": [
    {"name": "Hero"},
    {"name": "Cam", "position": [0, 5, 0], "components": [{"type": "Camera", "fieldOfView": 60}]},
    {"name": "A", "position": )" + at(a) + R"(},
    {"name": "B", "active": )" + (bActive ? "true" : "false") + R"(, "position": )" + at(b) + R"(},
    {"name": "Hud", "components": [{"type": "Canvas"},
      {"type": "HudPointer", "targets": ["A", "B"], "from": ["Hero"], "views": ["Cam"], "marker": "Hud/Marker",
       "arrow": "Hud/Marker/Arrow", "label": "Hud/Marker/Label", "lift": 0, "offScreenOnly": )" +
         (offScreenOnly ? "true" : "false") + more + R"(}],
     "children": [{"name": "Marker", "components": [{"type": "UIRect", "screenSpace": true, "size": [100, 100]}],
       "children": [{"name": "Arrow", "components": [{"type": "UIRect"}, {"type": "Text"}]},
                    {"name": "Label", "components": [{"type": "UIRect"}, {"type": "Text"}]}]})" + extra + R"(]}]})";
}

struct Seen {
  bool shown;
  vec2 at;  // the marker's normalized screen position
  std::string arrow, label;
};

Seen look(TempContent& content, const std::string& scene) {
  content.scene(0, scene);
  EngineConfig cfg;
  cfg.width = 844;
  cfg.height = 390;
  TestGame game(content, cfg);
  EXPECT_TRUE(game.start(0));
  game.run(0.1);
  GameObject* m = game.find("Hud/Marker");
  EXPECT_TRUE(game.faults().empty());
  return {m->activeInHierarchy(), {m->transform.localPosition().x, m->transform.localPosition().y},
          game.find("Hud/Marker/Arrow")->get<Text>()->text, game.find("Hud/Marker/Label")->get<Text>()->text};
}

const std::string kDown = "\u25BC", kRight = "\u25B6", kUpArrow = "\u25B2", kLeft = "\u25C0";

TEST(HudPointer, StandsOverATargetInViewAndAtTheEdgeTowardOneOutOfIt) {
  struct Case {
    const char* what;
    vec3 target;
    std::string arrow;
    vec2 lo, hi;  // where the marker may stand
    const char* label;
  };
  // The marker is 100 units of a 1280x720 reference: on 844x390 about 54 px, a share of 0.064
  // of the width and 0.14 of the height, plus the edge.
  const Case cases[] = {
      {"ahead and in view: over it, pointing down at it", {0, 0, 40}, kDown, {0.49f, 0.3f}, {0.51f, 0.5f}, "40 m"},
      {"far to the right: at the right edge", {60, 5, 10}, kRight, {0.9f, 0.45f}, {0.99f, 0.99f}, "61 m"},
      {"far to the left: at the left edge", {-60, 5, 10}, kLeft, {0.01f, 0.45f}, {0.1f, 0.99f}, "61 m"},
      {"high above: at the top", {0, 80, 20}, kUpArrow, {0.49f, 0.8f}, {0.51f, 0.99f}, "20 m"},
      {"straight behind: at the bottom", {0, 0, -30}, kDown, {0.49f, 0.01f}, {0.51f, 0.2f}, "30 m"},
      {"behind on the right: at the right edge, not mirrored left", {30, 5, -30}, kRight, {0.9f, 0.01f},
       {0.99f, 0.99f}, "42 m"},
  };
  TempContent content;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Seen s = look(content, pointerScene(c.target, {0, 0, 500}));
    EXPECT_TRUE(s.shown);
    EXPECT_EQ(s.arrow, c.arrow);
    EXPECT_EQ(s.label, c.label);
    EXPECT_GE(s.at.x, c.lo.x);
    EXPECT_LE(s.at.x, c.hi.x);
    EXPECT_GE(s.at.y, c.lo.y);
    EXPECT_LE(s.at.y, c.hi.y);
  }
}

TEST(HudPointer, PointsAtTheNearestRunningTargetAndCanHideWhileItIsInView) {
  TempContent content;
  {
    SCOPED_TRACE("the nearer of two: B on the left beats A far ahead");
    const Seen s = look(content, pointerScene({0, 0, 90}, {-30, 0, 0}));
    EXPECT_EQ(s.arrow, kLeft);
    EXPECT_EQ(s.label, "30 m");
  }
  {
    SCOPED_TRACE("an inactive target is passed over");
    const Seen s = look(content, pointerScene({0, 0, 90}, {-30, 0, 0}, false, false));
    EXPECT_EQ(s.arrow, kDown);
    EXPECT_EQ(s.label, "90 m");
  }
  {
    SCOPED_TRACE("off-screen only: hidden while the target is in view");
    EXPECT_FALSE(look(content, pointerScene({0, 0, 40}, {0, 0, 500}, true)).shown);
  }
  {
    SCOPED_TRACE("off-screen only: shown when it is not");
    const Seen s = look(content, pointerScene({0, 0, -40}, {0, 0, 500}, true));
    EXPECT_TRUE(s.shown);
    EXPECT_EQ(s.arrow, kDown);
  }
}

TEST(HudPointer, KeepsClearOfTheRestOfTheScreenButWhatItMayCover) {
  // A column down the right edge (a minimap and its buttons), 260 units wide, where the marker of
  // a target far to the right would stand.
  const std::string column =
      R"(, {"name": "Column", "components": [{"type": "UIRect", "anchor": [1, 0.5], "pivot": [1, 0.5], "size": [260, 720],
           "raycast": false}, {"type": "Image"}]})";
  TempContent content;
  for (const bool mayCover : {false, true}) {
    SCOPED_TRACE(mayCover ? "the column is one it may cover" : "the column is to be kept clear of");
    content.scene(0, pointerScene({60, 5, 10}, {0, 0, 500}, false, true, column,
                                  mayCover ? R"(, "mayCover": ["Hud/Column"])" : ""));
    EngineConfig cfg;
    cfg.width = 844;
    cfg.height = 390;
    TestGame game(content, cfg);
    ASSERT_TRUE(game.start(0));
    game.run(0.1);
    const Rect marker = game.find("Hud/Marker")->get<UIRect>()->rect;
    const Rect col = game.find("Hud/Column")->get<UIRect>()->rect;
    ASSERT_GT(col.size().x, 100.0f);
    EXPECT_EQ(game.find("Hud/Marker/Arrow")->get<Text>()->text, kRight);
    if (mayCover) {
      EXPECT_GT(marker.max.x, col.min.x) << "at the edge, over the column";
    } else {
      EXPECT_LE(marker.max.x, col.min.x) << "beside the column";
      EXPECT_GT(marker.min.x, col.min.x - marker.size().x * 1.5f) << "the nearest place clear of it";
    }
    EXPECT_TRUE(game.faults().empty());
  }
}

}  // namespace
