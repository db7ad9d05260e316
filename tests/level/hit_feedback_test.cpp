// The hit feedback watches the fighters from outside: the frame an enemy's or a shooting robot's
// being-hit flag turns true, or the hero's or the chased car's bar drops, it starts the sound of
// that kind of hit and hands the drawn feedback its model. A flag that stays true, or a bar two
// heroes share, is one hit.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "enemies/enemy_life.h"
#include "enemies/melee_enemy.h"
#include "iron/anim.h"
#include "iron/ui.h"
#include "iron/view_fx.h"
#include "shell/main_menu.h"
#include "support/test_support.h"

using testing_support::TempContent;
using testing_support::TestGame;

namespace {

// The hero (and a second body sharing its bar, as the two panthers do), a melee robot and a
// shooting robot far enough off to stand still, and the chased car's bar.
const char* kScene = R"({"objects": [
  {"name": "Feedback", "components": [{"type": "HitFeedback"}]},
  {"name": "Hud", "components": [{"type": "Canvas"}], "children": [
    {"name": "Fill", "components": [{"type": "UIRect"}, {"type": "Image", "filled": true}]},
    {"name": "CarFill", "components": [{"type": "UIRect"}, {"type": "Image", "filled": true}]}]},
  {"name": "Panels", "children": [{"name": "Done", "active": false}, {"name": "Car"}, {"name": "Robot"}]},
  {"name": "Hero", "tag": "Player", "components": [{"type": "PlayerHealth", "PlayrHealth": "Hud/Fill", "robot": "Hero/Model"}],
   "children": [{"name": "Model", "components": [{"type": "ClipPlayer", "clips": ["clips/hero.json"]}]}]},
  {"name": "Twin", "components": [{"type": "PlayerHealth", "PlayrHealth": "Hud/Fill", "robot": "Twin"}]},
  {"name": "Enemy", "position": [0, 0, 20], "components": [
    {"type": "ClipPlayer", "clips": ["clips/enemy.json"]}, {"type": "AgentTraffic", "enabled": false},
    {"type": "EnemyPuch", "Enemy": "Enemy", "Enmyhelth": "Enemy/Health", "healthh": 30, "target": ["Hero", "Hero", "Hero"],
     "RobotToggleButton": "Panels/Robot", "CarToggleButton": "Panels/Car"}],
   "children": [{"name": "Health", "components": [{"type": "Text3D"}]}]},
  {"name": "Shooter", "position": [6, 0, 20], "components": [
    {"type": "ClipPlayer", "clips": ["clips/enemy.json"]}, {"type": "Animator", "flags": ["death"], "clips": ["die"]},
    {"type": "EnmyLife", "Enemy": "Shooter", "EnemyRobot": "Shooter", "Enmyhelth": "Shooter/Health", "healthh": 60}],
   "children": [{"name": "Health", "components": [{"type": "Text3D"}]}]},
  {"name": "Chased", "position": [-6, 0, 20], "components": [{"type": "ChaseCarLife", "CarLife": "Hud/CarFill",
    "Completedpanel": "Panels/Done", "VehConstroller": "Panels/Car", "RobotController": "Panels/Robot"}]}]})";

// Clips that hold still: what matters is which one plays.
std::string clips(std::initializer_list<const char*> names) {
  std::string s = "[";
  for (const char* n : names)
    s +=
        std::string(s.size() > 1 ? ", " : "") + R"({"name": ")" + n +
        R"(", "length": 1, "wrap": "loop", "tracks": [{"part": "", "property": "position", "keys": [[0, 0, 0, 0], [1, 0, 0, 0]]}]})";
  return s + "]";
}

// A game on the scene above, a few frames in.
std::unique_ptr<TestGame> started(TempContent& content) {
  content.copyFromGame("sounds");
  content.file("clips/hero.json", clips({"idle", "Punch", "Kick", "Combo", "Combo1"}));
  content.file("clips/enemy.json", clips({"neutral_idle", "punching", "running_inPlace", "dance", "die"}));
  content.scene(0, kScene);
  auto g = std::make_unique<TestGame>(content);
  game::MainMenu::counter = 2;
  if (!g->start(0)) return nullptr;
  g->run(0.2);
  return g;
}

