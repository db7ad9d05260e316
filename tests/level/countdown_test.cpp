// The timed levels: the briefing, the movie camera's hand-over and the countdown.
#include <gtest/gtest.h>

#include "enemies/melee_enemy.h"
#include "level/briefing.h"
#include "level/content_game.h"
#include "iron/render.h"
#include "iron/ui.h"
#include "shell/main_menu.h"

using game::Level1Instructions;
using level_tests::ContentGame;
using level_tests::kTimedLevel;

namespace {

// Plays the timed level frame by frame and checks what the player would see and what the shared
// timeron flag says. The fixture starts the level for hero 2 and steps one frame, which leaves the
// briefing up. play() taps it away and sits out the movie camera, after which the countdown runs.
// The tests then write the seconds left, timeron or the kill count directly, so that a few frames
// reach an edge that would take a minute to play to.
const iron::vec4 kWhite{1, 1, 1, 1}, kRed{1, 0, 0, 1};

struct Countdown : ::testing::Test {
  void SetUp() override {
    // Set after g is built, because its constructor resets the shared statics, and before the
    // start, so that the level's first frame already sees hero 2.
    game::MainMenu::counter = 2;
    ASSERT_TRUE(g.start(kTimedLevel));
    g.frame();
  }
  void play() {
    g.tap("Canvas/Briefing/Ok");
    g.run(5);
    ASSERT_TRUE(Level1Instructions::timeron);
  }
  // Found by path even while the object is inactive; the test of a zero start value relies on
  // that.
  game::Timer* timer() { return g.get<game::Timer>("Canvas/Countdown"); }
  iron::Text* display() { return g.get<iron::Text>("Canvas/Countdown"); }
  ContentGame g;
};

TEST_F(Countdown, TheBriefingHandsOverToPlayAfterFiveSecondsOfTheMovieCamera) {
  EXPECT_TRUE(g.active("Canvas/Briefing"));
  EXPECT_FALSE(g.active("Canvas/Minimap"));
  EXPECT_FALSE(g.active("Heroes/Male")) << "the selected hero's controls wait for OK";
  EXPECT_TRUE(g.active("Heroes/Female")) << "other heroes' entries are left alone";
  g.tap("Canvas/Briefing/Ok");
  EXPECT_FALSE(g.active("Canvas/Briefing"));
  EXPECT_TRUE(g.active("Cameras/Movie"));
  EXPECT_TRUE(g.active("Heroes/Male"));
  EXPECT_EQ(g.timeScale(), 1.0f);
  // 4.9 s is 294 frames and the 0.1 s further down adds 6, so the hand-over must fall within
  // frames 295 to 300 after the tap.
  g.run(4.9);
  EXPECT_FALSE(Level1Instructions::timeron);
  EXPECT_FALSE(g.active("Canvas/Countdown"));
  g.run(0.1);
  EXPECT_TRUE(Level1Instructions::timeron);
  EXPECT_FALSE(g.active("Cameras/Movie"));
  EXPECT_TRUE(g.get<iron::Camera>("Cameras/Path2")->enabled());
  EXPECT_FALSE(g.get<iron::Camera>("Cameras/Path1")->enabled());
  for (const char* shown :
       {"Canvas/Minimap", "Canvas/HUD/Pause", "Gangster", "Canvas/Countdown", "Canvas/PantherCanvas"})
    EXPECT_TRUE(g.active(shown)) << shown;
  EXPECT_FALSE(g.active("Canvas/RobotCanvas"));
}

TEST_F(Countdown, TheDisplayShowsWholeSecondsWhiteAndTurnsRedUnderTen) {
  play();
  struct Case {
    float left;     // seconds left at the start of the frame
    bool counting;  // timeron
    const char* shows;
    bool red;
  };
  // The text rounds the value from before the frame's step, while the colour follows the value
  // after it. So 10.5 shows 11 although the frame leaves about 10.483, and 10.01 turns red as it
  // drops to about 9.993. With the countdown stopped, even 9.5 is white.
  const Case cases[] = {
      {65, true, "65", false},  {65, false, "65", false},   {10.01f, true, "10", true}, {10.5f, true, "11", false},
      {9.5f, true, "10", true}, {9.5f, false, "10", false}, {0.4f, true, "0", true},    {30.49f, true, "30", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.left) + (c.counting ? " counting" : " stopped"));
    timer()->timer = c.left;
    Level1Instructions::timeron = c.counting;
    g.frame();
    EXPECT_EQ(display()->text, c.shows);
    EXPECT_EQ(display()->color == kRed, c.red);
    // Some white cases follow a red one, so white has to be set again and not merely left alone.
    if (!c.red) {
      EXPECT_EQ(display()->color, kWhite);
    }
    EXPECT_FALSE(g.active("Canvas/GameOverPanel"));
  }
}

