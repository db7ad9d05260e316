// The hero's health bar and defeat, and the chase's failure trigger.
#include <gtest/gtest.h>

#include "enemies/melee_enemy.h"
#include "level/content_game.h"
#include "level/player_health.h"
#include "iron/anim.h"
#include "iron/physics.h"
#include "iron/render.h"
#include "iron/ui.h"
#include "shell/main_menu.h"

using game::PlayerHealth;
using level_tests::ContentGame;
using level_tests::kDefeatScene;

namespace {

struct Defeat : ::testing::Test {
  void SetUp() override {
    game::MainMenu::counter = 2;
    ASSERT_TRUE(g.start(kDefeatScene));
    g.frame();
    health = g.get<PlayerHealth>("Body");
    bar = g.get<iron::Image>("Canvas/HealthBar/Fill");
    fist = g.get<iron::Collider>("EnemyFist");
    car = g.get<iron::Collider>("RobbersCar");
    ASSERT_TRUE(health && bar && fist && car);
  }
  // One enemy strike reaching the hero's trigger volume.
  void strike(int times = 1) {
    for (int i = 0; i < times; ++i) health->triggerEnter(*fist);
  }
  bool cameraOn(const std::string& path) {
    auto* c = g.get<iron::Camera>(path);
    return c && c->enabled();
  }

  ContentGame g;
  PlayerHealth* health = nullptr;
  iron::Image* bar = nullptr;
  iron::Collider* fist = nullptr;
  iron::Collider* car = nullptr;
};

TEST_F(Defeat, TheBarStartsFullAndOnlyEnemyStrikesLowerIt) {
  EXPECT_EQ(bar->fill(), 1.0f);
  health->triggerEnter(*car);
  EXPECT_EQ(bar->fill(), 1.0f) << "a collider that is not an enemy strike";
  strike();
  EXPECT_EQ(bar->fill(), 0.995f);
}

// The car and the robot each carry the hero's health on one bar: the form that comes into play at
// the first change of form takes the bar as the other left it, and strikes on it count on.
TEST_F(Defeat, AFormThatSharesTheBarComesIntoPlayWithoutHealing) {
  strike(40);
  const float left = bar->fill();
  ASSERT_LT(left, 0.85f);
  g.find("OtherForm")->setActive(true);
  g.run(0.1);
  EXPECT_EQ(bar->fill(), left);
  g.get<PlayerHealth>("OtherForm")->triggerEnter(*fist);
  EXPECT_EQ(bar->fill(), left - 0.005f);
}

TEST_F(Defeat, TheTwoHundredAndFirstStrikeEmptiesAFullBar) {
  strike(200);
  EXPECT_GT(bar->fill(), 0.0f);
  EXPECT_LT(bar->fill(), 1e-5f);
  g.run(0.5);
  EXPECT_FALSE(PlayerHealth::playerhealthoff) << "a sliver of health is still health";
  EXPECT_EQ(g.timeScale(), 1.0f);
  strike();
  EXPECT_EQ(bar->fill(), 0.0f);
}

TEST_F(Defeat, AnEmptyBarRunsTheDefeatOnceAndEndsFrozenOnTheFailPanel) {
  strike(201);
  g.frame();
  EXPECT_TRUE(PlayerHealth::playerhealthoff);
  EXPECT_TRUE(game::EnemyPuch::diebool);
  EXPECT_FALSE(g.active("Canvas/Controls"));
  EXPECT_EQ(g.timeScale(), 0.5f);
  EXPECT_TRUE(g.active("Cameras/Defeat"));
  EXPECT_FALSE(cameraOn("Cameras/Main2"));
  EXPECT_TRUE(g.get<iron::ClipPlayer>("Body/Model")->isPlaying("death"));
  EXPECT_TRUE(g.engine->scheduler.isRunning(health, "Over"));
  const size_t sequences = g.engine->scheduler.count();
  // More strikes during the defeat leave the bar at 0 and start nothing more.
  strike(5);
  EXPECT_EQ(bar->fill(), 0.0f);
  g.frame();
  EXPECT_EQ(g.engine->scheduler.count(), sequences);
  // 2.7 s of game time at half speed: 5.4 s of real time.
  g.run(5.3);
  EXPECT_FALSE(g.active("Canvas/FailPanel"));
  EXPECT_TRUE(PlayerHealth::playerhealthoff);
  g.run(0.1);
  EXPECT_TRUE(g.active("Canvas/FailPanel"));
  EXPECT_FALSE(PlayerHealth::playerhealthoff);
  EXPECT_FALSE(game::EnemyPuch::diebool);
  EXPECT_FALSE(g.active("Cameras/Defeat"));
  EXPECT_TRUE(cameraOn("Cameras/Main2"));
  EXPECT_FALSE(g.active("Canvas/Minimap"));
  EXPECT_TRUE(g.engine->audioPaused());
  EXPECT_EQ(g.timeScale(), 0.0f);
  // It stays frozen, and the defeat does not come round again.
  strike(3);
  g.run(3);
  EXPECT_EQ(g.timeScale(), 0.0f);
  EXPECT_FALSE(PlayerHealth::playerhealthoff);
  EXPECT_FALSE(g.active("Cameras/Defeat"));
  // The fail panel's restart brings the level back running, with sound.
  g.tap("Canvas/FailPanel/Restart");
  EXPECT_EQ(g.scene(), kDefeatScene);
  EXPECT_EQ(g.timeScale(), 1.0f);
  EXPECT_FALSE(g.engine->audioPaused());
  g.frame();
  EXPECT_EQ(g.get<iron::Image>("Canvas/HealthBar/Fill")->fill(), 1.0f);
}

TEST_F(Defeat, EachStrikeThatEntersTheHerosVolumeCountsOnce) {
  iron::GameObject* f = g.find("EnemyFist");
  for (int i = 0; i < 3; ++i) {
    f->transform.setPosition({0, 1, 0});  // into the hero's trigger volume
    g.run(0.2);                           // staying there costs nothing more
    f->transform.setPosition({40, 1, 0});
    g.run(0.1);
  }
  EXPECT_FLOAT_EQ(bar->fill(), 1.0f - 3 * 0.005f);
}

TEST_F(Defeat, TheChasedCarAtTheHideoutFailsTheLevelAtOnceWithTheSoundOn) {
  g.find("EnemyFist")->transform.setPosition({0, 2, 80});
  g.run(0.1);
  EXPECT_FALSE(g.active("Canvas/FailPanel")) << "only the chased car counts";
  g.find("RobbersCar")->transform.setPosition({0, 0.75, 78});
  g.run(0.05);
  EXPECT_TRUE(g.active("Canvas/FailPanel"));
  EXPECT_FALSE(g.active("Canvas/Minimap"));
  EXPECT_FALSE(g.active("Hero/CarControls"));
  EXPECT_FALSE(g.active("Hero/RobotControls"));
  EXPECT_EQ(g.timeScale(), 0.0f);
  EXPECT_FALSE(g.engine->audioPaused());
  EXPECT_EQ(bar->fill(), 1.0f);
}

}  // namespace
