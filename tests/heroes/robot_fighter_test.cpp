// The robot's run, punch and kick, its struck flag and the joystick walk flag.
#include <gtest/gtest.h>

#include "cameras/kit_routing.h"
#include "hero_fixture.h"
#include "heroes/robot_fighter.h"
#include "iron/kits.h"

using namespace iron;
using game::RobotContro;
using hero_tests::HeroGame;

namespace {

// Calls the robot's press and release handlers directly and checks clips, shown objects, position
// and two static flags, some at once and some after a frame. That split is the point: a handler
// starts a strike's clip, shows its object and raises the struck flag immediately, while the frame
// update moves a running robot, plays the run clip again and rewrites the joystick's walk flag.
// The last two tests leave the robot aside and build small scenes of their own to check when a
// collider's touch is logged.
const char* kScene = R"({"objects": [
  {"name": "Hero", "euler": [0, 90, 0], "components": [{"type": "RobotContro", "robot": "Hero/Model", "Robotr": "Hero",
    "runquad": "Quad", "robotanim": "Hero/Model", "punch": "Hero/Punch", "kick": "Hero/Kick", "run": "Hero/Trail"}],
   "children": [
    {"name": "Model", "components": [{"type": "ClipPlayer", "clips": ["clips/hero.json"]}]},
    {"name": "Punch", "active": false}, {"name": "Kick", "active": false}, {"name": "Trail", "active": false}]},
  {"name": "Quad", "active": false}]})";

struct RobotFighterTest : ::testing::Test {
  HeroGame h;
  RobotContro* robot = nullptr;
  ClipPlayer* clips = nullptr;
  void SetUp() override {
    h.start(kScene, hero_tests::clipFile({{"run", 0.6f, "loop"}, {"idle", 2, "loop"}, {"Punch", 0.5f, "once"},
                                          {"Kick", 0.6f, "once"}}));
    robot = h.get<RobotContro>("Hero");
    clips = h.get<ClipPlayer>("Hero/Model");
    ASSERT_TRUE(robot && clips);
    // This frame also raises the walk flag that the running test expects before any button is
    // pressed.
    h.frame();
  }
};

TEST_F(RobotFighterTest, RunningMovesForwardAndUpAndClearsTheWalkFlag) {
  EXPECT_TRUE(game::Joystick::chaal) << "set in every frame the run is not held";
  robot->RunDown();
  EXPECT_TRUE(h.active("Quad"));
  EXPECT_TRUE(h.active("Hero/Trail"));
  // Taken after the press but before any frame. The press alone moves nothing, so the full second
  // of movement is measured.
  const vec3 start = h.pos("Hero");
  h.frames(60);
  // Facing +X (turned 90 degrees): 20 units per second that way, and 1 unit per second up.
  const vec3 moved = h.pos("Hero") - start;
  EXPECT_NEAR(moved.x, 20, 1e-3);
  EXPECT_NEAR(moved.y, 1, 1e-4);
  EXPECT_NEAR(moved.z, 0, 1e-3);
  EXPECT_FALSE(game::Joystick::chaal);
  EXPECT_TRUE(clips->isPlaying("run"));
  EXPECT_FLOAT_EQ(clips->speed("run"), 1.5f);

  robot->Run();
  EXPECT_FALSE(h.active("Quad"));
  EXPECT_FALSE(h.active("Hero/Trail"));
  EXPECT_TRUE(clips->isPlaying("idle"));
  EXPECT_FALSE(clips->isPlaying("run"));
  EXPECT_FLOAT_EQ(clips->speed("run"), 1.0f);
  h.frame();
  EXPECT_TRUE(game::Joystick::chaal);
  // Pressing again brings the run speed back on the next frame.
  robot->RunDown();
  h.frame();
  EXPECT_FLOAT_EQ(clips->speed("run"), 1.5f);
}

// With run held, a strike's clip lasts only until the next update, which plays the run clip again.
// The punch is never released here, so the kick is pressed while the punch is still out.
TEST_F(RobotFighterTest, APunchWhileRunningGivesWayToTheRunByTheNextFrame) {
  robot->RunDown();
  h.frame();
  robot->PunchDown();
  EXPECT_TRUE(clips->isPlaying("Punch"));
  EXPECT_FALSE(clips->isPlaying("run"));
  EXPECT_FLOAT_EQ(clips->speed("Punch"), 1.5f);
  EXPECT_TRUE(RobotContro::PuchON);
  EXPECT_TRUE(h.active("Hero/Punch"));
  h.frame();
  EXPECT_TRUE(clips->isPlaying("run"));
  EXPECT_FALSE(clips->isPlaying("Punch"));
  EXPECT_TRUE(h.active("Hero/Punch")) << "the strike stays out until its button is released";

  robot->KickDown();
  EXPECT_TRUE(clips->isPlaying("Kick"));
  EXPECT_FLOAT_EQ(clips->speed("Kick"), 2.0f);
  h.frame();
  EXPECT_TRUE(clips->isPlaying("run"));
  EXPECT_FALSE(clips->isPlaying("Kick"));
}

