// The car-robot transformation: staged changes of 2 s of game time in slow motion.
#include <gtest/gtest.h>

#include <cmath>

#include "cameras/kit_routing.h"
#include "hero_fixture.h"
#include "level/level_controller.h"
#include "iron/kits.h"

using namespace iron;
using hero_tests::HeroGame;

namespace {

const char* kScene = R"({"objects": [
  {"name": "Level", "components": [{"type": "Genral", "CArcontroler": "CarControls", "RobotControler": "RobotControls",
    "Caranimation": "CarAnim", "Robotanimation": "RobotRoot/RobotAnim", "Robot": "RobotRoot/Robot", "CAr": "Street/Car",
    "HudCanvas": "Hud", "RobotParent": "RobotRoot", "CarCamera": "CarCamera", "RobotCamera": "RobotRoot/RobotCamera",
    "completepanel": "Complete", "pausepanel": "Pause", "BtnAudio": "BtnAudio", "CarCanvas": "CarControls/Canvas",
    "RobotCanvas": "RobotControls/Canvas", "backlights": "Street/Car/Lights", "RobotCameRotate": "RobotRoot/Rig",
    "pantharcanvas": "Hud/Panther", "femalepantharcanvas": "Hud/Female", "cameraclas": ["Kill", "Kill", "Kill"],
    "maincamera": ["RobotRoot/RobotCamera", "RobotRoot/RobotCamera", "RobotRoot/RobotCamera"], "Toggle": "Toggle",
    "Minimap": "Map"}]},
  {"name": "Street", "position": [1, 0, 1], "euler": [0, 10, 0], "children": [
    {"name": "Car", "position": [5, 0, 7], "euler": [0, 30, 0], "children": [{"name": "Lights", "active": false}]}]},
  {"name": "CarCamera", "position": [3, 5, -4], "components": [{"type": "Camera"},
    {"type": "VehicleCamera", "target": "Street/Car"}, {"type": "CameraClass", "enabled": false, "target": "CarAnim"}]},
  {"name": "CarAnim", "active": false},
  {"name": "CarControls", "children": [{"name": "Canvas"}]},
  {"name": "RobotControls", "active": false, "children": [{"name": "Canvas"}]},
  {"name": "RobotRoot", "position": [-20, 0, -20], "children": [
    {"name": "Robot", "active": false},
    {"name": "RobotCamera", "components": [{"type": "Camera"}]},
    {"name": "RobotAnim", "active": false},
    {"name": "Rig", "active": false}]},
  {"name": "Hud", "children": [{"name": "Panther"}, {"name": "Female"}]},
  {"name": "Complete", "active": false}, {"name": "Pause", "active": false}, {"name": "BtnAudio", "active": false},
  {"name": "Kill", "active": false}, {"name": "Toggle"}, {"name": "Map"}]})";

struct TransformationTest : ::testing::Test {
  HeroGame h;
  game::Genral* level = nullptr;
  void SetUp() override {
    h.start(kScene);
    level = h.get<game::Genral>("Level");
    ASSERT_NE(level, nullptr);
    h.frame();
  }
  float timeScale() { return h.engine().time.timeScale; }
  bool circling() {
    for (auto& c : h.find("CarCamera")->components())
      if (c->typeName() == "CameraClass") return c->enabled();
    return false;
  }
  bool following() { return h.get<VehicleCamera>("CarCamera")->enabled(); }
  // Frames of 1/60 s until `done` holds; the count, or -1 after `limit` frames.
  template <class F>
  int framesUntil(F done, int limit = 1000) {
    for (int n = 1; n <= limit; ++n) {
      h.frame();
      if (done()) return n;
    }
    return -1;
  }
};

TEST_F(TransformationTest, CarToRobotTakesTwoGameSecondsAndFourRealOnes) {
  const vec3 carCameraAt = h.pos("CarCamera");
  const double clock0 = h.engine().time.clock;
  level->CarToRobot();

  // At the press: the animation and the robot's root stand where the car was, the root with
  // the car's own local rotation; the camera circles; the minimap follows the robot.
  EXPECT_EQ(timeScale(), 0.5f);
  EXPECT_EQ(game::Minimap::i, 0);
  EXPECT_FALSE(h.active("Street/Car"));
  EXPECT_TRUE(h.active("CarAnim"));
  EXPECT_FALSE(h.active("Toggle"));
  const vec3 carAt = h.find("Street/Car")->transform.position();
  EXPECT_LT(glm::distance(h.pos("CarAnim"), carAt), 1e-5f);
  EXPECT_LT(glm::distance(h.pos("RobotRoot"), carAt), 1e-5f);
  const quat carLocal = h.find("Street/Car")->transform.localRotation();
  const quat rootLocal = h.find("RobotRoot")->transform.localRotation();
  EXPECT_GT(std::abs(glm::dot(carLocal, rootLocal)), 1 - 1e-6f) << "the local rotation, not the world one";
  EXPECT_NEAR(h.find("RobotRoot")->transform.eulerAngles().y, 30, 1e-3);
  EXPECT_LT(glm::distance(h.pos("RobotRoot/RobotCamera"), carCameraAt), 1e-4f);
  EXPECT_TRUE(circling());
  EXPECT_FALSE(following());

  // 240 frames of 1/60 s: 4 s of real time, 2 s of game time at half speed.
  const int n = framesUntil([&] { return h.active("RobotRoot/Robot"); });
  EXPECT_EQ(n, 240);
  EXPECT_NEAR(h.engine().time.clock - clock0, 2.0, 1e-6);
  EXPECT_EQ(timeScale(), 1.0f);
  EXPECT_TRUE(h.active("RobotControls"));
  EXPECT_FALSE(h.active("CarCamera"));
  EXPECT_FALSE(h.active("CarControls"));
  EXPECT_FALSE(h.active("CarAnim"));
  // The car camera is ready to drive again when it is next shown.
  EXPECT_FALSE(circling());
  EXPECT_TRUE(following());
  EXPECT_EQ(game::Minimap::i, 0);
}

