// The fights read at a glance on a phone's 844x390 screen, watched frame by frame through the
// fight walkthroughs: the nearest enemies in view carry a health bar with their health's number
// on it, tall enough to read and clear of each other and of the controls; the HUD counts the
// robots left to defeat; the minimap marks the enemies near the hero.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "enemies/melee_enemy.h"
#include "iron/ui.h"
#include "playthroughs/walkthrough_run.h"

namespace {

using iron::GameObject;

bool overlap(const iron::Rect& a, const iron::Rect& b) {
  return a.min.x < b.max.x && b.min.x < a.max.x && a.min.y < b.max.y && b.min.y < a.max.y;
}

struct Seen {
  int barFrames = 0, markFrames = 0;
  std::vector<std::string> counts;  // each count the HUD showed, in turn
};

std::string robotsLeft(int n) { return std::to_string(n) + (n == 1 ? " robot left" : " robots left"); }

class FightHud : public ::testing::TestWithParam<walkthroughs::Walkthrough> {};

TEST_P(FightHud, BarsCountAndMarksReadAt844x390) {
  walkthroughs::Player player(GetParam(), 844, 390);
  Seen seen;
  std::set<std::string> overlapping;  // bar on element, in the last frame
  const bool played = player.play([&](iron::Engine& e) {
    iron::Scene& s = e.scene();
    const float scale = s.findByPath("Hud")->get<iron::Canvas>()->scale;
    std::vector<const iron::UIRect*> bars;
    for (int k = 0; k < 4; ++k) {
      GameObject* bar = s.findByPath("Hud/EnemyBars/Bar" + std::to_string(k));
      ASSERT_NE(bar, nullptr);
      if (!bar->activeInHierarchy()) continue;
      const auto* r = bar->get<iron::UIRect>();
      ASSERT_TRUE(r->laidOut);
      bars.push_back(r);
      EXPECT_GE(r->rect.size().y, 14.0f);
      EXPECT_GE(bar->child("Number")->get<iron::Text>()->fontSize * scale, 14.0f);
      EXPECT_FALSE(bar->child("Number")->get<iron::Text>()->text.empty());
    }
    // Clear of each other and of every other element drawn on the screen but the backdrops. The
    // bars are placed by the last frame's layout, so an element that has only just appeared may
    // be met for one frame: an overlap that lasts two frames is a fault.
    std::set<std::string> now;
    for (size_t i = 0; i < bars.size(); ++i) {
      for (size_t j = i + 1; j < bars.size(); ++j) EXPECT_FALSE(overlap(bars[i]->rect, bars[j]->rect));
      for (const iron::UIRect* r : e.ui().drawList()) {
        const bool inBar = r == bars[i] || r->gameObject->parent() == bars[i]->gameObject;
        const iron::vec2 size = r->rect.size();
        if (inBar || size.x * size.y > 844 * 390 * 0.25f || !overlap(bars[i]->rect, r->rect)) continue;
        const std::string pair = bars[i]->gameObject->name + " on " + r->gameObject->path();
        EXPECT_EQ(overlapping.count(pair), 0u) << pair;
        now.insert(pair);
      }
    }
    overlapping = now;
    if (!bars.empty()) ++seen.barFrames;
    for (int k = 0; k < 10; ++k)
      if (s.findByPath("MapView/View/Mark" + std::to_string(k))->activeInHierarchy()) {
        ++seen.markFrames;
        break;
      }
    if (GameObject* left = s.findByPath("Hud/Left"); left->activeInHierarchy()) {
      const std::string& now = left->child("Text")->get<iron::Text>()->text;
      if (seen.counts.empty() || seen.counts.back() != now) seen.counts.push_back(now);
    }
  });
  ASSERT_TRUE(played);
  EXPECT_GT(seen.barFrames, 60) << "an enemy's bar shown for a second or more";
  EXPECT_GT(seen.markFrames, 60) << "enemies marked on the minimap";
  // From the level's number down by one a kill, to none left as the last robot goes.
  const int level = GetParam().scene - 1;
  std::vector<std::string> expected;
  for (int n = level; n >= 0; --n) expected.push_back(robotsLeft(n));
  EXPECT_EQ(seen.counts, expected);
  EXPECT_TRUE(player.faults().empty());
}

INSTANTIATE_TEST_SUITE_P(Fights, FightHud,
                         // Levels 1, 2 and 9: their walkthroughs touch the stick at 844x390 as at
                         // 1280x720 (level 10's walks are planned at 1280x720 only).
                         ::testing::Values(walkthroughs::kAll[0], walkthroughs::kAll[2], walkthroughs::kAll[9]),
                         [](const ::testing::TestParamInfo<walkthroughs::Walkthrough>& i) {
                           return walkthroughs::nameOf(i.param);
                         });

}  // namespace
