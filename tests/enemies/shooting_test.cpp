// The shell launcher, the shooting bot's aim, approach and cadence, the shell's blast and the
// two timers that remove short-lived objects.
#include <gtest/gtest.h>

#include <set>

#include "enemies/enemy_fixture.h"
#include "enemies/shooting.h"
#include "iron/engine.h"

using namespace game;
using enemy_tests::contact;
using testing_support::TempContent;
using testing_support::TestGame;

namespace {

// Counts the copies and leaves out the template: "Shell#2" starts with the prefix and differs from
// it, while "Shell" itself is not counted.
int countNamed(TestGame& g, const std::string& prefix) {
  int n = 0;
  g.scene().forEachObject([&](iron::GameObject& o) { n += o.name.rfind(prefix, 0) == 0 && o.name != prefix; });
  return n;
}

// A bot whose gun stands at the origin facing +Z, with the player at `player`.
std::string botScene(iron::vec3 player, iron::vec3 body = {0, 0, -100}) {
  auto v = [](iron::vec3 p) {
    return "[" + std::to_string(p.x) + ", " + std::to_string(p.y) + ", " + std::to_string(p.z) + "]";
  };
  // The bullet template is an inactive child of the gun, so it stays apart from the fired copies,
  // which appear at the top level of the scene. By default the body stands 100 from its target,
  // too far to turn or advance, which keeps it out of the firing tests.
  return R"({"objects": [
    {"name": "Player", "position": )" + v(player) + R"(},
    {"name": "Target", "position": [0, 0, 0]},
    {"name": "Body", "position": )" + v(body) + R"(},
    {"name": "Gun", "components": [{"type": "BotNormalShooting", "player": "Player", "myTransform": "Body",
       "Targetplayer": "Target", "projectile": "Gun/Bullet"}],
     "children": [{"name": "Bullet", "position": [0, 0, 1], "active": false, "components": [{"type": "RigidBody", "useGravity": false}]}]}]})";
}

// Builds a new game for each start(), with the random seed given in the engine's configuration so
// that a run can be repeated.
struct BotTest : ::testing::Test {
  void start(iron::vec3 player, iron::vec3 body = {0, 0, -100}, uint64_t seed = 1) {
    // Ids from an earlier game could equal those of the new one and would then hide its first
    // bullets.
    seen.clear();
    content.scene(0, botScene(player, body));
    iron::EngineConfig cfg;
    cfg.seed = seed;
    game = std::make_unique<TestGame>(content, cfg);
    ASSERT_TRUE(game->start(0));
    game->frame();
    bot = game->find("Gun")->get<BotNormalShooting>();
  }
  // The game clock of every frame in which a new bullet appeared, over `seconds`.
  std::vector<double> shotTimes(double seconds) {
    std::vector<double> out;
    // Rounds to a whole number of frames, so a product that falls just below one does not lose the
    // last frame.
    for (long long i = 0; i < std::llround(seconds * 60); ++i) {
      game->frame();
      bool fresh = false;
      // Object index and generation are joined into one key, so a bullet that reuses the index of
      // a removed one still counts as new. Index 2 with generation 1 gives 2000007. The loop goes
      // through all the roots, so several new bullets in one frame are all remembered but give one
      // time.
      for (iron::GameObject* o : game->scene().roots())
        if (o->name.rfind("Bullet", 0) == 0 && seen.insert(o->id().index * 1000003ull + o->id().generation).second)
          fresh = true;
      if (fresh) out.push_back(game->engine().time.clock);
    }
    return out;
  }
  std::set<uint64_t> seen;
  TempContent content;
  std::unique_ptr<TestGame> game;
  BotNormalShooting* bot = nullptr;
};

// The period is drawn once per bot and then kept, so the gaps between shots are compared with that
// one value. Each may be off by one frame, because a shot can only happen on a frame.
TEST_F(BotTest, FiresFirstAtTwoSecondsThenEveryPeriodBetweenOneAndTwo) {
  for (uint64_t seed : {1u, 7u, 99u}) {
    SCOPED_TRACE(seed);
    start({0, 0, 20}, {0, 0, -100}, seed);
    const double created = game->engine().time.clock;  // the creation frame
    const float p = bot->period();
    EXPECT_GE(p, 1.0f);
    EXPECT_LE(p, 2.0f);
    const std::vector<double> shots = shotTimes(9.0);
    // Even the longest period of 2 gives shots at about 2, 4, 6 and 8 seconds, so nine seconds
    // hold at least four. The assertion also guards the indexing below.
    ASSERT_GE(shots.size(), 4u);
    EXPECT_NEAR(shots[0] - created, 2.0, 1.0 / 60 + 1e-6);
    // Together with the check above this makes the tolerance one-sided: the first shot may be up
    // to a frame late but not early.
    EXPECT_GE(shots[0] - created, 2.0 - 1e-6);
    for (size_t i = 1; i < shots.size(); ++i) EXPECT_NEAR(shots[i] - shots[i - 1], p, 1.0 / 60 + 1e-6);
  }
}