TEST_F(TransformationTest, RobotToCarTakesTwoGameSecondsAndAboutTwoPointEightSixRealOnes) {
  level->CarToRobot();
  ASSERT_EQ(framesUntil([&] { return h.active("RobotRoot/Robot"); }), 240);
  // The robot walks off and turns before changing back.
  Transform& root = h.find("RobotRoot")->transform;
  root.setPosition({12, 0, -3});
  root.setLocalRotation(eulerToQuat({0, 75, 0}));
  const vec3 robotCameraAt = h.pos("RobotRoot/RobotCamera");

  const double clock0 = h.engine().time.clock;
  level->RobotToCar();
  EXPECT_EQ(timeScale(), 0.7f);
  EXPECT_EQ(game::Minimap::i, 1);
  EXPECT_TRUE(h.active("RobotRoot/Rig"));
  EXPECT_FALSE(h.active("RobotRoot/RobotCamera"));
  EXPECT_TRUE(h.active("RobotRoot/RobotAnim"));
  EXPECT_FALSE(h.active("RobotRoot/Robot"));
  Transform& car = h.find("Street/Car")->transform;
  EXPECT_LT(glm::distance(car.position(), vec3(12, 0, -3)), 1e-4f);
  EXPECT_GT(std::abs(glm::dot(car.localRotation(), root.localRotation())), 1 - 1e-6f);
  EXPECT_NEAR(car.eulerAngles().y, 85, 1e-3) << "the street's own turn adds to the copied local rotation";
  EXPECT_LT(glm::distance(h.pos("CarCamera"), robotCameraAt), 1e-4f);

  // 2 s of game time at 0.7: 172 frames, 2.87 s of real time.
  const int n = framesUntil([&] { return h.active("Street/Car"); });
  EXPECT_EQ(n, 172);
  EXPECT_NEAR(n / 60.0, 2.0 / 0.7, 1.0 / 60);
  EXPECT_GE(h.engine().time.clock - clock0, 2.0 - 1e-6);
  EXPECT_EQ(timeScale(), 1.0f);
  EXPECT_TRUE(h.active("CarControls"));
  EXPECT_TRUE(h.active("CarCamera"));
  EXPECT_FALSE(h.active("RobotRoot/RobotAnim"));
  EXPECT_FALSE(h.active("RobotControls"));
  EXPECT_FALSE(h.active("RobotRoot/Rig"));
  EXPECT_TRUE(h.active("RobotRoot/RobotCamera"));
  EXPECT_EQ(game::Minimap::i, 1);
}

TEST_F(TransformationTest, PausedHalfwayTheRestRunsAtFullSpeed) {
  level->CarToRobot();
  h.frames(120);  // 1 s of game time at half speed
  level->Pausee();
  h.frames(300);  // paused: time stands still
  EXPECT_FALSE(h.active("RobotRoot/Robot"));
  EXPECT_EQ(timeScale(), 0.0f);
  level->Resum();
  // The remaining 1 s of game time passes at time scale 1: 60 frames, not 120.
  EXPECT_EQ(framesUntil([&] { return h.active("RobotRoot/Robot"); }), 60);
  EXPECT_EQ(timeScale(), 1.0f);
}

TEST_F(TransformationTest, PressingAgainDuringAChangeFinishesItOnce) {
  level->CarToRobot();
  h.frames(100);
  level->CarToRobot();  // handlers do not check the form: every step runs again
  // The first sequence to finish stops both.
  EXPECT_EQ(framesUntil([&] { return h.active("RobotRoot/Robot"); }), 140);
  EXPECT_FALSE(h.engine().scheduler.isRunning(level, "TransformToRobot"));
  h.frames(300);
  EXPECT_TRUE(h.active("RobotRoot/Robot"));
  EXPECT_EQ(timeScale(), 1.0f);
}

}  // namespace
