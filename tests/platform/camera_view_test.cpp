// Where the views are drawn from: a rig's CameraView child kept in front of walls between the
// hero and the rig and eased back out, the vehicle camera doing the same itself, and a fight's
// framing that swings the view round the hero until the enemy stands beside the hero.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "iron/camera_view.h"
#include "iron/render.h"
#include "support/test_support.h"

using namespace iron;
using testing_support::TempContent;
using testing_support::TestGame;

namespace {

// The hero at the origin facing +Z, a wall across the way 5 behind it, and a rig 10 behind and
// 5 above (a plain object standing where a chase camera would put it) with a view under it.
const char* kWallScene = R"({"objects": [
  {"name": "Hero", "layer": "Player", "components": [{"type": "CapsuleCollider", "center": [0, 1, 0]}]},
  {"name": "Wall", "position": [0, 2, -5], "components": [{"type": "BoxCollider", "size": [20, 8, 0.5]}]},
  {"name": "Rig", "position": [0, 5, -10], "euler": [18, 0, 0], "components": [{"type": "Camera"}],
   "children": [{"name": "View", "components": [{"type": "CameraView", "target": "Hero"}]}]},
  {"name": "Car", "position": [30, 0, 0], "components": [{"type": "BoxCollider", "center": [0, 0.6, 0], "size": [2, 1.2, 4]}]},
  {"name": "CarWall", "position": [30, 2, -5], "components": [{"type": "BoxCollider", "size": [20, 8, 0.5]}]},
  {"name": "CarCamera", "components": [{"type": "VehicleCamera", "target": "Car"}]}]})";

struct ProbeCase {
  const char* what;
  const char* eye;     // the object the view is drawn from
  const char* wall;
  vec3 rig;            // where the rig's rule puts the camera
  vec3 watched;        // the point the view keeps in sight
};

class SightProbeTest : public ::testing::TestWithParam<ProbeCase> {};

TEST_P(SightProbeTest, PulledInFrontOfAWallAtOnceAndEasedBackOutOnceItGoes) {
  const ProbeCase& c = GetParam();
  TempContent content;
  content.scene(0, kWallScene);
  TestGame game(content);
  ASSERT_TRUE(game.start(0)) << game.engine().error();
  Transform& eye = game.find(c.eye)->transform;
  game.frame();
  // In front of the wall, on the line from the watched point to the rig, and never behind the
  // wall's face (its near face at z = -4.75, kept a probe's radius off).
  EXPECT_GT(eye.position().z, -4.75f) << "in front of the wall";
  EXPECT_LT(eye.position().z, -3.5f) << "only as far in as the wall asks";
  const vec3 out = glm::normalize(c.rig - c.watched);
  EXPECT_NEAR(glm::length(glm::cross(glm::normalize(eye.position() - c.watched), out)), 0, 1e-3) << "on the line";
  EXPECT_EQ(game.find("Rig")->transform.position(), vec3(0, 5, -10)) << "the rig keeps its place";

  // The wall goes: the view does not jump back, it eases out to the rig's place.
  game.find(c.wall)->setActive(false);
  game.frame();
  game.frame();
  const float next = glm::distance(eye.position(), c.rig);
  EXPECT_GT(next, 1.0f) << "no jump back";
  game.run(3.0);
  EXPECT_LT(glm::distance(eye.position(), c.rig), 0.01f);
}

INSTANTIATE_TEST_SUITE_P(
    Views, SightProbeTest,
    ::testing::Values(ProbeCase{"a rig's view child", "Rig/View", "Wall", {0, 5, -10}, {0, 1, 0}},
                      ProbeCase{"the vehicle camera itself", "CarCamera", "CarWall", {30, 5, -10}, {30, 1, 0}}),
    [](const auto& i) { return std::string(i.param.eye == std::string("CarCamera") ? "VehicleCamera" : "CameraView"); });

TEST(CameraViewTest, TheCameraIsDrawnFromItsViewWhileTheViewRuns) {
  TempContent content;
  content.scene(0, kWallScene);
  TestGame game(content);
  ASSERT_TRUE(game.start(0));
  game.frame();
  const Camera& cam = *game.find("Rig")->get<Camera>();
  EXPECT_EQ(viewPose(cam).position, game.find("Rig/View")->transform.position());
  game.find("Rig/View")->get<CameraView>()->setEnabled(false);
  EXPECT_EQ(viewPose(cam).position, vec3(0, 5, -10));
}

