// The knob-steered walker: the knob's travel, the speed rule, steering and the two input modes.
#include <gtest/gtest.h>

#include "hero_fixture.h"
#include "heroes/joystick_walker.h"
#include "iron/render.h"

using namespace iron;
using game::PlayerJoyStick;
using game::PlayerJoyStickMouse1;
using hero_tests::HeroGame;
using hero_tests::mouse;
using hero_tests::touch;

namespace {

constexpr float kW = 1280, kH = 720;

std::string scene(const char* type, vec2 rest, float maxJoyDelta) {
  char buf[2048];
  std::snprintf(buf, sizeof buf, R"({"objects": [
    {"name": "Hero", "components": [{"type": "CharacterMover"},
      {"type": "ClipPlayer", "clips": ["clips/idle.json"]}], "children": [
      {"name": "Model", "components": [{"type": "ClipPlayer", "clips": ["clips/hero.json"]}]},
      {"name": "Dust", "active": false}]},
    {"name": "Cam", "components": [{"type": "Camera"}]},
    {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
      {"name": "Knob", "position": [%g, %g, 0], "components": [{"type": "UIRect", "screenSpace": true, "size": [120, 120]},
        {"type": "%s", "player": "Hero", "panthar": "Hero/Model", "particle": "Hero/Dust", "flycamera": "Cam",
         "playerSpeed": 6, "maxJoyDelta": %g%s}]}]}]})",
                rest.x, rest.y, type, maxJoyDelta,
                std::string(type) == "PlayerJoyStick" ? R"(, "AnimationClipsIdle": ["", "idleA", "idleB"])" : "");
  return buf;
}

vec2 px(vec2 normalized) { return {normalized.x * kW, normalized.y * kH}; }

struct Walker {
  HeroGame h;
  void start(const char* type, vec2 rest, float maxJoyDelta = 0.05f, PlatformKind platform = PlatformKind::Desktop) {
    h.content.file("clips/idle.json", hero_tests::clipFile({{"idleA", 1, "loop"}, {"idleB", 1, "loop"}}));
    EngineConfig cfg;
    cfg.platform = platform;
    h.start(scene(type, rest, maxJoyDelta), hero_tests::clipFile({{"fly", 0.7f, "loop"}}), cfg);
    h.frame();
  }
  vec3 knob() { return h.find("Canvas/Knob")->transform.localPosition(); }
  float yaw() { return h.find("Hero")->transform.eulerAngles().y; }
  ClipPlayer& fly() { return *h.get<ClipPlayer>("Hero/Model"); }
};

// --- the speed rules, one table each ------------------------------------------------------------

struct SpeedCase {
  const char* name;
  vec2 rest;
  float maxJoyDelta;
  bool running;                // run mode set after the knob is grabbed
  std::vector<vec2> pointer;   // offsets from rest, one frame each
  float speed;                 // the speed factor after the last frame
  bool runningAfter;
  bool backward;
};
void PrintTo(const SpeedCase& c, std::ostream* os) { *os << c.name; }
std::string caseName(const ::testing::TestParamInfo<SpeedCase>& info) {
  std::string n = info.param.name;
  for (char& c : n)
    if (!isalnum(static_cast<unsigned char>(c))) c = '_';
  return n;
}

class MouseKnobSpeed : public ::testing::TestWithParam<SpeedCase> {};

TEST_P(MouseKnobSpeed, FollowsTheKnobsDistanceAndHeight) {
  const SpeedCase& c = GetParam();
  Walker w;
  w.start("PlayerJoyStickMouse1", c.rest, c.maxJoyDelta);
  auto* knob = w.h.get<PlayerJoyStickMouse1>("Canvas/Knob");
  w.h.frame(mouse(InputEvent::MouseDown, px(c.rest)));
  ASSERT_TRUE(PlayerJoyStickMouse1::isJoyStickTouched);
  if (c.running) knob->runactive();
  for (vec2 off : c.pointer) w.h.frame(mouse(InputEvent::MouseMove, px(c.rest + off)));
  EXPECT_FLOAT_EQ(knob->speedFactor(), c.speed);
  EXPECT_EQ(knob->isrunning, c.runningAfter);
  EXPECT_EQ(knob->isMovingBackWard, c.backward);
}

