// Chase, circling and offset cameras, and models that face the chosen hero.
#include <gtest/gtest.h>

#include <cmath>

#include "cameras/follow_cameras.h"
#include "heroes/hero_fixture.h"
#include "shell/main_menu.h"

using namespace iron;
using hero_tests::HeroGame;

namespace {

float horizontalDistance(vec3 a, vec3 b) { return glm::length(vec2(a.x - b.x, a.z - b.z)); }
float headingOf(const Transform& t) { return t.eulerAngles().y; }
float angleGap(float a, float b) { return std::abs(std::remainder(a - b, 360.0f)); }

const char* kChase = R"({"objects": [
  {"name": "Target", "position": [3, 1, 4]},
  {"name": "Cam", "position": [3, 6, -6], "components": [{"type": "Cam", "target": "Target"}]}]})";

TEST(CamTest, KeepsItsHorizontalDistanceWhileTheTargetSpinsAndLagsBehindIt) {
  HeroGame h;
  h.start(kChase);
  Transform& target = h.find("Target")->transform;
  Transform& cam = h.find("Cam")->transform;
  float maxLag = 0;
  for (int i = 0; i < 240; ++i) {
    target.rotateLocal(vec3(0, 1.5f, 0));  // 90 degrees per second
    h.frame();
    ASSERT_NEAR(horizontalDistance(cam.position(), target.position()), 10, 1e-3) << "frame " << i;
    maxLag = std::max(maxLag, angleGap(headingOf(cam), headingOf(target)));
    // Always looking at the target.
    const vec3 toTarget = glm::normalize(target.position() - cam.position());
    ASSERT_GT(glm::dot(cam.forward(), toTarget), 0.9999f);
  }
  // At 90 degrees per second against a damping of 3 per second the camera trails by ~30 degrees.
  EXPECT_GT(maxLag, 20);
  EXPECT_LT(maxLag, 35);
  EXPECT_NEAR(cam.position().y, 1 + 5, 0.05) << "the height has settled 5 above the target";
}

TEST(CamTest, ALongFrameSnapsToTheTargetsHeading) {
  HeroGame h;
  h.start(kChase);
  h.find("Target")->transform.setEulerAngles({0, 120, 0});
  h.frame({}, 0.4);  // 3 x 0.4 > 1: the lerp's factor is clamped to 1
  EXPECT_NEAR(headingOf(h.find("Cam")->transform), 120, 1e-3);
  const vec3 behind = h.pos("Target") - eulerToQuat({0, 120, 0}) * kForward * 10.0f;
  EXPECT_NEAR(h.pos("Cam").x, behind.x, 1e-3);
  EXPECT_NEAR(h.pos("Cam").z, behind.z, 1e-3);
}

TEST(CamTest, StandsStillWhenItsTargetIsGone) {
  HeroGame h;
  h.start(kChase);
  h.frame();
  const vec3 at = h.pos("Cam");
  h.game->scene().destroy(h.find("Target"));
  h.frames(10);
  EXPECT_EQ(h.pos("Cam"), at);
  EXPECT_TRUE(h.log("fault").empty()) << "a chase camera without a target is not a content fault";
}

TEST(CameraClassTest, StartsBesideItsTargetAndCirclesAtTwelveUnitsPerSecond) {
  HeroGame h;
  h.start(R"({"objects": [{"name": "Target", "position": [2, 0, 3]},
    {"name": "Orbit", "components": [{"type": "CameraClass", "target": "Target"}]}]})");
  h.frame({}, 0);  // its first frame: the start position, and no physics step yet
  EXPECT_EQ(h.pos("Orbit"), vec3(2, 0, 3) + vec3(10, 8, 0));
  // Step by step along its tangent: 0.24 units per 0.02 s step.
  vec3 last = h.pos("Orbit");
  float travelled = 0;
  for (int i = 0; i < 50; ++i) {
    h.frame({}, 0.02);
    travelled += glm::distance(h.pos("Orbit"), last);
    last = h.pos("Orbit");
  }
  EXPECT_NEAR(travelled, 12, 1e-3);
  const float r0 = std::sqrt(10.0f * 10 + 8 * 8);
  const float r = glm::distance(h.pos("Orbit"), vec3(2, 0, 3));
  // Each step leaves the circle along its tangent: r^2 grows by 0.24^2 per step.
  EXPECT_NEAR(r, std::sqrt(r0 * r0 + 50 * 0.24f * 0.24f), 1e-3);
  const vec3 toTarget = glm::normalize(vec3(2, 0, 3) - h.pos("Orbit"));
  EXPECT_GT(glm::dot(h.find("Orbit")->transform.forward(), toTarget), 0.99f);
  // No physics steps at time scale 0: it stands still; at 0.5 it circles at half speed.
  h.engine().time.timeScale = 0;
  h.frame({}, 0.02);
  last = h.pos("Orbit");
  h.frames(30, 0.02);
  EXPECT_EQ(h.pos("Orbit"), last);
  h.engine().time.timeScale = 0.5f;
  h.frame({}, 0.02);
  travelled = 0;
  last = h.pos("Orbit");
  for (int i = 0; i < 50; ++i) {
    h.frame({}, 0.02);
    travelled += glm::distance(h.pos("Orbit"), last);
    last = h.pos("Orbit");
  }
  EXPECT_NEAR(travelled, 6, 1e-3);
}