// 30 and 40 give a distance of exactly 50, where the strict comparison fails. With 39.9 the
// distance is about 49.92, and the very next frame aims the gun.
TEST_F(BotTest, APlayerExactlyAtRangeIsNotInRange) {
  start({30, 0, 40});  // 50 away
  EXPECT_FALSE(bot->inRange());
  EXPECT_TRUE(shotTimes(5.0).empty());
  EXPECT_EQ(game->find("Gun")->transform.forward(), iron::kForward) << "no aim either";
  // Just inside: aims at once and fires.
  game->find("Player")->transform.setPosition({30, 0, 39.9f});
  game->frame();
  EXPECT_TRUE(bot->inRange());
  const iron::vec3 f = game->find("Gun")->transform.forward();
  // The dot product of two unit vectors is 1 only when they point the same way, so this checks
  // that the gun faces the player.
  EXPECT_NEAR(glm::dot(f, glm::normalize(iron::vec3(30, 0, 39.9f))), 1.0f, 1e-5f);
  EXPECT_FALSE(shotTimes(2.5).empty());
}

TEST_F(BotTest, ABotDisabledAtItsRobotsDeathStopsFiring) {
  start({0, 0, 20});
  // The first shot comes at 2 seconds, so 2.1 proves that the bot was firing before it is
  // disabled. The 5 seconds that follow are longer than two of the longest periods.
  ASSERT_FALSE(shotTimes(2.1).empty());
  bot->setEnabled(false);
  EXPECT_TRUE(shotTimes(5.0).empty());
}

// Turning includes its limit of 10, while advancing excludes both of its limits, 10 and 3. The
// player is 200 away, out of firing range, so the body's movement is shown not to depend on it.
TEST_F(BotTest, TheBodyTurnsAndAdvancesByItsDistanceToTheTarget) {
  struct Case {
    float distance;
    bool advances;
  };
  // Defaults: only turns at 10 and at 3 or closer; advances between; idles beyond 10.
  for (const Case& c : {Case{10, false}, Case{9.99f, true}, Case{3.01f, true}, Case{3, false}, Case{12, false}}) {
    SCOPED_TRACE(c.distance);
    // The body stands on -X looking along +Z, the target at the origin.
    start({0, 0, 200}, {-c.distance, 0, 0});
    iron::Transform& body = game->find("Body")->transform;
    const iron::vec3 before = body.position();
    const iron::quat rot = body.rotation();
    game->frame();
    const bool moved = glm::length(body.position() - before) > 1e-6f;
    EXPECT_EQ(moved, c.advances);
    // The dot product of two rotations is the cosine of half the angle between them, so this
    // threshold asks for a turn of more than about 0.16 degrees. The body starts a quarter turn
    // away from its target, so there is room to turn.
    const bool turned = glm::dot(rot, body.rotation()) < 0.999999f;
    EXPECT_EQ(turned, c.distance <= 10);
  }
}

// With the default ranges a body 11 away idles, as it does in the first frame inside start(). With
// 12 and 8 it lies between the two and moves towards the target, so x grows from -11.
TEST_F(BotTest, WithRange1AboveRange2TheBodyAdvancesUpToRange1) {
  start({0, 0, 200}, {-11, 0, 0});
  bot->Range1 = 12;
  bot->Range2 = 8;
  iron::Transform& body = game->find("Body")->transform;
  const float before = body.position().x;
  game->run(0.5);
  EXPECT_GT(body.position().x, before);
}

struct LauncherTest : ::testing::Test {
  void SetUp() override {
    enemy_tests::addClips(content);
    content.settings(R"({"layers": ["Default", "Player", "Enemy", "PlayerStrike", "EnemyStrike", "Shell"],
      "ignoreCollisions": [], "storeUrl": "x", "moreGamesUrl": "y"})");
    // The crate and the wall stand 1000 units up, out of the way of any shell, because the tests
    // deliver the contacts by hand. Neither is on the Enemy layer that the shell's mask names;
    // only the crate has the tag Cool.
    content.scene(0, R"({"objects": [
      {"name": "Tank", "components": [{"type": "TankShooting", "m_Shell": "Shell", "m_FireTransform": "Tank/Muzzle", "FireSound": "FireSound"}],
       "children": [{"name": "Muzzle", "position": [1, 2, 3], "euler": [0, 90, 0]}]},
      {"name": "FireSound", "active": false},
      {"name": "Shell", "active": false, "position": [0, -50, 0], "components": [
         {"type": "RigidBody", "useGravity": false},
         {"type": "ShellExplosion", "m_TankMask": ["Enemy"], "m_ExplosionParticles": "Shell/Blast", "m_ShootingAudio": "Shell/Blast"}],
       "children": [{"name": "Blast", "active": false, "components": [{"type": "ParticleEmitter", "duration": 0.5}, {"type": "AudioSource", "clip": "blast"}]}]},
      {"name": "Crate", "tag": "Cool", "position": [0, 1000, 0], "components": [{"type": "BoxCollider"}]},
      {"name": "Wall", "position": [30, 1000, 0], "components": [{"type": "BoxCollider"}]},
      {"name": "Rocket", "components": [{"type": "rocketLifetime"}]},
      {"name": "Smoke", "components": [{"type": "Destroyy", "timer": 1}]}]})");
    game = std::make_unique<TestGame>(content);
    ASSERT_TRUE(game->start(0));
    game->frame();
  }
  TempContent content;
  std::unique_ptr<TestGame> game;
};