INSTANTIATE_TEST_SUITE_P(
    Table, MouseKnobSpeed,
    ::testing::Values(
        // A tiny push creeps backwards at half speed and cancels run mode.
        SpeedCase{"tiny push", {0.5f, 0.5f}, 0.05f, true, {{0.02f, 0}}, -0.5f, false, false},
        SpeedCase{"walk", {0.5f, 0.5f}, 0.05f, false, {{0.045f, 0}}, 1, false, false},
        SpeedCase{"walk upward", {0.5f, 0.5f}, 0.05f, false, {{0, 0.045f}}, 1, false, false},
        SpeedCase{"run", {0.5f, 0.5f}, 0.05f, true, {{0.045f, 0}}, 3, true, false},
        // Far beyond the travel the knob stops at 0.05: a walk, not more.
        SpeedCase{"far push", {0.5f, 0.5f}, 0.05f, false, {{0.3f, 0.2f}}, 1, false, false},
        // With a wider travel, beyond 0.07 and not running the speed stays as it was.
        SpeedCase{"beyond 0.07 keeps", {0.5f, 0.5f}, 0.1f, false, {{0.02f, 0}, {0.09f, 0}}, -0.5f, false, false},
        SpeedCase{"beyond 0.07 running", {0.5f, 0.5f}, 0.1f, true, {{0.09f, 0}}, 3, true, false},
        // The backward line is a height on the screen, tested where the knob stood last frame.
        SpeedCase{"crossing the line", {0.5f, 0.19f}, 0.05f, false, {{0, -0.045f}}, 1, false, false},
        SpeedCase{"below the line", {0.5f, 0.19f}, 0.05f, true, {{0, -0.045f}, {0, -0.045f}}, -0.5f, false, true}),
    caseName);

class TouchKnobSpeed : public ::testing::TestWithParam<SpeedCase> {};

TEST_P(TouchKnobSpeed, FollowsTheKnobsDistanceAndHeight) {
  const SpeedCase& c = GetParam();
  Walker w;
  w.start("PlayerJoyStick", c.rest, c.maxJoyDelta);
  auto* knob = w.h.get<PlayerJoyStick>("Canvas/Knob");
  w.h.frame(touch(InputEvent::TouchDown, 1, px(c.rest)));
  ASSERT_TRUE(knob->isJoyStickTouched);
  if (c.running) knob->runactive(nullptr);
  for (vec2 off : c.pointer) w.h.frame(touch(InputEvent::TouchMove, 1, px(c.rest + off)));
  EXPECT_FLOAT_EQ(knob->speedFactor(), c.speed);
  EXPECT_EQ(knob->isrunning, c.runningAfter) << "this walker's speed rule never changes run mode";
}

INSTANTIATE_TEST_SUITE_P(
    Table, TouchKnobSpeed,
    ::testing::Values(
        SpeedCase{"walk", {0.5f, 0.5f}, 0.05f, false, {{0.045f, 0}}, 1, false, false},
        // A tiny push above the line leaves the speed as it was (the grab at rest set nothing).
        SpeedCase{"tiny push keeps", {0.5f, 0.5f}, 0.05f, false, {{0.045f, 0}, {0.01f, 0}}, 1, false, false},
        SpeedCase{"run", {0.5f, 0.5f}, 0.05f, true, {{0.045f, 0}}, 3, true, false},
        // Running needs no distance here, only to be above the line.
        SpeedCase{"run at rest", {0.5f, 0.5f}, 0.05f, true, {{0.01f, 0}}, 3, true, false},
        SpeedCase{"creep below the line", {0.5f, 0.17f}, 0.05f, false, {{0, -0.01f}, {0, -0.01f}}, -0.5f, false, true},
        // A full push below the line matches no rule: the creep it had stays.
        SpeedCase{"full push below the line keeps", {0.5f, 0.17f}, 0.05f, false,
                  {{0, -0.01f}, {0, -0.01f}, {0, -0.045f}}, -0.5f, false, true}),
    caseName);

// --- steering ----------------------------------------------------------------------------------

TEST(WalkerSteering, TheKnobTurnsPerFrameAndMovesPerSecond) {
  Walker w;
  w.start("PlayerJoyStickMouse1", {0.5f, 0.5f});
  w.h.frame(mouse(InputEvent::MouseDown, px({0.5f, 0.5f})));
  // Straight up: no turn, 6 units per second forward at speed 1.
  const vec3 start = w.h.pos("Hero");
  for (int i = 0; i < 60; ++i) w.h.frame(mouse(InputEvent::MouseMove, px({0.5f, 0.545f + (i % 2) * 0.001f})));
  EXPECT_NEAR(w.h.pos("Hero").z - start.z, 6.0, 1e-3);
  EXPECT_NEAR(w.yaw(), 0, 1e-3);
  // Right by 0.045: 0.045 x 1 x 40 = 1.8 degrees a frame, whatever the frame's length.
  w.h.frame(mouse(InputEvent::MouseMove, px({0.545f, 0.5f})));
  const float yaw = w.yaw();
  w.h.frame({mouse(InputEvent::MouseMove, px({0.545f, 0.5001f}))}, 0.25);
  EXPECT_NEAR(w.yaw() - yaw, 1.8, 1e-2);
  // At time scale 0 it still turns, but goes nowhere.
  w.h.engine().time.timeScale = 0;
  w.h.frame(mouse(InputEvent::MouseMove, px({0.545f, 0.5f})));
  const vec3 at = w.h.pos("Hero");
  w.h.frame(mouse(InputEvent::MouseMove, px({0.545f, 0.5001f})));
  EXPECT_NEAR(w.yaw() - yaw, 3 * 1.8, 3e-2);
  EXPECT_LT(glm::distance(w.h.pos("Hero"), at), 1e-5f);
}

