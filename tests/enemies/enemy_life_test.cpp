// Range volumes, the shooting robots' health and the navigation-agent enemy.
#include <gtest/gtest.h>

#include "enemies/enemy_fixture.h"
#include "enemies/enemy_life.h"
#include "enemies/melee_enemy.h"
#include "enemies/shooting.h"
#include "missions/path_traffic.h"
#include "iron/nav.h"
#include "iron/render.h"
#include "shell/main_menu.h"

using namespace game;
using enemy_tests::contact;
using enemy_tests::playing;
using testing_support::TempContent;
using testing_support::TestGame;

namespace {

struct EnemyRangeTest : ::testing::Test {
  void SetUp() override {
    enemy_tests::addClips(content);
    // The enemy's `AgentTraffic` starts disabled and has speed 0, so waking it shows in its
    // enabled flag and its clip while it stays where the test put it. The contacts are appended at
    // a height of 1000, where physics reports no touch with the range.
    content.scene(0, std::string(R"({"objects": [
      {"name": "RobotButton"}, {"name": "CarButton"},
      {"name": "Path", "components": [{"type": "PathTraffic", "nodes": ["Path/Node"]}], "children": [{"name": "Node", "position": [0, 0, 500]}]},
      {"name": "Enemy", "position": [4, 0, 7], "components": [
        {"type": "ClipPlayer", "clips": ["clips/enemies.json"]},
        {"type": "AgentTraffic", "enabled": false, "speed": 0, "path": ["Path", "Path", "Path"]}],
       "children": [{"name": "Body", "components": [{"type": "CharacterMover"}]}, )" + std::string(enemy_tests::kSkeleton) + R"(]},
      {"name": "Range", "components": [{"type": "EnemyRange", "Enemy": "Enemy", "RobotToggleButton": "RobotButton",
        "CarToggleButton": "CarButton", "Enemyy": "Enemy/Body"}]},)") +
                           enemy_tests::kContacts + "]}");
    game = std::make_unique<TestGame>(content);
    // The hero choice is set once the game object exists but before the scene starts, so it is in
    // place when the scene's behaviours are created.
    MainMenu::counter = 2;
    ASSERT_TRUE(game->start(0));
    game->frame();
    // The scene owns this behaviour. The pointer is valid only while the Range object exists, and
    // the volume can remove itself.
    range = game->find("Range")->get<EnemyRange>();
  }
  iron::GameObject* enemy() { return game->find("Enemy"); }
  bool follower() { return enemy()->get<AgentTraffic>()->enabled(); }
  bool mover() { return game->find("Enemy/Body")->get<iron::CharacterMover>()->colliderEnabled; }
  bool shown(const char* path) { return game->find(path)->activeSelf(); }