TEST_F(Countdown, ExactlyZeroIsNotYetOutButBelowZeroEndsTheLevel) {
  play();
  const float dt = g.engine->time.deltaTime;  // one frame of 1/60 s at time scale 1
  // Exactly one frame's step, so the subtraction gives 0 without a rounding error.
  timer()->timer = dt;
  g.frame();
  EXPECT_EQ(timer()->timer, 0.0f);
  EXPECT_FALSE(g.active("Canvas/GameOverPanel")) << "0 left is not time out";
  EXPECT_TRUE(Level1Instructions::timeron);
  EXPECT_EQ(g.timeScale(), 1.0f);
  g.frame();
  EXPECT_TRUE(g.active("Canvas/GameOverPanel"));
  EXPECT_FALSE(Level1Instructions::timeron);
  // The step below zero is not kept: the value is put back to 0.
  EXPECT_EQ(timer()->timer, 0.0f);
  EXPECT_EQ(g.timeScale(), 0.0f);
  EXPECT_FALSE(display()->enabled()) << "the display is hidden";
  EXPECT_FALSE(g.active("Canvas/ClockIcon"));
  for (const char* hidden : {"Canvas/RobotCanvas", "Canvas/PantherCanvas", "Canvas/FemalePantherCanvas"})
    EXPECT_FALSE(g.active(hidden)) << hidden;
}

TEST_F(Countdown, APauseDoesNotConsumeTime) {
  play();
  g.run(1);
  const float before = timer()->timer;
  g.tap("Canvas/HUD/Pause");
  const float paused = timer()->timer;
  // A change of the time scale acts from the next frame: the two frames of the tap still count.
  EXPECT_NEAR(before - paused, 2.0f / 60, 1e-4f);
  g.run(10);
  EXPECT_EQ(timer()->timer, paused);
  g.tap("Canvas/PausePanel/Resume");
  EXPECT_EQ(timer()->timer, paused);
  g.run(1);
  EXPECT_NEAR(timer()->timer, paused - 1.0f, 1e-3f);
}

TEST_F(Countdown, WinningStopsTheCountdownWhereItIs) {
  play();
  timer()->timer = 3;
  game::EnemyPuch::Counter = kTimedLevel - 1;
  g.frame();
  EXPECT_FALSE(Level1Instructions::timeron);
  // Read after the winning frame, so the test does not depend on whether that frame still counted.
  const float left = timer()->timer;
  // The panel comes about 2 s into this run; a countdown still going would have lost that time.
  g.run(6);
  EXPECT_TRUE(g.active("Canvas/CompletePanel"));
  EXPECT_FALSE(g.active("Canvas/GameOverPanel"));
  EXPECT_EQ(timer()->timer, left);
  EXPECT_EQ(display()->color, kWhite);
}

TEST_F(Countdown, AStartValueOfZeroEndsTheLevelInTheFirstCountingFrame) {
  // The countdown does not run during the briefing and the movie camera, so the 0 is still there
  // when counting begins.
  timer()->timer = 0;
  play();
  g.frame();
  EXPECT_FALSE(Level1Instructions::timeron);
  EXPECT_TRUE(g.active("Canvas/GameOverPanel"));
  EXPECT_EQ(g.timeScale(), 0.0f);
}

}  // namespace
