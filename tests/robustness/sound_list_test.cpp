// The engine's list of sounds playing stays as long as what plays: a one-shot leaves it when its
// sound has played out, a looping sound when its object is switched off or destroyed, and every
// sound of a scene when the scene is left. Hours of play or a thousand loads do not grow it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/test_support.h"

using testing_support::TempContent;
using testing_support::TestGame;

namespace {

const std::string kGameContent = IRONSHIFT_TEST_DIR "/../content";

std::vector<std::string> playing(iron::Engine& e) {
  std::vector<std::string> out;
  for (auto& s : e.sounds()) out.push_back(s.name);
  return out;
}

struct SoundList : ::testing::Test {
  void SetUp() override {
    for (const char* s : {"click.wav", "punch.wav", "music_menu.ogg"})
      content.file(std::string("sounds/") + s, testing_support::readFile(kGameContent + "/sounds/" + s));
    // click.wav lasts 0.04 s, punch.wav 0.24 s.
    const std::string scene = R"({"objects": [
      {"name": "Music", "components": [{"type": "AudioSource", "clip": "music_menu", "loop": true, "playOnActivate": true}]},
      {"name": "Click", "active": false, "components": [{"type": "AudioSource", "clip": "click", "playOnActivate": true}]},
      {"name": "Punch", "active": false, "components": [{"type": "AudioSource", "clip": "punch", "playOnActivate": true}]}]})";
    content.scene(0, scene);
    content.scene(1, scene);
    game = std::make_unique<TestGame>(content);
  }
  void click(const char* path) {
    game->find(path)->setActive(false);
    game->find(path)->setActive(true);
  }
  TempContent content;
  std::unique_ptr<TestGame> game;  // made once the folder is written
};

TEST_F(SoundList, AOneShotLeavesWhenItHasPlayedOutALoopWhenItsObjectGoes) {
  ASSERT_TRUE(game->start(0)) << game->engine().error();
  EXPECT_EQ(playing(game->engine()), (std::vector<std::string>{"music_menu"}));
  click("Click");
  click("Punch");
  game->frame();
  EXPECT_EQ(playing(game->engine()), (std::vector<std::string>{"music_menu", "click", "punch"}));
  game->run(0.1);
  EXPECT_EQ(playing(game->engine()), (std::vector<std::string>{"music_menu", "punch"})) << "the click has played out";
  game->run(0.2);
  EXPECT_EQ(playing(game->engine()), (std::vector<std::string>{"music_menu"}));

  // A paused game holds its sounds where they are: the punch still has its whole length to play.
  click("Punch");
  game->engine().pauseAudio();
  game->run(1.0);
  EXPECT_EQ(playing(game->engine()), (std::vector<std::string>{"music_menu", "punch"}));
  game->engine().resumeAudio();
  game->run(0.3);
  EXPECT_EQ(playing(game->engine()), (std::vector<std::string>{"music_menu"}));

  game->find("Music")->setActive(false);
  EXPECT_TRUE(playing(game->engine()).empty()) << "a looping sound stops with its object";
  game->find("Music")->setActive(true);
  game->scene().destroy(game->find("Music"));
  game->frame();
  EXPECT_TRUE(playing(game->engine()).empty()) << "and goes with it";
}

TEST_F(SoundList, LeavingASceneTakesItsSoundsAndManyLoadsDoNotGrowTheList) {
  ASSERT_TRUE(game->start(0)) << game->engine().error();
  for (int round = 0; round < 500; ++round) {
    click("Punch");
    click("Click");
    game->engine().loadScene(round % 2);
    game->frame();
    ASSERT_EQ(playing(game->engine()), (std::vector<std::string>{"music_menu"})) << "round " << round;
  }
  // A long stay in one scene, a punch every few frames.
  for (int f = 0; f < 3000; ++f) {
    if (f % 5 == 0) click("Punch");
    game->frame();
  }
  EXPECT_LE(game->engine().sounds().size(), 1u + 4u) << "the music and the punches still sounding (0.26 s each)";
}

}  // namespace