TEST(WalkerSteering, TheKnobStopsOnItsTravelAndTheHeldLooksFollow) {
  Walker w;
  w.start("PlayerJoyStickMouse1", {0.3f, 0.4f});
  w.h.frame(mouse(InputEvent::MouseDown, px({0.3f, 0.4f})));
  w.h.frame(mouse(InputEvent::MouseMove, {1200, 700}));
  const vec3 k = w.knob();
  EXPECT_NEAR(glm::length(vec2(k.x - 0.3f, k.y - 0.4f)), 0.05, 1e-6) << "on the travel's edge, not under the pointer";
  EXPECT_TRUE(w.h.active("Hero/Dust"));
  EXPECT_TRUE(w.h.get<Camera>("Cam")->tiltShift);
  // A release anywhere puts the knob back and plays the idle clip; the looks go off next frame.
  w.h.frame(mouse(InputEvent::MouseUp, {1200, 700}));
  EXPECT_EQ(w.knob(), vec3(0.3f, 0.4f, 0));
  EXPECT_TRUE(w.fly().isPlaying("fly"));
  w.h.frame();
  EXPECT_FALSE(w.h.active("Hero/Dust"));
  EXPECT_FALSE(w.h.get<Camera>("Cam")->tiltShift);
}

TEST(WalkerSteering, AMouseReleaseAwayFromTheKnobStillResetsIt) {
  Walker w;
  w.start("PlayerJoyStickMouse1", {0.3f, 0.4f});
  w.h.frame(mouse(InputEvent::MouseDown, {900, 500}));  // not on the knob
  EXPECT_FALSE(PlayerJoyStickMouse1::isJoyStickTouched);
  EXPECT_FALSE(w.fly().isPlaying("fly"));
  w.h.frame(mouse(InputEvent::MouseUp, {900, 500}));
  EXPECT_TRUE(w.fly().isPlaying("fly"));
}

TEST(WalkerSteering, ZRunsButAKnobNearRestCancelsItAtOnce) {
  Walker w;
  w.start("PlayerJoyStickMouse1", {0.5f, 0.5f});
  auto* knob = w.h.get<PlayerJoyStickMouse1>("Canvas/Knob");
  w.h.frame(mouse(InputEvent::MouseDown, px({0.5f, 0.5f})));
  w.h.frame({hero_tests::key("Z", true), mouse(InputEvent::MouseMove, px({0.51f, 0.5f}))});
  EXPECT_FALSE(knob->isrunning);
  w.h.frame({hero_tests::key("Z", false), mouse(InputEvent::MouseMove, px({0.545f, 0.5f}))});
  w.h.frame(hero_tests::key("Z", true));
  w.h.frame(mouse(InputEvent::MouseMove, px({0.546f, 0.5f})));
  EXPECT_TRUE(knob->isrunning);
  EXPECT_FLOAT_EQ(knob->speedFactor(), 3);
  EXPECT_FLOAT_EQ(w.fly().speed("fly"), 2);
}

// --- finger-tracked and index-tracked input ----------------------------------------------------

TEST(WalkerFingers, AFingerThatSlidesOffTheKnobLetsGoButTheKnobStaysUntilItLifts) {
  Walker w;
  w.start("PlayerJoyStickMouse1", {0.2f, 0.3f}, 0.05f, PlatformKind::Phone);
  const vec2 rest = px({0.2f, 0.3f});
  w.h.frame(touch(InputEvent::TouchDown, 5, rest));
  w.h.frame(touch(InputEvent::TouchMove, 5, rest + vec2(40, 0)));
  EXPECT_TRUE(PlayerJoyStickMouse1::isJoyStickTouched);
  EXPECT_NEAR(w.knob().x, 0.2f + 40 / kW, 1e-6);
  w.h.frame();
  EXPECT_TRUE(w.h.active("Hero/Dust"));
  // Slid off the knob: free from this frame, the knob left where it was.
  w.h.frame(touch(InputEvent::TouchMove, 5, rest + vec2(300, 0)));
  EXPECT_FALSE(PlayerJoyStickMouse1::isJoyStickTouched);
  EXPECT_NEAR(w.knob().x, 0.2f + 40 / kW, 1e-6);
  w.h.frame();
  EXPECT_FALSE(w.h.active("Hero/Dust"));
  w.h.frame(touch(InputEvent::TouchUp, 5, rest + vec2(300, 0)));
  EXPECT_EQ(w.knob(), vec3(0.2f, 0.3f, 0));
}

