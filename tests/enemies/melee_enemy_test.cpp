// The melee enemies: the distance test, the strikes that count, the drain, death and the kill
// count, the hold while one is dying, and the victory dance.
#include <gtest/gtest.h>

#include "enemies/enemy_fixture.h"
#include "enemies/melee_enemy.h"
#include "heroes/panther_fighter.h"
#include "heroes/robot_fighter.h"
#include "level/player_health.h"
#include "missions/path_traffic.h"
#include "iron/format.h"
#include "iron/render.h"
#include "shell/main_menu.h"

using namespace game;
using enemy_tests::contact;
using enemy_tests::playing;
using testing_support::TempContent;
using testing_support::TestGame;

namespace {

// One enemy of class `cls` standing `z` units in front of the hero; a second one far away
// when `second` is set. The enemies' path followers have speed 0 so that they stay put.
std::string enemyScene(const std::string& cls, float z, float health, bool second = false, float health2 = 100) {
  // Each enemy gets its own Health child, addressed by the path name + "/Health", so two enemies
  // in one scene write to separate texts. The AgentTraffic and BoxCollider start disabled, so a
  // test that finds either one enabled knows that the behaviour switched it on.
  auto enemy = [&](const std::string& name, float at, float h) {
    return R"({"name": ")" + name + R"(", "position": [0, 0, )" + std::to_string(at) + R"(], "components": [
        {"type": "ClipPlayer", "clips": ["clips/enemies.json"]},
        {"type": "LookAtt", "Robot": ["Hero", "Hero", "Hero"]},
        {"type": "AgentTraffic", "enabled": false, "speed": 0, "path": ["Path", "Path", "Path"]},
        {"type": "BoxCollider", "enabled": false},
        {"type": ")" + cls + R"(", "Enemy": ")" + name + R"(", "Enmyhelth": ")" + name + R"(/Health", "healthh": )" +
           std::to_string(h) + R"(, "target": ["Hero", "Hero", "Hero"], "RobotToggleButton": "RobotButton",
         "CarToggleButton": "CarButton"}],
      "children": [{"name": "Health", "components": [{"type": "Text3D"}]}, )" + enemy_tests::kSkeleton + "]}";
  };
  // The hero has no position and so stands at the origin, which makes an enemy's z its distance.
  // The two buttons start inactive so that a test can see a counted kill switch them on.
  std::string s = R"({"objects": [
    {"name": "Hero", "tag": "Player"},
    {"name": "RobotButton", "active": false}, {"name": "CarButton", "active": false},
    {"name": "Path", "components": [{"type": "PathTraffic", "nodes": ["Path/Node"]}], "children": [{"name": "Node", "position": [0, 0, 500]}]},
    )" + enemy("Enemy", z, health);
  // At 400 units the second enemy is far beyond the limit of 10, so the distance test neither
  // makes it strike nor chase.
  if (second) s += ",\n" + enemy("Enemy2", 400, health2);
  s += "," + std::string(enemy_tests::kContacts) + "]}";
  return s;
}

// start() replaces both scene 0 and the game, so a test can call it once per case in a loop.
// Pointers taken from an earlier game must not be kept across it, which is why the helpers look
// the enemy up again on each call.
struct MeleeEnemyTest : ::testing::Test {
  void SetUp() override { enemy_tests::addClips(content); }
  // Builds the scene and runs its first frame with hero number `hero`.
  void start(const std::string& cls, float z, float health = 100, int heroNumber = 1) {
    content.scene(0, enemyScene(cls, z, health));
    game = std::make_unique<TestGame>(content);
    // The hero number must be in place before the game starts, because the distance test already
    // uses it in the first frame.
    MainMenu::counter = heroNumber;
    // ASSERT_TRUE can only stand in a function that returns void, so start() reports a failure
    // through gtest and not through a result.
    ASSERT_TRUE(game->start(0));
    game->frame();
  }
  iron::GameObject* enemy() { return game->find("Enemy"); }
  // Looks the enemy up by its base type, so the same helper serves EnemyPuch and EnemyPuch1. It
  // gives null once the enemy has been removed; the helpers below it need the enemy to be still
  // there.
  MeleeEnemy* behaviour() { return enemy() ? enemy()->get<MeleeEnemy>() : nullptr; }
  bool followerOn() { return enemy()->get<AgentTraffic>()->enabled(); }
  // Finds the component by its registered type name, the one the scene JSON uses. A missing
  // LookAtt reads as switched off.
  bool lookAtOn() {
    for (auto& c : enemy()->components())
      if (c->typeName() == "LookAtt") return c->enabled();
    return false;
  }
  // Only the hero moves, so the distance is the enemy's z minus the new z: with the enemy at 5,
  // moving the hero to 3 leaves 2.
  void moveHeroTo(float z) { game->find("Hero")->transform.setPosition({0, 0, z}); }
  std::string healthText() { return enemy()->child("Health")->get<iron::Text3D>()->text; }