TEST_F(RobotFighterTest, ReleasingAStrikeHidesItButLeavesTheStruckFlag) {
  robot->PunchDown();
  robot->Punch();
  EXPECT_FALSE(h.active("Hero/Punch"));
  EXPECT_TRUE(RobotContro::PuchON);
  // Without this reset the last check would pass on the flag left by the punch, even if the kick
  // set nothing.
  RobotContro::PuchON = false;  // as the enemies clear it
  robot->KickDown();
  EXPECT_TRUE(h.active("Hero/Kick"));
  robot->Kick();
  EXPECT_FALSE(h.active("Hero/Kick"));
  EXPECT_TRUE(RobotContro::PuchON);
}

// Movement is scaled by game time, so no time gives exactly no movement and the positions can be
// compared without a tolerance. The clip and the walk flag depend only on frames being run.
TEST_F(RobotFighterTest, AtTimeScaleZeroTheRunMovesNothingButStillPlaysAndClearsTheFlag) {
  h.engine().time.timeScale = 0;
  h.frame();
  robot->RunDown();
  const vec3 start = h.pos("Hero");
  h.frames(30);
  EXPECT_EQ(h.pos("Hero"), start);
  EXPECT_TRUE(clips->isPlaying("run"));
  EXPECT_FALSE(game::Joystick::chaal);
}

// Both handlers run before any update, so no frame ever sees the run held. Movement and the
// cleared walk flag come from the update, which is why neither appears.
TEST_F(RobotFighterTest, RunPressedAndReleasedInOneFrameLeavesTheRobotIdle) {
  const vec3 start = h.pos("Hero");
  robot->RunDown();
  robot->Run();
  h.frame();
  EXPECT_EQ(h.pos("Hero"), start);
  EXPECT_TRUE(clips->isPlaying("idle"));
  EXPECT_TRUE(game::Joystick::chaal);
}

TEST(HitControlTest, LogsEveryColliderThatEnters) {
  HeroGame h;
  h.start(R"({"objects": [
    {"name": "Post", "components": [{"type": "BoxCollider", "isTrigger": true, "size": [1, 1, 1]}, {"type": "HitControl"}]},
    {"name": "Fist", "position": [0, 0, 5], "tag": "playerpunch", "components": [{"type": "SphereCollider", "isTrigger": true, "radius": 0.3}]}]})");
  // Three frames span 0.05 s, enough for at least two physics steps of 0.02 s, where a single
  // frame may contain none.
  h.frames(3);
  EXPECT_TRUE(h.log("debug").empty());
  // The post reaches 0.5 from its centre and the fist 0.3, so they overlap when closer than 0.8
  // along z: 0.2 is inside, 5 is well clear.
  h.find("Fist")->transform.setPosition({0, 0, 0.2f});
  h.frames(3);
  EXPECT_EQ(h.log("debug"), std::vector<std::string>{"Touched!"}) << "once on entering, not while staying";
  h.find("Fist")->transform.setPosition({0, 0, 5});
  h.frames(3);
  h.find("Fist")->transform.setPosition({0, 0, 0});
  h.frames(3);
  // The log keeps its earlier line, so 2 means that leaving and coming back added exactly one.
  EXPECT_EQ(h.log("debug").size(), 2u);
}

// The roles are swapped from the test above: the component sits on the solid crate and the trigger
// belongs to the zone. Being the body that enters logs nothing.
TEST(HitControlTest, SaysNothingWhenItsOwnSolidBodyEntersAnotherTrigger) {
  HeroGame h;
  h.start(R"({"objects": [
    {"name": "Zone", "components": [{"type": "BoxCollider", "isTrigger": true, "size": [4, 4, 4]}]},
    {"name": "Crate", "position": [0, 0, 8], "components": [{"type": "BoxCollider", "size": [1, 1, 1]}, {"type": "HitControl"}]}]})");
  h.frames(2);
  h.find("Crate")->transform.setPosition({0, 0, 0});
  h.frames(3);
  EXPECT_TRUE(h.log("debug").empty());
}

}  // namespace
