// The chase: the cut-in's timings and briefing, the chased car's health bar and its win, the
// hideout's switch to a fight, and leaving a won chase through its completed panel.
#include <gtest/gtest.h>

#include "enemies/enemy_fixture.h"
#include "missions/path_traffic.h"
#include "missions/robber_chase.h"
#include "iron/engine.h"
#include "iron/ui.h"
#include "shell/game_state.h"
#include "shell/main_menu.h"

using namespace game;
using enemy_tests::contact;
using testing_support::TempContent;
using testing_support::TestGame;

namespace {

const char* kCutIn = R"({"objects": [
  {"name": "Robber1"}, {"name": "Robber2"},
  {"name": "Smoke", "active": false}, {"name": "TyreSmoke", "active": false},
  {"name": "Path", "components": [{"type": "PathTraffic", "nodes": ["Path/Node"]}], "children": [{"name": "Node", "position": [0, 0, 500]}]},
  {"name": "Car", "components": [{"type": "AgentTraffic", "enabled": false, "speed": 0, "path": ["Path", "Path", "Path"]}],
   "children": [{"name": "Tyre", "components": [{"type": "Rotation", "enabled": false, "RotateAmount": [10, 0, 0]}]},
                {"name": "Tyre1", "components": [{"type": "Rotation", "enabled": false, "RotateAmount": [10, 0, 0]}]}]},
  {"name": "RobotController", "active": false}, {"name": "MovieCam"}, {"name": "CarHealth", "active": false},
  {"name": "Minimap"},
  {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
    {"name": "RobotCanvas"},
    {"name": "Briefing", "active": false, "children": [
      {"name": "Text", "components": [{"type": "UIRect"}, {"type": "Text", "text": "as the scene has it"}]}]}]},
  {"name": "CutIn", "components": [{"type": "Robber", "Robber1": "Robber1", "Robber2": "Robber2", "smokeparticle": "Smoke",
    "Tyreparticle": "TyreSmoke", "car": "Car", "RobotController": "RobotController", "MovieCam": "MovieCam",
    "ChaseCArHelath": "CarHealth", "Tyre": "Car/Tyre", "Tyre1": "Car/Tyre1", "minimap": "Minimap",
    "RobotCanvas": "Canvas/RobotCanvas", "InstructionPanel": "Canvas/Briefing", "InstructiuonText": "Canvas/Briefing/Text"}]},
  {"name": "RobberFigure", "tag": "Robber", "position": [300, 1000, 0], "components": [{"type": "BoxCollider", "isTrigger": true}]},
  {"name": "Passer", "tag": "Untagged", "position": [350, 1000, 0], "components": [{"type": "BoxCollider", "isTrigger": true}]}]})";

struct CutInTest : ::testing::Test {
  void start(int sceneIndex) {
    content = std::make_unique<TempContent>();
    content->scene(sceneIndex, kCutIn);
    game = std::make_unique<TestGame>(*content);
    MainMenu::counter = 2;
    ASSERT_TRUE(game->start(sceneIndex));
    game->frame();
    robber = game->find("CutIn")->get<Robber>();
  }
  void enter(const char* who = "RobberFigure") { robber->triggerEnter(contact(*game, who)); }
  bool on(const std::string& path) { return game->find(path)->activeInHierarchy(); }
  bool enabledOn(const std::string& path) {
    iron::GameObject* o = game->find(path);
    return o->components().back()->enabled();
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) game->frame();
  }
  std::unique_ptr<TempContent> content;
  std::unique_ptr<TestGame> game;
  Robber* robber = nullptr;
};

TEST_F(CutInTest, SmokeAtOneAndAHalfSecondsTheCarOffAtFourTheBriefingAtSevenAndAHalf) {
  start(4);
  EXPECT_FALSE(on("Minimap"));
  EXPECT_FALSE(on("Canvas/RobotCanvas"));
  enter("Passer");
  frames(120);
  EXPECT_FALSE(on("Smoke")) << "another tag starts nothing";
  enter();
  EXPECT_FALSE(on("Robber1"));
  EXPECT_FALSE(on("Robber2"));
  frames(89);
  EXPECT_FALSE(on("Smoke"));
  frames(1);  // 1.5 s
  EXPECT_TRUE(on("Smoke"));
  EXPECT_TRUE(on("TyreSmoke"));
  frames(149);
  EXPECT_FALSE(on("CarHealth"));
  EXPECT_FALSE(enabledOn("Car"));
  frames(1);  // 4 s
  EXPECT_TRUE(on("CarHealth"));
  EXPECT_FALSE(on("Smoke"));
  EXPECT_TRUE(enabledOn("Car"));
  EXPECT_TRUE(enabledOn("Car/Tyre"));
  EXPECT_TRUE(enabledOn("Car/Tyre1"));
  frames(209);
  EXPECT_FALSE(on("Canvas/Briefing"));
  EXPECT_FLOAT_EQ(game->engine().time.timeScale, 1);
  frames(1);  // 7.5 s
  EXPECT_TRUE(on("Canvas/Briefing"));
  EXPECT_FLOAT_EQ(game->engine().time.timeScale, 0);
  EXPECT_TRUE(on("RobotController"));
  EXPECT_FALSE(on("MovieCam"));
  EXPECT_TRUE(on("TyreSmoke")) << "the tyre effect stays";
  robber->OkBtn();
  EXPECT_FLOAT_EQ(game->engine().time.timeScale, 1);
  EXPECT_TRUE(on("Minimap"));
  EXPECT_FALSE(on("Canvas/Briefing"));
  EXPECT_TRUE(on("Canvas/RobotCanvas"));
}