  // Declared before the game because members are destroyed in reverse order: the game goes first,
  // while its content still exists.
  TempContent content;
  std::unique_ptr<TestGame> game;
};

struct ReachCase {
  const char* cls;
  int hero;
  float distance;
  bool striking;  // else chasing
};

// Pins the reach of each class from both sides. EnemyPuch strikes below 2.5 for hero 1 and below
// 3.5 for heroes 2 and 3; EnemyPuch1 strikes below 3 for heroes 1 and 3. The comparison is strict,
// so an enemy exactly at its reach is still chasing.
TEST_F(MeleeEnemyTest, DistanceChoosesStrikingOrChasingByTheHerosReach) {
  const ReachCase cases[] = {
      {"EnemyPuch", 1, 2.49f, true},  {"EnemyPuch", 1, 2.5f, false}, {"EnemyPuch", 1, 10.0f, false},
      {"EnemyPuch", 2, 3.49f, true},  {"EnemyPuch", 2, 3.5f, false},
      // The female panther fights at the male panther's reach.
      {"EnemyPuch", 3, 3.49f, true},  {"EnemyPuch", 3, 3.5f, false},
      {"EnemyPuch1", 1, 2.99f, true}, {"EnemyPuch1", 1, 3.0f, false}, {"EnemyPuch1", 3, 2.99f, true},
  };
  for (const ReachCase& c : cases) {
    SCOPED_TRACE(std::string(c.cls) + " hero " + std::to_string(c.hero) + " at " + std::to_string(c.distance));
    start(c.cls, c.distance, 100, c.hero);
    EXPECT_EQ(behaviour()->hit, c.striking);
    // The path follower and the look-at are opposites: a chasing enemy follows its path, while a
    // striking one stands and faces the hero.
    EXPECT_EQ(followerOn(), !c.striking);
    EXPECT_EQ(lookAtOn(), c.striking);
    EXPECT_EQ(playing(enemy(), "punching"), c.striking);
    EXPECT_EQ(playing(enemy(), "running_inPlace"), !c.striking);
    if (c.striking) {
      EXPECT_FLOAT_EQ(enemy()->get<iron::ClipPlayer>()->speed("punching"), 1.5f);
    }
  }
}

// Between its reach and 10 the enemy chases, but beyond 10 the distance test changes nothing. An
// enemy that was striking therefore goes on striking when the hero jumps from 2 to 10.01 away, and
// turns to chasing only when the distance is back at 10.
TEST_F(MeleeEnemyTest, BeyondTenTheEnemyKeepsItsState) {
  start("EnemyPuch", 2.0f);
  ASSERT_TRUE(behaviour()->hit);
  moveHeroTo(-8.01f);  // 10.01 away
  game->run(0.5);
  EXPECT_TRUE(behaviour()->hit) << "still striking";
  EXPECT_FALSE(followerOn());
  moveHeroTo(-8.0f);  // exactly 10: chasing
  game->frame();
  EXPECT_FALSE(behaviour()->hit);
  EXPECT_TRUE(followerOn());
}

// At 1 unit any known hero would be struck. With hero number 0 neither branch runs, so hit stays
// false and the follower stays disabled as the scene has it. The fault is counted over more than
// ten frames, so logging it per frame would fail the test.
TEST_F(MeleeEnemyTest, AnUnknownHeroNumberSkipsTheDistanceTestAndLogsTheMissingTarget) {
  start("EnemyPuch", 1.0f, 100, 0);
  game->run(0.2);
  EXPECT_FALSE(behaviour()->hit);
  EXPECT_FALSE(followerOn());
  size_t targetFaults = 0;
  for (auto& f : game->faults()) targetFaults += f.find("EnemyPuch.target") != std::string::npos;
  EXPECT_EQ(targetFaults, 1u) << "the missing target entry is logged once";
}