TEST(WalkerFingers, OfTwoFingersOnTheKnobTheEarlierOneHoldsIt) {
  Walker w;
  w.start("PlayerJoyStickMouse1", {0.2f, 0.3f}, 0.05f, PlatformKind::Phone);
  const vec2 rest = px({0.2f, 0.3f});
  w.h.frame({touch(InputEvent::TouchDown, 1, rest), touch(InputEvent::TouchDown, 2, rest + vec2(20, 0))});
  w.h.frame(touch(InputEvent::TouchMove, 1, rest + vec2(30, 0)));
  // The second finger lifts: it does not hold the knob, so nothing is released.
  w.h.frame(touch(InputEvent::TouchUp, 2, rest + vec2(20, 0)));
  EXPECT_TRUE(PlayerJoyStickMouse1::isJoyStickTouched);
  EXPECT_NE(w.knob(), vec3(0.2f, 0.3f, 0));
  w.h.frame(touch(InputEvent::TouchUp, 1, rest + vec2(30, 0)));
  EXPECT_FALSE(PlayerJoyStickMouse1::isJoyStickTouched);
  EXPECT_EQ(w.knob(), vec3(0.2f, 0.3f, 0));
}

TEST(WalkerFingers, TheIndexTrackedKnobHoldsUntilNoFingerIsLeft) {
  Walker w;
  w.start("PlayerJoyStick", {0.2f, 0.3f});
  auto* knob = w.h.get<PlayerJoyStick>("Canvas/Knob");
  const vec2 rest = px({0.2f, 0.3f});
  // Another finger is down first, so the knob's touch is number 1 in the list.
  w.h.frame(touch(InputEvent::TouchDown, 8, {900, 400}));
  w.h.frame(touch(InputEvent::TouchDown, 9, rest));
  w.h.frame(touch(InputEvent::TouchMove, 9, rest + vec2(40, 0)));
  ASSERT_TRUE(knob->isJoyStickTouched);
  const vec3 placed = w.knob();
  // The knob's finger lifts; touch number 1 is gone, so nothing is placed, but it stays held.
  w.h.frame(touch(InputEvent::TouchUp, 9, rest + vec2(40, 0)));
  w.h.frame(touch(InputEvent::TouchMove, 8, {950, 400}));
  EXPECT_TRUE(knob->isJoyStickTouched);
  EXPECT_EQ(w.knob(), placed);
  // The last finger lifts: released, and the first idle clip of the list plays.
  w.h.frame(touch(InputEvent::TouchUp, 8, {950, 400}));
  w.h.frame();
  EXPECT_FALSE(knob->isJoyStickTouched);
  EXPECT_EQ(w.knob(), vec3(0.2f, 0.3f, 0));
  EXPECT_TRUE(w.h.get<ClipPlayer>("Hero")->isPlaying("idleA"));
  // The next release plays the second, then the first again.
  w.h.frame(touch(InputEvent::TouchDown, 3, rest));
  w.h.frame(touch(InputEvent::TouchUp, 3, rest));
  w.h.frame();
  EXPECT_TRUE(w.h.get<ClipPlayer>("Hero")->isPlaying("idleB"));
  w.h.frame(touch(InputEvent::TouchDown, 4, rest));
  w.h.frame(touch(InputEvent::TouchUp, 4, rest));
  w.h.frame();
  EXPECT_TRUE(w.h.get<ClipPlayer>("Hero")->isPlaying("idleA"));
}

TEST(WalkerFingers, AShortIdleListIsAContentFaultLoggedOnce) {
  HeroGame h;
  h.start(R"({"objects": [
    {"name": "Hero", "components": [{"type": "CharacterMover"}]},
    {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
      {"name": "Knob", "position": [0.2, 0.3, 0], "components": [{"type": "UIRect", "screenSpace": true, "size": [120, 120]},
        {"type": "PlayerJoyStick", "player": "Hero", "panthar": "Hero", "particle": "Hero", "flycamera": "Hero",
         "AnimationClipsIdle": ["only"]}]}]}]})");
  for (int i = 0; i < 3; ++i) {
    h.frame(touch(InputEvent::TouchDown, 10 + i, {256, 216}));
    h.frame(touch(InputEvent::TouchUp, 10 + i, {256, 216}));
    h.frame();
  }
  int idleFaults = 0;
  for (auto& f : h.log("fault")) idleFaults += f.find("AnimationClipsIdle") != std::string::npos;
  EXPECT_EQ(idleFaults, 1);
}

}  // namespace
