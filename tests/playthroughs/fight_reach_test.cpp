// A melee robot of the shipped levels and the hero stood face to face at one distance after
// another, both held there frame by frame: wherever the robot's strike lands on the hero, the
// hero's punch lands on the robot too; and every strike is announced, its first contact coming
// 0.3 s of real time or more after its punching loop began.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

#include "app/game_run.h"
#include "enemies/enemy_life.h"
#include "enemies/melee_enemy.h"
#include "iron/anim.h"
#include "iron/content.h"
#include "iron/engine.h"
#include "iron/ui.h"
#include "platform/prefs_sqlite.h"
#include "support/test_support.h"

namespace {

using iron::GameObject;
using iron::vec3;

struct Fighter {
  int scene, hero;
  const char* body;   // the hero's object
  const char* punch;  // its punch button
  const char* what;
};

const Fighter kFighters[] = {
    {2, 2, "MalePanther", "MalePanther/PantherCanvas/Actions/Punch", "the male panther"},
    {2, 3, "FemalePanther", "FemalePanther/PantherCanvas/Actions/Punch", "the female panther"},
    {11, 2, "RobotHero", "RobotHero/RobotCanvas/Punch", "the robot"},
};

void PrintTo(const Fighter& f, std::ostream* os) { *os << f.what; }

struct Bout {
  bool struck = false;  // the robot's strike took health off the hero
  bool hurt = false;    // the hero's punch took health off the robot
  double firstContact = 1e9;  // the earliest contact, in real seconds after its loop began
};

// The first melee robot of the level, `d` metres in front of the hero, the other enemies away.
Bout fight(const Fighter& f, float d) {
  testing_support::registerAllTypes();
  std::string err;
  app::RunDescription desc;
  desc.catalogue = iron::Catalogue::load(IRONSHIFT_TEST_DIR "/../content", err);
  desc.prefs = std::make_unique<iron::SqlitePrefs>(":memory:");
  desc.scene = f.scene;
  desc.hero = f.hero;
  app::GameRun run(std::move(desc));
  EXPECT_TRUE(run.start());
  iron::Engine& e = run.engine();
  iron::Scene& s = e.scene();
  GameObject* hero = s.findByPath(f.body);
  game::MeleeEnemy* robot = nullptr;
  s.forEachObject([&](GameObject& o) {
    if (auto* m = o.get<game::EnemyPuch>()) {
      if (!robot) robot = m;
      else o.setActive(false);
    }
    if (o.get<game::EnemyPuch1>() || o.get<game::EnemyControl>()) o.setActive(false);
  });
  EXPECT_TRUE(hero && robot);
  if (!hero || !robot) return {};
  iron::Image* bar = s.findByPath("Hud/Health/Fill")->get<iron::Image>();
  iron::ClipPlayer* clips = robot->Enemy.peek();
  const vec3 at = hero->transform.position();
  const iron::quat facing = hero->transform.rotation();
  const vec3 ahead = facing * vec3(0, 0, 1);
  Bout b;
  std::vector<iron::InputEvent> events;
  float lastBar = bar->fill(), lastHealth = robot->healthh;
  for (int n = 0; n < 60 * 5; ++n) {
    events.clear();
    // From the third second, the punch held 0.45 s of every 0.6 s.
    const int k = n - 180;
    if (k >= 0 && k % 36 == 0) events.push_back({iron::InputEvent::Press, 0, 0, 0, {}, f.punch});
    if (k >= 0 && k % 36 == 27) events.push_back({iron::InputEvent::Release, 0, 0, 0, {}, f.punch});
    hero->transform.setPosition(at);
    hero->transform.setRotation(facing);
    robot->transform().setPosition(at + ahead * d);
    EXPECT_TRUE(run.step(events, 1.0 / 60.0));
    if (bar->fill() < lastBar) {
      b.struck = true;
      if (clips && clips->isPlaying("punching"))
        for (const auto& st : clips->states())
          if (st.clip->name == "punching")
            b.firstContact = std::min<double>(b.firstContact, std::fmod(st.time, st.clip->length) / clips->speed("punching"));
    }
    if (robot->healthh < lastHealth) b.hurt = true;
    lastBar = bar->fill();
    lastHealth = robot->healthh;
  }
  return b;
}

class FightReach : public ::testing::TestWithParam<Fighter> {};

TEST_P(FightReach, ThePunchLandsWhereverTheRobotsStrikeLands) {
  const Fighter& f = GetParam();
  int struckAt = 0;
  for (float d = 1.0f; d <= 4.01f; d += 0.25f) {
    SCOPED_TRACE(testing::Message() << f.what << " " << d << " m from the robot");
    const Bout b = fight(f, d);
    if (!b.struck) continue;
    ++struckAt;
    EXPECT_TRUE(b.hurt) << "struck, the hero's punch must land back";
    EXPECT_GE(b.firstContact, 0.3) << "a strike connects only after its wind-up";
  }
  EXPECT_GT(struckAt, 4) << "the robot strikes from a range of distances";
}

INSTANTIATE_TEST_SUITE_P(Heroes, FightReach, ::testing::ValuesIn(kFighters),
                         [](const ::testing::TestParamInfo<Fighter>& i) { return std::string(i.param.body); });

}  // namespace