// A chasing frame puts RobotContro::PuchON back to false but leaves PantharScript::PuchON alone,
// so a panther's flag can still be set when the enemy comes into reach.
TEST_F(MeleeEnemyTest, ChasingClearsTheRobotsStruckFlagOnly) {
  start("EnemyPuch", 5.0f);
  RobotContro::PuchON = true;
  PantharScript::PuchON = true;
  game->frame();
  EXPECT_FALSE(RobotContro::PuchON);
  EXPECT_TRUE(PantharScript::PuchON);
}

struct StrikeCase {
  float distance;  // 2: striking, 5: chasing
  bool robotFlag, pantherFlag;
  bool drains;
};

// Either hero's flag is enough, but only in reach: at distance 5 the panther's flag is set and
// still nothing drains. healtyh is the switch that triggerEnter turns on and that the drain then
// follows.
TEST_F(MeleeEnemyTest, AStrikeCountsOnlyWhileStrikingAndWithAStruckFlag) {
  const StrikeCase cases[] = {
      {2, true, false, true}, {2, false, true, true}, {2, false, false, false}, {5, false, true, false},
  };
  for (const StrikeCase& c : cases) {
    SCOPED_TRACE("distance " + std::to_string(c.distance) + " robot " + std::to_string(c.robotFlag) + " panther " +
                 std::to_string(c.pantherFlag));
    start("EnemyPuch", c.distance);
    // The flags are set after start() and read by triggerEnter with no frame in between, because a
    // chasing frame would clear the robot's flag.
    RobotContro::PuchON = c.robotFlag;
    PantharScript::PuchON = c.pantherFlag;
    behaviour()->triggerEnter(contact(*game, "Strike"));
    EXPECT_EQ(behaviour()->healtyh, c.drains);
    game->run(0.5);
    EXPECT_EQ(behaviour()->healthh < 100, c.drains);
  }
}

// The conditions are judged only at the moment of entry. Here the strike enters at distance 5, the
// hero then comes to 2, and although the enemy now strikes and the panther's flag is set, no drain
// begins without a new entry.
TEST_F(MeleeEnemyTest, AStrikeThatEnteredBeforeTheEnemyStruckNeverCounts) {
  start("EnemyPuch", 5.0f);  // chasing
  PantharScript::PuchON = true;
  behaviour()->triggerEnter(contact(*game, "Strike"));
  moveHeroTo(3.0f);  // 2 away: striking from now on, the strike still inside
  game->run(1.0);
  EXPECT_TRUE(behaviour()->hit);
  EXPECT_FALSE(behaviour()->healtyh);
  EXPECT_FLOAT_EQ(behaviour()->healthh, 100);
}

// The drain runs in the physics steps: 25 per second is 0.5 a step and 35 per second is 0.7, so
// one second leaves 75 and 65. The tolerance of 1e-3 allows for rounding summed over the 50 steps.
TEST_F(MeleeEnemyTest, HealthDrainsPerSecondOfGameTimeUntilTheStrikeLeaves) {
  struct Drain {
    const char* cls;
    float perSecond;
  };
  for (const Drain& d : {Drain{"EnemyPuch", 25}, Drain{"EnemyPuch1", 35}}) {
    SCOPED_TRACE(d.cls);
    start(d.cls, 2.0f);
    RobotContro::PuchON = true;
    behaviour()->triggerEnter(contact(*game, "Strike"));
    game->run(1.0);  // 50 physics steps of 0.02 s
    EXPECT_NEAR(behaviour()->healthh, 100 - d.perSecond, 1e-3);
    // Frozen time: no physics steps, no drain; the health text still shows.
    game->engine().time.timeScale = 0;
    game->run(1.0);
    EXPECT_NEAR(behaviour()->healthh, 100 - d.perSecond, 1e-3);
    EXPECT_EQ(healthText(), iron::formatWhole(100 - d.perSecond));
    game->engine().time.timeScale = 1;
    behaviour()->triggerLeave(contact(*game, "Strike"));
    // Read after the strike has left, so the exact comparison below shows that not a single
    // further step drains.
    const float after = behaviour()->healthh;
    game->run(0.5);
    EXPECT_FLOAT_EQ(behaviour()->healthh, after);
  }
}