  TempContent content;
  std::unique_ptr<TestGame> game;
  EnemyRange* range = nullptr;
};

TEST_F(EnemyRangeTest, FollowsItsEnemy) {
  // The Range object has no position of its own in the scene, so it can be at (4, 0, 7) only
  // because the frame in `SetUp` moved it to its enemy.
  EXPECT_EQ(game->find("Range")->transform.position(), iron::vec3(4, 0, 7));
  enemy()->transform.setPosition({-3, 0, 2});
  game->frame();
  EXPECT_EQ(game->find("Range")->transform.position(), iron::vec3(-3, 0, 2));
}

TEST_F(EnemyRangeTest, TheHeroWakesTheEnemyAndLeavingSendsItBackToIdle) {
  range->triggerEnter(contact(*game, "HeroBody"));
  EXPECT_FALSE(shown("RobotButton"));
  EXPECT_TRUE(follower());
  // The trigger hook switches the button and the follower at once, but the clip changes only in
  // the next update, so a frame has to run before it is checked.
  game->frame();
  EXPECT_TRUE(playing(enemy(), "running_inPlace"));
  range->triggerLeave(contact(*game, "HeroBody"));
  EXPECT_TRUE(shown("RobotButton"));
  EXPECT_FALSE(follower());
  game->frame();
  EXPECT_TRUE(playing(enemy(), "neutral_idle"));
  EXPECT_FALSE(playing(enemy(), "running_inPlace"));
}

TEST_F(EnemyRangeTest, TheCarInRangeHidesItsButtonAndMakesTheEnemyPassable) {
  range->triggerEnter(contact(*game, "CarBody"));
  EXPECT_FALSE(shown("CarButton"));
  // The car affects only its own button and the enemy's collider. The robot button stays visible,
  // unlike when the hero's body enters.
  EXPECT_FALSE(mover());
  EXPECT_TRUE(shown("RobotButton"));
  range->triggerLeave(contact(*game, "CarBody"));
  EXPECT_TRUE(shown("CarButton"));
  EXPECT_TRUE(mover());
}

TEST_F(EnemyRangeTest, WhileAnEnemyIsDyingTheHeroIsIgnoredAndTheVolumeRemovesItself) {
  // This static flag is shared by the enemies and is set by hand here, so the volume behaves as if
  // one were dying although this enemy is untouched.
  EnemyPuch::diebool = true;
  range->triggerEnter(contact(*game, "HeroBody"));
  EXPECT_TRUE(shown("RobotButton"));
  EXPECT_FALSE(follower());
  // The car still counts on entry but not on leaving.
  range->triggerEnter(contact(*game, "CarBody"));
  // Leaving restores nothing in this state, so the car button stays hidden and the enemy stays
  // passable.
  range->triggerLeave(contact(*game, "CarBody"));
  EXPECT_FALSE(shown("CarButton"));
  EXPECT_FALSE(mover());
  game->frame();
  EXPECT_EQ(game->find("Range"), nullptr);
}

// A shooting robot: its gun carries the bot, its body the life.
std::string shooterScene(float health) {
  // In this scene the life and the shooting bot both sit on the Robot object itself. The
  // projectile is an inactive child without gravity, and the hero stands 30 away as its target.
  return R"({"objects": [
    {"name": "Hero", "tag": "Player", "position": [0, 0, 30]},
    {"name": "Robot", "components": [
      {"type": "ClipPlayer", "clips": ["clips/enemies_shooter.json"]},
      {"type": "Animator", "flags": ["death", "idle"], "clips": ["death", "idle"], "defaultClip": "idle"},
      {"type": "EnmyLife", "Enemy": "Robot", "EnemyRobot": "Robot", "Enmyhelth": "Robot/Health", "healthh": )" +
         std::to_string(health) + R"(},
      {"type": "BotNormalShooting", "player": "Hero", "myTransform": "Robot", "Targetplayer": "Hero", "projectile": "Robot/Projectile"}],
     "children": [{"name": "Health", "components": [{"type": "Text3D"}]},
                  {"name": "Model", "children": [{"name": "Torso"}]},
                  {"name": "Projectile", "active": false, "components": [{"type": "RigidBody", "useGravity": false}]}]},)" +
         std::string(enemy_tests::kContacts) + "]}";
}

struct EnmyLifeTest : ::testing::Test {
  void SetUp() override { enemy_tests::addClips(content); }
  // Kept apart from `SetUp` because each test picks its own health, which is written into the
  // scene text before the game loads it.
  void start(float health) {
    content.scene(0, shooterScene(health));
    game = std::make_unique<TestGame>(content);
    ASSERT_TRUE(game->start(0));
    game->frame();
    life = game->find("Robot")->get<EnmyLife>();
  }
  // Hands the life a collider tagged "Fire" directly, so no projectile has to fly and the drain
  // starts at a known moment.
  void hit() { life->triggerEnter(contact(*game, "Shot")); }
  TempContent content;
  std::unique_ptr<TestGame> game;
  EnmyLife* life = nullptr;
};

TEST_F(EnmyLifeTest, OneShotDrainsAbout45HealthOverThreeSeconds) {
  start(100);
  hit();
  game->run(1.0);
  hit();  // a second shot during the drain does not lengthen it
  game->run(3.0);
  EXPECT_FALSE(life->healtyh);
  // 15 per second for 3 s takes 45 from 100 and leaves 55. Had the second shot, one second in,
  // restarted the drain, it would have run for 4 s and left 40. The tolerance of 0.31 is about
  // 0.02 s of drain.
  EXPECT_NEAR(life->healthh, 55, 0.31) << "15 per second for 3 s, give or take one physics step";
  const float after = life->healthh;
  game->run(1.0);
  EXPECT_FLOAT_EQ(life->healthh, after);
  EXPECT_EQ(game->find("Robot/Health")->get<iron::Text3D>()->text, "55");
}