struct HitCase {
  const char* what;
  const char* heroClip;  // what the hero plays as the hit lands ("" nothing)
  std::function<void(TestGame&)> land;
  std::vector<std::string> heard;
  const char* model;  // the struck model handed to the drawn feedback
  bool shakes, edges;
};

class HitFeedbackTest : public ::testing::TestWithParam<HitCase> {};

std::vector<std::string> startedNow(TestGame& g) {
  std::vector<std::string> out;
  for (const iron::SoundPlayed& s : g.engine().sounds())
    if (s.frame == g.engine().time.frame && s.name.rfind("music", 0) != 0) out.push_back(s.name);
  return out;
}

TEST_P(HitFeedbackTest, TheFrameAHitLandsItsSoundStartsAndItsModelIsStruck) {
  const HitCase& c = GetParam();
  TempContent content;
  auto game = started(content);
  ASSERT_TRUE(game);
  TestGame& g = *game;
  if (*c.heroClip) g.find("Hero/Model")->get<iron::ClipPlayer>()->play(c.heroClip);
  c.land(g);
  g.frame();
  EXPECT_EQ(startedNow(g), c.heard);
  iron::ViewEffects* fx = iron::viewEffects(g.engine());
  ASSERT_EQ(fx->struck().size(), 1u);
  EXPECT_EQ(fx->struck()[0].id, g.find(c.model)->id());
  EXPECT_EQ(glm::length(fx->shake()) > 0, c.shakes);
  EXPECT_EQ(fx->edgeFlash() > 0, c.edges);
  g.frame();
  EXPECT_TRUE(startedNow(g).empty()) << "a flag left set, or a bar left where it dropped to, is no new hit";
  EXPECT_TRUE(g.faults().empty()) << g.faults()[0];
}

template <class T>
T* at(TestGame& g, const char* path) {
  return g.find(path)->get<T>();
}

INSTANTIATE_TEST_SUITE_P(
    Hits, HitFeedbackTest,
    ::testing::Values(HitCase{"a punch",
                              "Punch",
                              [](TestGame& g) { at<game::EnemyPuch>(g, "Enemy")->healtyh = true; },
                              {"punch"},
                              "Enemy",
                              false,
                              false},
                      HitCase{"a kick",
                              "Kick",
                              [](TestGame& g) { at<game::EnemyPuch>(g, "Enemy")->healtyh = true; },
                              {"kick"},
                              "Enemy",
                              true,
                              false},
                      HitCase{"a combo",
                              "Combo",
                              [](TestGame& g) { at<game::EnemyPuch>(g, "Enemy")->healtyh = true; },
                              {"punch"},
                              "Enemy",
                              true,
                              false},
                      HitCase{"a shell on a shooting robot",
                              "",
                              [](TestGame& g) { at<game::EnmyLife>(g, "Shooter")->healtyh = true; },
                              {"blast"},
                              "Shooter",
                              true,
                              false},
                      HitCase{"the hero struck, once for the bar two bodies share",
                              "",
                              [](TestGame& g) { at<iron::Image>(g, "Hud/Fill")->setFill(0.995f); },
                              {"hurt"},
                              "Hero/Model",
                              false,
                              true},
                      HitCase{"a shell on the chased car",
                              "",
                              [](TestGame& g) { at<iron::Image>(g, "Hud/CarFill")->setFill(0.95f); },
                              {"blast"},
                              "Chased",
                              true,
                              false}),
    [](const auto& i) {
      std::string n;
      for (const char* p = i.param.what; *p && *p != ','; ++p)
        n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      return n;
    });

// Going down is a kill: the view shakes even where no hit lands in that frame.
TEST(HitFeedbackKill, AnEnemyGoingDownShakesTheView) {
  TempContent content;
  auto game = started(content);
  ASSERT_TRUE(game);
  TestGame& g = *game;
  at<game::EnemyPuch>(g, "Enemy")->healthh = 0;
  g.frame();
  EXPECT_GT(glm::length(iron::viewEffects(g.engine())->shake()), 0);
  EXPECT_TRUE(startedNow(g).empty()) << "no blow landed";
}

}  // namespace