// Health is written directly to reach the rounding edges: 12.5 shows as 13, and -0.3 shows as 0
// without a minus sign. The last value is also a death, and the text is still refreshed in that
// frame.
TEST_F(MeleeEnemyTest, HealthTextShowsWholeNumbers) {
  start("EnemyPuch", 50.0f, 12.4f);
  EXPECT_EQ(healthText(), "12");
  behaviour()->healthh = 12.5f;
  game->frame();
  EXPECT_EQ(healthText(), "13");
  behaviour()->healthh = -0.3f;
  game->frame();
  EXPECT_EQ(healthText(), "0") << "the last value stays shown while dying";
}

// The death frame is the one inside start(). After it 149 frames at 60 a second make 2.4833 s, and
// one more makes 2.5 s; in that frame the kill is counted, the enemy is removed, the hold ends and
// both buttons appear.
TEST_F(MeleeEnemyTest, ADeadEnemyIsCountedOnce2Point5SecondsAfterItsDeath) {
  start("EnemyPuch", 50.0f, 0);  // dies in its first frame
  EXPECT_TRUE(EnemyPuch::xyz);
  EXPECT_TRUE(EnemyPuch::diebool);
  EXPECT_TRUE(playing(enemy(), "die"));
  EXPECT_TRUE(enemy()->get<iron::BoxCollider>()->enabled());
  EXPECT_FALSE(followerOn());
  game->run(149.0 / 60);  // 2.4833 s after the death frame
  EXPECT_EQ(EnemyPuch::Counter, 0);
  EXPECT_TRUE(playing(enemy(), "die")) << "held on its last pose";
  game->frame();  // 2.5 s
  EXPECT_EQ(EnemyPuch::Counter, 1);
  EXPECT_EQ(enemy(), nullptr);
  EXPECT_FALSE(EnemyPuch::diebool);
  EXPECT_TRUE(game->find("RobotButton")->activeSelf());
  EXPECT_TRUE(game->find("CarButton")->activeSelf());
  // Runs on for longer than another dying period to show that the kill is not added again.
  game->run(3.0);
  EXPECT_EQ(EnemyPuch::Counter, 1);
}

// In frames after the first death, the second enemy dies at 61, the first is counted at 150 and
// the second at 211. The checks fall at 151 (one kill), 152 (hold still on) and 212 (two kills),
// so each death must keep its own timer.
TEST_F(MeleeEnemyTest, TwoKillsWithinTheDyingPeriodAddExactlyTwo) {
  content.scene(0, enemyScene("EnemyPuch", 50.0f, 0, true, 100));
  game = std::make_unique<TestGame>(content);
  MainMenu::counter = 1;
  ASSERT_TRUE(game->start(0));
  game->frame();  // the first dies now
  game->run(1.0);
  auto* second = game->find("Enemy2")->get<MeleeEnemy>();
  second->healthh = 0;
  game->frame();  // the second dies 1 s later
  game->run(1.5);
  EXPECT_EQ(EnemyPuch::Counter, 1);
  game->frame();
  EXPECT_TRUE(EnemyPuch::diebool) << "the second dying enemy keeps the hold";
  game->run(1.0);
  EXPECT_EQ(EnemyPuch::Counter, 2);
  game->run(3.0);
  EXPECT_EQ(EnemyPuch::Counter, 2);
  EXPECT_FALSE(EnemyPuch::diebool);
}

