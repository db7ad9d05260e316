// The keyboard-and-mouse fighter: walking and running by heading, the attacks and their lock.
#include <gtest/gtest.h>

#include "hero_fixture.h"
#include "heroes/forward_mover.h"
#include "iron/physics.h"

using namespace iron;
using game::PlayerControl;
using hero_tests::HeroGame;
using hero_tests::key;
using hero_tests::mouse;

namespace {

struct FighterTest : ::testing::Test {
  HeroGame h;
  PlayerControl* pc = nullptr;
  ClipPlayer* clips = nullptr;
  void SetUp() override {
    h.start(R"({"objects": [{"name": "Hero", "components": [
      {"type": "RigidBody", "isKinematic": true, "useGravity": false},
      {"type": "ClipPlayer", "clips": ["clips/hero.json"]}, {"type": "PlayerControl", "turning": 2}]}]})",
            hero_tests::clipFile({{"idle", 2, "loop"}, {"walk", 1, "loop"}, {"run", 0.6f, "loop"},
                                  {"Punch", 1.0f, "once"}, {"Combo", 1.25f, "once"}}));
    pc = h.get<PlayerControl>("Hero");
    clips = h.get<ClipPlayer>("Hero");
    ASSERT_TRUE(pc && clips);
    h.frame();
  }
  vec3 at() { return h.pos("Hero"); }
};

TEST_F(FighterTest, WalksAndRunsAlongItsHeading) {
  h.find("Hero")->transform.setEulerAngles({0, 90, 0});
  h.frame(key("W", true));
  EXPECT_TRUE(clips->isPlaying("walk"));
  vec3 start = at();
  h.frames(60);
  EXPECT_NEAR(at().x - start.x, 7, 1e-3) << "forward is the way it faces";
  EXPECT_NEAR(at().z - start.z, 0, 1e-3);
  // A diagonal is no faster than a straight line.
  h.frame(key("A", true));
  start = at();
  h.frames(60);
  EXPECT_NEAR(glm::length(at() - start), 7, 1e-3);
  EXPECT_NEAR(at().z - start.z, 7 / std::sqrt(2.0f), 1e-3) << "left of facing +X is +Z";
  h.frame(key("A", false));
  // Left Shift runs at 13.
  h.frame(key("LeftShift", true));
  EXPECT_TRUE(pc->isRunning());
  start = at();
  h.frames(60);
  EXPECT_NEAR(at().x - start.x, 13, 1e-3);
  EXPECT_TRUE(clips->isPlaying("run"));
  // Letting go keeps the running speed; "idle" does not reset it.
  h.frame(key("W", false));
  EXPECT_TRUE(clips->isPlaying("idle"));
  EXPECT_FLOAT_EQ(pc->movementSpeed, 13);
  h.frame(key("LeftShift", false));
  h.frame(key("LeftShift", true));  // a second press turns running off
  EXPECT_FALSE(pc->isRunning());
  h.frame(key("W", true));
  EXPECT_FLOAT_EQ(pc->movementSpeed, 7);
}

TEST_F(FighterTest, BothMouseButtonsTogetherPlayTheWholeCombo) {
  const double clock = h.engine().time.clock + 1.0 / 60;
  h.frame({mouse(InputEvent::MouseDown, {600, 300}, 0), mouse(InputEvent::MouseDown, {600, 300}, 1)});
  EXPECT_TRUE(clips->isPlaying("Combo"));
  EXPECT_LT(clips->time("Combo"), 0.1f) << "from the start, not from 0.75 s";
  EXPECT_NEAR(pc->lockedUntil(), clock + 0.75, 1e-9);
}

TEST_F(FighterTest, TheLeftButtonPlaysTheCombosSecondPart) {
  h.frame(mouse(InputEvent::MouseDown, {600, 300}, 0));
  EXPECT_NEAR(clips->time("Combo"), 0.75f + 1 / 60.0f, 1e-4);
  EXPECT_NEAR(pc->lockedUntil(), h.engine().time.clock + 0.5, 1e-9);
}

TEST_F(FighterTest, APunchHoldsTheClipChoiceButNotTheMovement) {
  h.frame(key("Space", true));
  EXPECT_TRUE(clips->isPlaying("Punch"));
  h.frame(key("Space", false));
  h.frame(key("D", true));  // a direction within the lock
  // Run mode can be toggled during the lock; its speed waits for the lock to end.
  h.frame(key("LeftShift", true));
  const vec3 start = at();
  h.frames(30);
  EXPECT_NEAR(at().x - start.x, 7 * 0.5, 1e-3) << "moves at the walking speed under the lock";
  EXPECT_FALSE(clips->isPlaying("run"));
  EXPECT_FALSE(clips->isPlaying("walk"));
  int framesToRun = 0;
  while (!clips->isPlaying("run") && framesToRun < 100) {
    h.frame();
    ++framesToRun;
  }
  // 42 frames of the lock had passed before the 30: the choice comes back at 0.7 s.
  EXPECT_GE(framesToRun + 34, 42);
  EXPECT_LE(framesToRun + 34, 44);
  EXPECT_FLOAT_EQ(pc->movementSpeed, 13);
}

TEST_F(FighterTest, TheMouseTurnsItWhileItWalks) {
  h.frame(key("W", true));
  h.frame(mouse(InputEvent::MouseMove, {0, 0}));
  h.frame(mouse(InputEvent::MouseMove, {450, 0}));  // 45 units of "Mouse X" at 2 degrees each
  h.frames(2);
  EXPECT_NEAR(h.find("Hero")->transform.eulerAngles().y, 90, 1e-3);
  const vec3 start = at();
  h.frames(60);
  EXPECT_NEAR(at().x - start.x, 7, 1e-3) << "walking the new way it faces";
}

TEST_F(FighterTest, PausedItTurnsButNeitherMovesNorUnlocks) {
  h.frame(key("Space", true));
  h.engine().time.timeScale = 0;
  h.frame(key("W", true));
  const vec3 start = at();
  const float yaw = h.find("Hero")->transform.eulerAngles().y;
  h.frame(mouse(InputEvent::MouseMove, {0, 0}));
  h.frame(mouse(InputEvent::MouseMove, {20, 0}));  // 2 units of "Mouse X": 4 degrees
  h.frames(120);
  EXPECT_EQ(at(), start);
  EXPECT_NEAR(h.find("Hero")->transform.eulerAngles().y, yaw + 4, 1e-3);
  EXPECT_FALSE(clips->isPlaying("walk")) << "the lock never ends while the clock stands";
}

}  // namespace