TEST_F(CutInTest, TheBriefingTextDependsOnTheScene) {
  const std::pair<int, const char*> cases[] = {
      {4, " Chase the Robbers Car "},
      {6, " Chase the Robbers Car "},
      {7, " Shoot down the Gangster Car before it reaches the enemy hideout "},
      {9, " Shoot down the Gangster Car before it reaches the enemy hideout "},
      {3, "as the scene has it"},
      {10, "as the scene has it"},
  };
  for (auto& [scene, text] : cases) {
    SCOPED_TRACE(scene);
    start(scene);
    enter();
    frames(450);
    ASSERT_TRUE(on("Canvas/Briefing"));
    EXPECT_EQ(game->find("Canvas/Briefing/Text")->get<iron::Text>()->text, text);
  }
}

TEST_F(CutInTest, ASecondRobberDuringTheCutInBriefsOnlyOnce) {
  start(5);
  enter();
  frames(60);
  enter();  // a second sequence, 1 s behind
  frames(390);  // the first briefs at 7.5 s and stops the second
  ASSERT_TRUE(on("Canvas/Briefing"));
  robber->OkBtn();
  frames(180);  // past the second's 8.5 s
  EXPECT_FLOAT_EQ(game->engine().time.timeScale, 1);
  EXPECT_FALSE(on("Canvas/Briefing"));
  EXPECT_FALSE(game->engine().scheduler.isRunning(robber, "smokeOn"));
}

// The chased car with its bar, in scene `index`; scene 1 stands for the menu.
std::string chaseScene(float fill) {
  return R"({"objects": [
    {"name": "Level", "components": [{"type": "Genral", "completepanel": "Canvas/Completed"}]},
    {"name": "VehController"}, {"name": "RobotController"},
    {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
      {"name": "Bar", "components": [{"type": "UIRect"}, {"type": "Image", "filled": true, "fill": )" +
         std::to_string(fill) + R"(}]},
      {"name": "Completed", "active": false, "children": [
        {"name": "Next", "components": [{"type": "UIRect", "anchor": [0.3, 0.5], "size": [200, 120]},
          {"type": "Button", "onRelease": [{"target": "Level", "type": "Genral", "handler": "Next"}]}]},
        {"name": "Restart", "components": [{"type": "UIRect", "anchor": [0.7, 0.5], "size": [200, 120]},
          {"type": "Button", "onRelease": [{"target": "Level", "type": "Genral", "handler": "Restart"}]}]}]},
      {"name": "Briefing", "active": false, "children": [{"name": "Text", "components": [{"type": "UIRect"}, {"type": "Text"}]}]}]},
    {"name": "GangsterCar", "tag": "ChaseCar", "position": [0, 2000, 0], "components": [
      {"type": "BoxCollider", "isTrigger": true},{"type": "ChaseCarLife", "CarLife": "Canvas/Bar",
      "Completedpanel": "Canvas/Completed", "VehConstroller": "VehController", "RobotController": "RobotController"}]},
    {"name": "Garage", "components": [{"type": "BoxCollider", "enabled": false}]},
    {"name": "Enemies", "active": false},
    {"name": "Hideout", "components": [{"type": "ChaseTOFight", "EnemyRobot": "Enemies", "enemycar": "GangsterCar",
      "garage": "Garage", "InstructionPanel": "Canvas/Briefing", "InstructiuonText": "Canvas/Briefing/Text"}]},)" +
         std::string(enemy_tests::kContacts) + "]}";
}