// Each class has its own static diebool. While it is set, the other enemies of that class skip the
// distance test and also ignore a strike that leaves.
TEST_F(MeleeEnemyTest, ADyingEnemyHoldsTheOthersOfItsClassOnly) {
  struct Hold {
    const char* cls;
    bool* flag;
  };
  for (const Hold& h : {Hold{"EnemyPuch", &EnemyPuch::diebool}, Hold{"EnemyPuch1", &EnemyPuch1::diebool}}) {
    SCOPED_TRACE(h.cls);
    start(h.cls, 5.0f);  // chasing
    *h.flag = true;
    // The hero is now 2 away, inside the reach of both classes, so only the hold can keep hit
    // false.
    moveHeroTo(3.0f);  // in reach, but held
    game->frame();
    EXPECT_FALSE(behaviour()->hit);
    // A leaving strike does not stop a drain that is already running.
    behaviour()->healtyh = true;
    behaviour()->triggerLeave(contact(*game, "Strike"));
    EXPECT_TRUE(behaviour()->healtyh);
  }
  // The other class's hold does not stop an EnemyPuch1.
  start("EnemyPuch1", 2.0f);
  EnemyPuch::diebool = true;
  game->frame();
  EXPECT_TRUE(behaviour()->hit);
}

// Both classes are already striking at distance 2. The defeat turns EnemyPuch to its dance even
// though diebool is set, while EnemyPuch1 goes on punching.
TEST_F(MeleeEnemyTest, TheHerosDefeatMakesEnemyPuchDanceButNotEnemyPuch1) {
  for (const char* cls : {"EnemyPuch", "EnemyPuch1"}) {
    SCOPED_TRACE(cls);
    start(cls, 2.0f);
    EnemyPuch::diebool = true;  // as the hero's defeat sets it
    PlayerHealth::playerhealthoff = true;
    game->frame();
    const bool puch = std::string(cls) == "EnemyPuch";
    EXPECT_EQ(playing(enemy(), "dance"), puch);
    EXPECT_EQ(playing(enemy(), "punching"), !puch);
    // The flag is static, so it is put back by hand before the next pass builds its own game.
    PlayerHealth::playerhealthoff = false;
  }
}

TEST_F(MeleeEnemyTest, AnEnemyPuchThatWakesLaterResetsTheKillCount) {
  for (const char* cls : {"EnemyPuch", "EnemyPuch1"}) {
    SCOPED_TRACE(cls);
    std::string s = enemyScene(cls, 50.0f, 100);
    // Must match the text that enemyScene writes, down to the comma and space: if the key were not
    // found, replace would throw std::out_of_range.
    const std::string key = R"("name": "Enemy", )";
    s.replace(s.find(key), key.size(), key + R"("active": false, )");
    content.scene(0, s);
    game = std::make_unique<TestGame>(content);
    MainMenu::counter = 1;
    ASSERT_TRUE(game->start(0));
    game->frame();
    // Set while the enemy is still inactive, so a return to 0 can only come from its waking.
    EnemyPuch::Counter = 3;
    enemy()->setActive(true);
    game->frame();
    EXPECT_EQ(EnemyPuch::Counter, std::string(cls) == "EnemyPuch" ? 0 : 3);
  }
}

// EnemyPuch1 dies with its own hold flag and is removed within the 3 seconds, but it touches
// neither EnemyPuch::xyz nor the kill count.
TEST_F(MeleeEnemyTest, AnEnemyPuch1KillIsNotCounted) {
  start("EnemyPuch1", 50.0f, 0);
  EXPECT_TRUE(EnemyPuch1::diebool);
  EXPECT_FALSE(EnemyPuch::xyz);
  game->run(3.0);
  EXPECT_EQ(enemy(), nullptr);
  EXPECT_EQ(EnemyPuch::Counter, 0);
  EXPECT_FALSE(EnemyPuch1::diebool);
}

// The edges are the halves (-0.5 gives -1), small negatives that must lose their sign, and large
// values that must print in full without an exponent. -1e20 lies outside the range of a 64-bit
// integer, so a conversion through one would overflow.
TEST(FormatWhole, RoundsHalvesAwayFromZeroAndNeverShowsMinusZero) {
  const std::pair<double, const char*> cases[] = {
      {12.4, "12"}, {12.5, "13"}, {-0.3, "0"}, {-0.5, "-1"}, {0.49999, "0"}, {-12.5, "-13"}, {100, "100"}, {0, "0"}, {-0.0, "0"},
      {-999999999999999.4, "-999999999999999"}, {1e15, "1000000000000000"}, {-1e20, "-100000000000000000000"},
  };
  for (auto& [v, s] : cases) EXPECT_EQ(iron::formatWhole(v), s) << v;
}

}  // namespace