TEST(CameraClassTest, ReEnabledItCirclesOnFromWhereItStands) {
  HeroGame h;
  h.start(R"({"objects": [{"name": "Target"},
    {"name": "Orbit", "components": [{"type": "CameraClass", "target": "Target"}]}]})");
  h.frames(20, 0.02);
  auto* orbit = h.get<game::CameraClass>("Orbit");
  orbit->setEnabled(false);
  h.find("Orbit")->transform.setPosition({0, 3, -20});
  orbit->setEnabled(true);
  h.frame({}, 0.02);
  EXPECT_NEAR(glm::distance(h.pos("Orbit"), vec3(0, 3, -20)), 0.24f, 1e-3) << "no new start position";
}

TEST(CameraFollowTest, KeepsItsStartingOffsetAndRotation) {
  HeroGame h;
  h.start(R"({"objects": [{"name": "Player", "position": [1, 0, 1]},
    {"name": "Follow", "position": [1, 12, -7], "euler": [40, 0, 0], "components": [{"type": "CameraFollow", "player": "Player"}]}]})");
  h.frame();
  const quat rot = h.find("Follow")->transform.rotation();
  h.find("Player")->transform.setPosition({30, 2, -4});
  h.find("Player")->transform.setEulerAngles({0, 70, 0});
  h.frame();
  EXPECT_LT(glm::distance(h.pos("Follow"), vec3(30, 14, -12)), 1e-4f);
  EXPECT_EQ(h.find("Follow")->transform.rotation(), rot);
}

// The hero number picks the entry; without one the scene's own target stays, with no fault.
struct LookCase {
  int hero;
  const char* faced;
};

class LookAttTest : public ::testing::TestWithParam<LookCase> {};

TEST_P(LookAttTest, FacesTheChosenHeroOrKeepsItsSceneTarget) {
  HeroGame h;
  game::MainMenu::counter = GetParam().hero;
  h.content.file("clips/hero.json", "[]");
  h.content.scene(0, R"({"objects": [
    {"name": "Robot", "position": [10, 0, 0]}, {"name": "Male", "position": [0, 0, 10]}, {"name": "Guard", "position": [-10, 0, 0]},
    {"name": "Enemy", "components": [{"type": "LookAtt", "Robot": ["Robot", "Male"], "Player": "Guard"}]}]})");
  // The test game resets the statics; the menu's choice is set again before the scene starts.
  h.game = std::make_unique<testing_support::TestGame>(h.content);
  game::MainMenu::counter = GetParam().hero;
  ASSERT_TRUE(h.game->start(0));
  h.frame();
  const vec3 want = glm::normalize(h.pos(GetParam().faced) - h.pos("Enemy"));
  EXPECT_GT(glm::dot(h.find("Enemy")->transform.forward(), want), 0.9999f);
  EXPECT_TRUE(h.log("fault").empty());
}

INSTANTIATE_TEST_SUITE_P(Heroes, LookAttTest,
                         ::testing::Values(LookCase{1, "Robot"}, LookCase{2, "Male"}, LookCase{3, "Guard"},
                                           LookCase{0, "Guard"}));

TEST(LookAttTest, TurnsEveryFrameToFollowItsTarget) {
  HeroGame h;
  h.start(R"({"objects": [{"name": "Guard", "position": [0, 0, 5]},
    {"name": "Enemy", "components": [{"type": "LookAtt", "Robot": [], "Player": "Guard"}]}]})");
  h.find("Guard")->transform.setPosition({-5, 0, 0});
  h.frame();
  EXPECT_NEAR(h.find("Enemy")->transform.eulerAngles().y, 270, 1e-3);
}

}  // namespace
