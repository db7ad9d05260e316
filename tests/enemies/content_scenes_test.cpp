// The enemy and chase prefabs in whole scenes with physics: the robot hero's punches wear a
// melee robot down, shells hit a shooting robot and a crate, and a chase runs from the robbers'
// walk to a won bar or to the fight at the hideout.
#include <gtest/gtest.h>

#include <cmath>

#include "enemies/enemy_life.h"
#include "enemies/melee_enemy.h"
#include "enemies/shooting.h"
#include "missions/path_traffic.h"
#include "missions/robber_chase.h"
#include "iron/content.h"
#include "iron/engine.h"
#include "platform/prefs_sqlite.h"
#include "platform/systems.h"
#include "iron/ui.h"
#include "shell/game_state.h"
#include "shell/main_menu.h"
#include "support/test_support.h"

using namespace game;

namespace {

// An engine on the game's content with the enemies' test catalogue.
class ContentGame {
 public:
  // The shared statics are reset first because they survive from one test to the next in the same
  // process, and the hero choice is written last so that the reset cannot undo it. A failed load
  // throws, since gtest's fatal assertions cannot be used in a constructor. The caller still has
  // to start a scene.
  explicit ContentGame(int hero = 1) {
    testing_support::registerAllTypes();
    resetSharedStatics();
    std::string err;
    catalogue_ = iron::Catalogue::load(IRONSHIFT_TEST_DIR "/../content", err, "test/enemies_catalogue.json");
    if (!catalogue_) throw std::runtime_error(err);
    iron::EngineConfig cfg;
    cfg.contentRoot = IRONSHIFT_TEST_DIR "/../content";
    engine = std::make_unique<iron::Engine>(cfg, catalogue_, &prefs, sharedStatics());
    iron::attachCoreSystems(*engine);
    MainMenu::counter = hero;
  }
  bool frame(const std::vector<iron::InputEvent>& e = {}) { return engine->frame(e, 1.0 / 60); }
  // The frame count is rounded, not truncated, so a product a hair below a whole number does not
  // lose a frame: `run(0.1)` is 6 frames and `run(0.5)` is 30.
  void run(double seconds) {
    for (long long i = 0; i < std::llround(seconds * 60); ++i) frame();
  }
  // Runs until `done` holds, at most `seconds`; false if it never did.
  template <class F>
  bool runUntil(double seconds, F done) {
    // The condition is tested before each frame and once more after the last. One that already
    // holds costs no frame, and one that comes true in the final frame still counts.
    for (long long i = 0; i < std::llround(seconds * 60); ++i) {
      if (done()) return true;
      frame();
    }
    return done();
  }
  // Sends a single event and runs one frame with it. After a press the button stays held through
  // later `run` calls until the matching release is sent.
  void press(const std::string& path, bool down) {
    iron::InputEvent e{down ? iron::InputEvent::Press : iron::InputEvent::Release};
    e.path = path;
    frame({e});
  }
  void tap(const std::string& path) {
    press(path, true);
    press(path, false);
  }
  iron::GameObject* find(const std::string& path) { return engine->scene().findByPath(path); }
  // A missing object counts as inactive, so an `EXPECT_FALSE` on this also passes when the path
  // does not exist.
  bool active(const std::string& path) {
    iron::GameObject* o = find(path);
    return o && o->activeInHierarchy();
  }
  std::vector<std::string> faults() const {
    std::vector<std::string> out;
    for (auto& l : engine->log())
      if (l.kind == "fault") out.push_back(l.text);
    return out;
  }

  // The engine holds a pointer to these preferences. Members are destroyed in reverse order, so
  // declaring them before the engine keeps them alive until it is gone.
  iron::SqlitePrefs prefs{":memory:"};
  std::unique_ptr<iron::Engine> engine;

