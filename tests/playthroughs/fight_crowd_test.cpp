// The timed level's robots come to the panther a few at a time and from every side, as its
// walkthroughs meet them: never more than two melee robots within 10 m at once (one beyond the
// strike reach and within 10 m keeps the hero from fighting the one in front), and they first come
// within 10 m from all four quarters round the hero.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <ostream>
#include <set>

#include "enemies/melee_enemy.h"
#include "playthroughs/walkthrough_run.h"

namespace {

using iron::GameObject;
using iron::vec3;

struct Crowd {
  walkthroughs::Walkthrough w;
  int most;   // melee robots within 10 m of the hero at once, at most
  int sides;  // quarters round the hero the robots first come within 10 m from, at least
};

void PrintTo(const Crowd& c, std::ostream* os) { *os << c.w.file; }

// The hero on foot, or null while it drives or no hero is in play.
GameObject* heroOnFoot(iron::Scene& s) {
  for (const char* path : {"RobotHero", "MalePanther", "FemalePanther"})
    if (GameObject* o = s.findByPath(path); o && o->activeInHierarchy()) return o;
  return nullptr;
}

game::MeleeEnemy* melee(GameObject& o) {
  if (auto* m = o.get<game::EnemyPuch>()) return m;
  return o.get<game::EnemyPuch1>();
}

class FightCrowd : public ::testing::TestWithParam<Crowd> {};

TEST_P(FightCrowd, RobotsComeAFewAtATimeFromSeveralSides) {
  const Crowd& c = GetParam();
  walkthroughs::Player player(c.w);
  int most = 0;
  std::map<const GameObject*, int> cameFrom;  // robot: the quarter it first came within 10 m from
  ASSERT_TRUE(player.play([&](iron::Engine& e) {
    GameObject* hero = heroOnFoot(e.scene());
    if (!hero) return;
    const vec3 me = hero->transform.position();
    int near = 0;
    e.scene().forEachObject([&](GameObject& o) {
      game::MeleeEnemy* m = melee(o);
      if (!m || !o.activeInHierarchy() || o.destroyed() || m->healthh <= 0) return;
      const vec3 at = o.transform.position();
      if (std::hypot(at.x - me.x, at.z - me.z) > 10) return;
      ++near;
      const double bearing = std::atan2(at.x - me.x, at.z - me.z) * 180 / M_PI;  // from +z toward +x
      cameFrom.emplace(&o, static_cast<int>(std::lround(bearing / 90.0) + 4) % 4);
    });
    most = std::max(most, near);
  })) << player.engine->error();
  std::set<int> sides;
  for (const auto& [robot, side] : cameFrom) sides.insert(side);
  std::printf("[ crowd     ] %-16s at most %d robots within 10 m; %zu came, from %zu sides\n",
              walkthroughs::nameOf(c.w).c_str(), most, cameFrom.size(), sides.size());
  EXPECT_GE(most, 1) << "no robot ever came near";
  EXPECT_LE(most, c.most);
  EXPECT_GE(static_cast<int>(sides.size()), c.sides);
}

INSTANTIATE_TEST_SUITE_P(Fights, FightCrowd,
                         ::testing::Values(Crowd{walkthroughs::kAll[9], 2, 4},   // level 9: the male panther
                                           Crowd{walkthroughs::kAll[10], 2, 4}), // and the female
                         [](const auto& i) { return walkthroughs::nameOf(i.param.w); });

}  // namespace