struct ChaseCarTest : ::testing::Test {
  static constexpr int kScene = 7;                      // level 6
  static constexpr const char* kNextKey = "levelunlock7";  // level 7's: its win opens it
  void start(float fill = 1) {
    content = std::make_unique<TempContent>();
    content->scene(1, R"({"objects": [{"name": "Menu"}]})");
    content->scene(kScene, chaseScene(fill));
    game = std::make_unique<TestGame>(*content);
    MainMenu::counter = 2;
    ASSERT_TRUE(game->start(kScene));
    game->frame();
    life = game->find("GangsterCar")->get<ChaseCarLife>();
  }
  float fill() { return game->find("Canvas/Bar")->get<iron::Image>()->fill(); }
  void hits(const char* who, int n) {
    for (int i = 0; i < n; ++i) life->triggerEnter(contact(*game, who));
  }
  bool won() { return game->find("Canvas/Completed")->activeSelf(); }
  std::unique_ptr<TempContent> content;
  std::unique_ptr<TestGame> game;
  ChaseCarLife* life = nullptr;
};

TEST_F(ChaseCarTest, ShotsAndPunchesWearTheBarDownAndOnlyAnEmptyBarWins) {
  struct Case {
    const char* who;
    int hits;
    bool empty;
  };
  // 32-bit steps from a full bar: the 20th shot goes just below 0 and is stored as 0; 50 punches
  // leave a sliver.
  for (const Case& c : {Case{"Shot", 19, false}, Case{"Shot", 20, true}, Case{"Punch", 50, false},
                        Case{"Punch", 51, true}, Case{"Other", 60, false}}) {
    SCOPED_TRACE(std::string(c.who) + " x" + std::to_string(c.hits));
    start();
    hits(c.who, c.hits);
    game->frame();
    EXPECT_EQ(fill() == 0.0f, c.empty) << fill();
    EXPECT_EQ(won(), c.empty);
    if (!c.empty && std::string(c.who) != "Other") {
      EXPECT_GT(fill(), 0.0f);
      EXPECT_LT(fill(), 0.051f);
    }
    EXPECT_EQ(game->engine().time.timeScale, c.empty ? 0.0f : 1.0f);
  }
}

TEST_F(ChaseCarTest, TheWinHoldsTheGameAndStoresTheLevelOnce) {
  start();
  hits("Shot", 20);
  game->frame();
  ASSERT_TRUE(won());
  EXPECT_FALSE(game->find("VehController")->activeSelf());
  EXPECT_FALSE(game->find("RobotController")->activeSelf());
  EXPECT_EQ(game->prefs.get(kNextKey), 7);
  // Stored once: a later frame of the empty bar does not write it again.
  game->prefs.set(kNextKey, 0);
  game->engine().time.timeScale = 1;  // as a handler might
  game->frame();
  EXPECT_FLOAT_EQ(game->engine().time.timeScale, 0) << "undone by the next frame";
  game->run(0.5);
  EXPECT_EQ(game->prefs.get(kNextKey), 0);
}

TEST_F(ChaseCarTest, NextAndRestartOnTheCompletedPanelReachASceneRunningAtFullSpeed) {
  for (const char* button : {"Next", "Restart"}) {
    SCOPED_TRACE(button);
    start();
    hits("Shot", 20);
    game->run(0.2);
    ASSERT_TRUE(won());
    game->tap(std::string("Canvas/Completed/") + button);
    game->frame();
    EXPECT_EQ(game->engine().sceneIndex(), std::string(button) == "Next" ? 1 : kScene);
    EXPECT_FLOAT_EQ(game->engine().time.timeScale, 1);
    const double clock = game->engine().time.clock;
    game->run(0.5);
    EXPECT_NEAR(game->engine().time.clock - clock, 0.5, 1e-6) << "the new scene's time runs";
  }
}

TEST_F(ChaseCarTest, TheCarReachingTheHideoutTurnsTheChaseIntoAFight) {
  start();
  auto* hideout = game->find("Hideout")->get<ChaseTOFight>();
  hideout->triggerEnter(contact(*game, "Shot"));
  EXPECT_FALSE(game->find("Enemies")->activeSelf()) << "only the chased car counts";
  hideout->triggerEnter(contact(*game, "GangsterCar"));
  EXPECT_TRUE(game->find("Garage")->get<iron::BoxCollider>()->enabled());
  EXPECT_TRUE(game->find("Enemies")->activeSelf());
  EXPECT_FLOAT_EQ(game->engine().time.timeScale, 0);
  EXPECT_TRUE(game->find("Canvas/Briefing")->activeSelf());
  EXPECT_EQ(game->find("Canvas/Briefing/Text")->get<iron::Text>()->text,
            " Transform into robot form and Eliminate the Enemy Robots  ");
  game->frame();
  EXPECT_EQ(game->find("GangsterCar"), nullptr);
  hideout->OkBtn();
  EXPECT_FLOAT_EQ(game->engine().time.timeScale, 1);
  EXPECT_FALSE(game->find("Canvas/Briefing")->activeSelf());
}

}  // namespace