// A rig that looks away (a circling camera between its physics steps, just placed beside its
// target): a view that aims at the target shows the target all the same; one that aims along
// the rig looks where the rig looks.
TEST(CameraViewTest, AViewAimedAtItsTargetFacesItWhereverTheRigLooks) {
  TempContent content;
  content.scene(0, R"({"objects": [
    {"name": "Hero"},
    {"name": "Rig", "position": [10, 8, 0], "euler": [0, 90, 0], "components": [{"type": "Camera"}], "children": [
      {"name": "Aimed", "components": [{"type": "CameraView", "target": "Hero", "lookAtTarget": true}]},
      {"name": "Along", "components": [{"type": "CameraView", "target": "Hero"}]}]}]})");
  TestGame game(content);
  ASSERT_TRUE(game.start(0));
  game.frame();
  const Transform& aimed = game.find("Rig/Aimed")->transform;
  EXPECT_GT(glm::dot(aimed.forward(), glm::normalize(vec3(0, 1, 0) - aimed.position())), 0.999f);
  EXPECT_GT(glm::dot(game.find("Rig/Along")->transform.forward(), vec3(1, 0, 0)), 0.999f);
}

// The hero faces +Z with its chase rig 7 behind; an enemy (a collider on layer Enemy) stands
// 1.5 ahead, straight behind the hero's body as the rig sees it.
const char* kFightScene = R"({"objects": [
  {"name": "Hero", "layer": "Player", "components": [{"type": "CapsuleCollider", "center": [0, 1, 0]}]},
  {"name": "Enemy", "layer": "Enemy", "position": [0.1, 0, 1.5],
   "components": [{"type": "CapsuleCollider", "isTrigger": true, "center": [0, 1.3, 0]}],
   "children": [{"name": "Part", "layer": "Enemy", "components": [{"type": "BoxCollider", "center": [0, 1.2, 0]}]}]},
  {"name": "Rig", "position": [0, 3.5, -7], "euler": [18, 0, 0], "components": [{"type": "Camera"}],
   "children": [{"name": "View", "components": [{"type": "CameraView", "target": "Hero", "frameLayer": "Enemy"}]}]}]})";

// Degrees between the directions from `from` to the hero's and the enemy's middles: about 7 or
// more puts a body a metre wide beside the other at these distances.
float apart(TestGame& game, const char* from = "Rig/View") {
  const vec3 eye = game.find(from)->transform.position();
  const vec3 hero = glm::normalize(vec3(0, 1, 0) - eye);
  const vec3 enemy = glm::normalize(game.find("Enemy")->transform.position() + vec3(0, 1.2f, 0) - eye);
  return std::acos(std::clamp(glm::dot(hero, enemy), -1.0f, 1.0f)) * kRad2Deg;
}

TEST(CameraViewTest, AFightSwingsTheViewRoundUntilTheEnemyStandsBesideTheHero) {
  TempContent content;
  content.scene(0, kFightScene);
  TestGame game(content);
  ASSERT_TRUE(game.start(0)) << game.engine().error();
  game.frame();
  EXPECT_LT(apart(game, "Rig"), 5) << "the rig sees it behind the hero";
  game.run(2.0);
  CameraView& view = *game.find("Rig/View")->get<CameraView>();
  EXPECT_EQ(view.framed(), game.find("Enemy")) << "the enemy's topmost object, not its part";
  EXPECT_GT(apart(game), 7) << "beside the hero";
  const Transform& eye = game.find("Rig/View")->transform;
  EXPECT_GT(eye.position().x, 1.5f) << "swung round to the side the enemy leans to (its right)";
  EXPECT_GT(eye.position().y, 4.5f) << "and risen";
  EXPECT_EQ(game.find("Rig")->transform.position(), vec3(0, 3.5f, -7)) << "the rig keeps its place";

  // Out of reach: back behind the hero, where the rig is.
  game.find("Enemy")->transform.setPosition({0, 0, 20});
  game.run(3.0);
  EXPECT_EQ(view.framed(), nullptr);
  EXPECT_LT(glm::distance(eye.position(), vec3(0, 3.5f, -7)), 0.05f);
}

}  // namespace