 private:
  std::shared_ptr<iron::Catalogue> catalogue_;
};

constexpr int kFight = 0, kRange = 1, kRobbersChase = 4, kGangsterChase = 7;

TEST(ContentScenes, EveryEnemyTestSceneLoadsWithAllItsReferencesSet) {
  for (int scene : {kFight, kRange, kRobbersChase, kGangsterChase}) {
    SCOPED_TRACE(scene);
    ContentGame g;
    ASSERT_TRUE(g.engine->start(scene)) << g.engine->error();
    // Genral's unused panels are left unset in the chase scenes; everything of ours is set.
    for (auto& f : iron::checkReferences(g.engine->scene()))
      if (f.find("Genral.") == std::string::npos) ADD_FAILURE() << f;
    // Half a second of play also catches faults that only appear once behaviours update, which the
    // reference check right after the start cannot see.
    g.run(0.5);
    for (auto& f : g.faults())
      if (f.find("Genral.") == std::string::npos) ADD_FAILURE() << f;
  }
}

TEST(ContentScenes, TheRobotHerosHeldPunchDrainsTheMeleeRobotUntilItDiesAndCounts) {
  ContentGame g(1);
  ASSERT_TRUE(g.engine->start(kFight));
  g.run(0.2);
  auto* enemy = g.find("Enemy")->get<EnemyPuch>();
  ASSERT_TRUE(enemy->hit) << "2.2 from the robot hero: within its reach of 2.5";
  const float full = enemy->healthh;
  g.press("RobotHero/RobotCanvas/Punch", true);
  g.run(0.5);
  g.press("RobotHero/RobotCanvas/Punch", false);
  g.run(0.1);
  const float afterOne = enemy->healthh;
  // Half a second at 25 per second is 12.5. The tolerance of 1.0 is worth about two frames of
  // damage, which covers when the press and release take effect.
  EXPECT_NEAR(full - afterOne, 12.5f, 1.0f) << "25 per second while the punch is held";
  g.run(0.5);
  EXPECT_FLOAT_EQ(enemy->healthh, afterOne) << "the released punch no longer hurts";
  // A handful of strikes finishes it.
  int strikes = 1;
  // The enemy is looked up again on every pass, because the object may be destroyed between
  // strikes and the pointer taken earlier would then dangle. The cap of 20 ends the loop if the
  // punches stop hurting.
  while (g.find("Enemy") && g.find("Enemy")->get<EnemyPuch>()->healthh > 0 && strikes < 20) {
    g.press("RobotHero/RobotCanvas/Punch", true);
    g.run(0.3);
    g.press("RobotHero/RobotCanvas/Punch", false);
    g.run(0.1);
    ++strikes;
  }
  // The first strike takes about 12.5 and each later one of 0.3 s about 7.5, so six strikes come
  // to roughly 12.5 + 5 × 7.5 = 50 health.
  EXPECT_LE(strikes, 6);
  g.frame();
  EXPECT_TRUE(EnemyPuch::diebool);
  EXPECT_EQ(g.find("Enemy/Range"), nullptr) << "the range volume goes as soon as an enemy is dying";
  // Death and its count are separate steps: `diebool` is already set while the counter is still 0,
  // and the counter rises only later, within three seconds.
  EXPECT_EQ(EnemyPuch::Counter, 0);
  EXPECT_TRUE(g.runUntil(3.0, [&] { return EnemyPuch::Counter == 1; }));
  g.frame();
  EXPECT_EQ(g.find("Enemy"), nullptr);
  EXPECT_TRUE(g.active("Buttons/RobotToggle"));
}

TEST(ContentScenes, ShellsDrainAShootingRobotAndDestroyACrate) {
  ContentGame g;
  ASSERT_TRUE(g.engine->start(kRange));
  g.run(0.1);
  auto* life = g.find("Shooter")->get<EnmyLife>();
  auto* launcher = g.find("Launcher")->get<TankShooting>();
  launcher->Fire();
  // The wait has to cover the shell's flight and the whole drain that follows the hit. With about
  // 45 drained and 15 left, the robot started near 60, so the second shell finishes it.
  g.run(3.5);
  EXPECT_NEAR(life->healthh, 15, 1.0) << "one shell drains about 45";
  EXPECT_EQ(g.find("Shell#2"), nullptr) << "the shell burst on the robot";
  launcher->Fire();
  g.run(3.5);
  EXPECT_LE(life->healthh, 0);
  EXPECT_FALSE(g.find("Shooter/Model/Torso/Gun")->get<BotNormalShooting>()->enabled());
  // The robot stays in the scene for a while after its health runs out, so its removal is awaited
  // and not checked at once.
  EXPECT_TRUE(g.runUntil(6.0, [&] { return g.find("Shooter") == nullptr; }));
  // The other launcher's shell destroys the crate, a "Cool" object.
  g.find("CrateLauncher")->get<TankShooting>()->Fire();
  g.run(1.0);
  EXPECT_EQ(g.find("Crate"), nullptr);
}

TEST(ContentScenes, AShootingRobotFiresAtItsTargetFromTwoSeconds) {
  ContentGame g;
  ASSERT_TRUE(g.engine->start(kRange));
  auto projectiles = [&] {
    int n = 0;
    // `rfind` with position 0 matches only at the start of the name, so this counts each root
    // object whose name begins with "Projectile", whatever suffix follows.
    for (iron::GameObject* o : g.engine->scene().roots()) n += o->name.rfind("Projectile", 0) == 0;
    return n;
  };
  // The two runs bracket the two-second mark: nothing may be fired by 1.9 s, and exactly one
  // projectile must exist at 2.1 s.
  g.run(1.9);
  EXPECT_EQ(projectiles(), 0);
  g.run(0.2);
  EXPECT_EQ(projectiles(), 1);
  // It flies toward the post it was aimed at.
  iron::GameObject* shot = nullptr;
  for (iron::GameObject* o : g.engine->scene().roots())
    if (o->name.rfind("Projectile", 0) == 0) shot = o;
  const float before = glm::length(shot->transform.position() - iron::vec3(0, 1, 0));
  g.run(0.2);
  EXPECT_LT(glm::length(shot->transform.position() - iron::vec3(0, 1, 0)), before);
}

// Frames until the robbers have reached their car, which starts the cut-in.
bool untilCutIn(ContentGame& g) { return g.runUntil(6.0, [&] { return !g.find("Robber1")->activeSelf(); }); }

TEST(ContentScenes, TheRobbersWalkToTheirCarAndTheCutInBriefsSevenAndAHalfSecondsLater) {
  ContentGame g(2);
  ASSERT_TRUE(g.engine->start(kRobbersChase));
  g.frame();
  EXPECT_FALSE(g.active("Minimap"));
  ASSERT_TRUE(untilCutIn(g));
  const double entered = g.engine->time.clock;
  EXPECT_TRUE(g.runUntil(8.0, [&] { return g.active("Canvas/Briefing"); }));
  // `runUntil` looks at the scene only between frames, so the measured time can be off by one
  // frame of 1/60 s. The extra 1e-6 absorbs rounding in the clock.
  EXPECT_NEAR(g.engine->time.clock - entered, 7.5, 1.0 / 60 + 1e-6);
  EXPECT_EQ(g.engine->time.timeScale, 0);
  EXPECT_EQ(g.find("Canvas/Briefing/Text")->get<iron::Text>()->text, " Chase the Robbers Car ");
  EXPECT_TRUE(g.active("Car/HealthBar"));
  EXPECT_GT(glm::length(g.find("Car")->transform.position()), 5.0f) << "the car drove off";
  EXPECT_TRUE(g.find("Car/AxleFront")->get<Rotation>()->enabled()) << "its wheels spin";
  // The briefing has stopped game time, yet frames still deliver input, so the button works and
  // puts the time scale back to 1.
  g.tap("Canvas/Briefing/OK");
  EXPECT_EQ(g.engine->time.timeScale, 1);
  EXPECT_TRUE(g.active("Minimap"));
}

TEST(ContentScenes, TwentyShellsEmptyTheChasedCarsBarAndWinTheChase) {
  ContentGame g(2);
  ASSERT_TRUE(g.engine->start(kRobbersChase));
  ASSERT_TRUE(untilCutIn(g));
  ASSERT_TRUE(g.runUntil(8.0, [&] { return g.active("Canvas/Briefing"); }));
  g.tap("Canvas/Briefing/OK");
  auto* gun = g.find("Car/Gun")->get<TankShooting>();
  auto* bar = g.find("Car/HealthBar/Back/Fill")->get<iron::Image>();
  // Half a second between shots gives each shell time to land before the next. Nineteen must leave
  // something in the bar, so that the twentieth is the one that wins.
  for (int i = 0; i < 19; ++i) {
    gun->Fire();
    g.run(0.5);
  }
  EXPECT_GT(bar->fill(), 0.0f);
  EXPECT_FALSE(g.active("Canvas/Completed"));
  gun->Fire();
  EXPECT_TRUE(g.runUntil(1.0, [&] { return g.active("Canvas/Completed"); }));
  EXPECT_EQ(bar->fill(), 0.0f);
  // The panel and the stopped clock need not come in the same frame, so one more frame runs before
  // the time scale and the unlock are checked.
  g.frame();
  EXPECT_EQ(g.engine->time.timeScale, 0);
  EXPECT_EQ(g.prefs.get("levelunlock4"), 4) << "the chase's win unlocks the next level";
  g.tap("Canvas/Completed/Next");
  g.frame();
  EXPECT_EQ(g.engine->sceneIndex(), 1);
  EXPECT_EQ(g.engine->time.timeScale, 1);
}

TEST(ContentScenes, TheGangsterCarReachingTheHideoutTurnsTheChaseIntoAFight) {
  ContentGame g(1);
  ASSERT_TRUE(g.engine->start(kGangsterChase));
  ASSERT_TRUE(untilCutIn(g));
  ASSERT_TRUE(g.runUntil(8.0, [&] { return g.active("Canvas/Briefing"); }));
  EXPECT_EQ(g.find("Canvas/Briefing/Text")->get<iron::Text>()->text,
            " Shoot down the Gangster Car before it reaches the enemy hideout ");
  g.tap("Canvas/Briefing/OK");
  // No shot is fired here, so the car survives and gets to the hideout, which must happen within
  // 20 seconds.
  ASSERT_TRUE(g.runUntil(20.0, [&] { return g.active("Canvas/FightBriefing"); }));
  EXPECT_EQ(g.find("Canvas/FightBriefing/Text")->get<iron::Text>()->text,
            " Transform into robot form and Eliminate the Enemy Robots  ");
  EXPECT_EQ(g.engine->time.timeScale, 0);
  EXPECT_TRUE(g.active("Fighters/Fighter1"));
  EXPECT_TRUE(g.find("Garage/Door")->get<iron::BoxCollider>()->enabled());
  // The car is removed a frame later than the fight briefing appears, even though game time is
  // stopped by then.
  g.frame();
  EXPECT_EQ(g.find("Car"), nullptr);
  g.tap("Canvas/FightBriefing/OK");
  EXPECT_EQ(g.engine->time.timeScale, 1);
  EXPECT_FALSE(g.active("Canvas/FightBriefing"));
}

}  // namespace