TEST_F(EnmyLifeTest, ARobotAtZeroTakesItsDeathPoseStopsShootingAndGoesFiveSecondsLater) {
  start(40);
  hit();
  // At 15 per second, 40 health is gone after about 2.7 s, so at 3.1 s the robot has been dead for
  // roughly 0.4 s and is still in the scene.
  game->run(3.1);
  iron::GameObject* robot = game->find("Robot");
  ASSERT_NE(robot, nullptr);
  EXPECT_LE(life->healthh, 0) << "40 health does not survive one shot";
  EXPECT_TRUE(robot->get<iron::Animator>()->getBool("death"));
  EXPECT_FALSE(robot->get<iron::Animator>()->getBool("idle"));
  EXPECT_FALSE(robot->get<BotNormalShooting>()->enabled());
  // A shot while dying sets the drain again; the next frame's death step clears it.
  hit();
  game->frame();
  EXPECT_FALSE(life->healtyh);
  game->run(2.0);  // well within the 5 s since death
  EXPECT_NE(game->find("Robot"), nullptr);
  // This brings the total to about 8.1 s, past the removal due near 2.7 + 5 = 7.7 s. `life` and
  // `robot` point to destroyed objects from then on and must not be used.
  game->run(3.0);
  EXPECT_EQ(game->find("Robot"), nullptr);
}

TEST_F(EnmyLifeTest, SixtyHealthNeedsTwoShots) {
  start(60);
  hit();
  game->run(3.5);
  // The first shot leaves 60 − 45 = 15, which the second drains in about one second.
  EXPECT_GT(life->healthh, 0);
  hit();
  game->run(3.5);
  EXPECT_LE(life->healthh, 0);
}

struct EnemyControlTest : ::testing::Test {
  void SetUp() override { enemy_tests::addClips(content); }
  // The brute stands at the origin and the hero is placed on the z axis, so the hero's z is the
  // distance between them.
  void start(float distance) {
    content.scene(0, R"({"objects": [
      {"name": "Hero", "tag": "Player", "position": [0, 0, )" + std::to_string(distance) + R"(]},
      {"name": "Brute", "components": [{"type": "ClipPlayer", "clips": ["clips/enemies.json"]},
        {"type": "NavAgent"}, {"type": "EnemyControl"}], "children": [)" + std::string(enemy_tests::kSkeleton) + "]}]}");
    game = std::make_unique<TestGame>(content);
    ASSERT_TRUE(game->start(0));
    game->frame();  // created: no choice in the creation frame
    game->frame();
    brute = game->find("Brute");
  }
  iron::NavAgent* agent() { return brute->get<iron::NavAgent>(); }
  TempContent content;
  std::unique_ptr<TestGame> game;
  iron::GameObject* brute = nullptr;
};

TEST_F(EnemyControlTest, ChoosesSpeedTurnAndClipByDistance) {
  struct Case {
    float distance, speed, turn;
    const char* clip;
  };
  // The distances pin the limits: 2 still punches, exactly 7 still walks and 7.5 already runs.
  // `start` builds a new game for each, so no clip or punch carries over from the case before.
  for (const Case& c : {Case{2, 1, 50, "punching"}, Case{7, 3, 200, "walking"}, Case{7.5f, 5, 200, "running_inPlace"}}) {
    SCOPED_TRACE(c.distance);
    start(c.distance);
    EXPECT_FLOAT_EQ(agent()->speed, c.speed);
    EXPECT_FLOAT_EQ(agent()->angularSpeed, c.turn);
    EXPECT_TRUE(playing(brute, c.clip));
    EXPECT_EQ(agent()->destination(), game->find("Hero")->transform.position());
  }
}

TEST_F(EnemyControlTest, APunchHoldsForTwoSecondsEvenIfTheHeroRunsOff) {
  // At 1.5 the brute has begun a punch before the hero is moved away. The checks at 1.9 s and 2.1
  // s then sit on either side of the two-second hold, after which a distance of 30 selects the
  // running speed of 5.
  start(1.5f);
  game->find("Hero")->transform.setPosition({0, 0, 30});
  game->run(1.9);
  EXPECT_FLOAT_EQ(agent()->speed, 1);
  EXPECT_EQ(agent()->destination(), iron::vec3(0, 0, 30)) << "the destination follows the hero meanwhile";
  game->run(0.2);
  EXPECT_FLOAT_EQ(agent()->speed, 5);
}

}  // namespace