// Fireee switches the fire sound's object on and Fire switches it off while launching a copy of
// the shell. No frame runs before the checks, so position and velocity are those of the launch
// itself.
TEST_F(LauncherTest, EveryFireLaunchesOneShellFromTheMuzzleAtTheLaunchSpeed) {
  auto* tank = game->find("Tank")->get<TankShooting>();
  tank->Fireee();
  EXPECT_TRUE(game->find("FireSound")->activeSelf());
  for (int i = 0; i < 3; ++i) tank->Fire();
  EXPECT_FALSE(game->find("FireSound")->activeSelf());
  EXPECT_EQ(countNamed(*game, "Shell"), 3);
  // Copies are numbered from 2, so this is the first shell fired.
  iron::GameObject* shell = game->find("Shell#2");
  ASSERT_NE(shell, nullptr);
  EXPECT_TRUE(shell->activeInHierarchy());
  EXPECT_NEAR(glm::length(shell->transform.position() - iron::vec3(1, 2, 3)), 0, 1e-5f);
  const iron::vec3 v = shell->get<iron::RigidBody>()->velocity();
  // The muzzle is turned by 90 degrees about the vertical, which takes its forward from +Z to +X.
  EXPECT_NEAR(glm::length(v - 15.0f * iron::kRight), 0, 1e-3f) << "15 along the muzzle's forward";
}

// Two shells are needed because each one bursts at its first contact. Both leave a blast behind,
// but only the tag Cool decides whether the object that was hit goes too.
TEST_F(LauncherTest, AShellThatTouchesAnythingBurstsAndDestroysWhatIsCoolEvenOutsideItsMask) {
  auto* tank = game->find("Tank")->get<TankShooting>();
  tank->Fire();
  tank->Fire();
  iron::GameObject* first = game->find("Shell#2");
  iron::GameObject* second = game->find("Shell#3");
  first->get<ShellExplosion>()->triggerEnter(contact(*game, "Crate"));
  second->get<ShellExplosion>()->triggerEnter(contact(*game, "Wall"));
  game->frame();
  EXPECT_EQ(game->find("Shell#2"), nullptr);
  EXPECT_EQ(game->find("Shell#3"), nullptr);
  EXPECT_EQ(game->find("Crate"), nullptr);
  EXPECT_NE(game->find("Wall"), nullptr);
  size_t blasts = 0;
  for (auto& s : game->engine().sounds()) blasts += s.name == "blast";
  EXPECT_EQ(blasts, 1u) << "only the Cool object's destruction plays the sound";
  // The blasts outlive their shells for the effect's duration.
  auto looseBlasts = [&] {
    // A blast that has left its shell is found among the roots. Those already marked as destroyed
    // are not counted.
    int n = 0;
    for (iron::GameObject* o : game->scene().roots()) n += o->name == "Blast" && !o->destroyed();
    return n;
  };
  EXPECT_EQ(looseBlasts(), 2);
  game->run(0.6);
  EXPECT_EQ(looseBlasts(), 0);
}

TEST_F(LauncherTest, DestroyyRemovesItsObjectAfterItsTimerInScaledTime) {
  game->engine().time.timeScale = 0.5f;
  game->run(1.9);  // 0.95 s of game time since creation
  EXPECT_NE(game->find("Smoke"), nullptr);
  // Another 0.2 s at half speed adds 0.1 s, which brings the total to 1.05 s and past the timer of
  // 1.
  game->run(0.2);
  EXPECT_EQ(game->find("Smoke"), nullptr);
}

TEST(RocketLifetime, ExactlyThreeQuartersOfASecondIsNotYetOver) {
  TempContent content;
  content.scene(0, R"({"objects": [{"name": "Rocket", "components": [{"type": "rocketLifetime"}]}]})");
  TestGame game(content);
  ASSERT_TRUE(game.start(0));
  // 0.25 is exact in binary, so three frames add up to exactly 0.75 with no rounding. The object
  // survives this, so the limit must be exceeded, which the extra 0.01 does.
  for (int i = 0; i < 3; ++i) game.frame({}, 0.25);
  EXPECT_NE(game.find("Rocket"), nullptr);
  game.frame({}, 0.01);
  EXPECT_EQ(game.find("Rocket"), nullptr);
}

}  // namespace
