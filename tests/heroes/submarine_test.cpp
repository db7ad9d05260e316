// The submarine's knob: ahead or astern, its turn, and its release.
#include <gtest/gtest.h>

#include "hero_fixture.h"
#include "heroes/submarine.h"

using namespace iron;
using game::submarinejoystck;
using game::submarinejoystickmouse;
using hero_tests::HeroGame;
using hero_tests::mouse;
using hero_tests::touch;

namespace {

// Drives two kinds of submarine knob, one by mouse and one by touch, through one scene and one
// wrapper, so a single table can test both. A test starts the scene, grabs the knob at its rest
// place, then moves the pointer a frame at a time. Speed factor and direction are read from the
// knob, position and yaw from the submarine it steers. Places are given as fractions of the screen
// and become pixels only when sent as input.
constexpr float kW = 1280, kH = 720;
// Fractions grow to the right and upwards, so a push down has a negative y. For example {0.5,
// 0.25} is pixel {640, 180}.
vec2 px(vec2 n) { return {n.x * kW, n.y * kH}; }

std::string scene(const char* type, vec2 rest) {
  // The filled-in scene must fit: snprintf cuts longer text at 1023 characters, which would leave
  // broken JSON.
  char buf[1024];
  std::snprintf(buf, sizeof buf, R"({"objects": [
    {"name": "Sub", "components": [{"type": "CharacterMover"}], "children": [{"name": "Bubbles", "active": false}]},
    {"name": "Cam", "components": [{"type": "Camera"}]},
    {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
      {"name": "Knob", "position": [%g, %g, 0], "components": [{"type": "UIRect", "screenSpace": true, "size": [120, 120]},
        {"type": "%s", "player": "Sub", "particle": "Sub/Bubbles", "flycamera": "Cam"}]}]}]})",
                rest.x, rest.y, type);
  return buf;
}

struct Sub {
  HeroGame h;
  bool touchKnob = false;
  // The touch knob reads its input in the physics step: frames of one step each.
  double dt() const { return touchKnob ? 0.02 : 1.0 / 60; }
  void start(bool touchVariant, vec2 rest) {
    touchKnob = touchVariant;
    h.start(scene(touchVariant ? "submarinejoystck" : "submarinejoystickmouse", rest));
    h.frame({}, dt());
  }
  void down(vec2 at) { h.frame({touchKnob ? touch(InputEvent::TouchDown, 1, at) : mouse(InputEvent::MouseDown, at)}, dt()); }
  void move(vec2 at) { h.frame({touchKnob ? touch(InputEvent::TouchMove, 1, at) : mouse(InputEvent::MouseMove, at)}, dt()); }
  void up(vec2 at) { h.frame({touchKnob ? touch(InputEvent::TouchUp, 1, at) : mouse(InputEvent::MouseUp, at)}, dt()); }
  float speed() {
    return touchKnob ? h.get<submarinejoystck>("Canvas/Knob")->speedFactor()
                     : h.get<submarinejoystickmouse>("Canvas/Knob")->speedFactor();
  }
  bool backward() {
    return touchKnob ? h.get<submarinejoystck>("Canvas/Knob")->isMovingBackWard
                     : h.get<submarinejoystickmouse>("Canvas/Knob")->isMovingBackWard;
  }
  // The touch knob's flag is a static member, shared by all knobs of that type, while the mouse
  // knob keeps its own in each component.
  bool held() {
    return touchKnob ? submarinejoystck::isJoyStickTouched : h.get<submarinejoystickmouse>("Canvas/Knob")->isJoyStickTouched;
  }
};

struct AsternCase {
  const char* name;
  bool touchKnob;
  vec2 rest;
  std::vector<vec2> pointer;  // offsets from rest, one step each after the grab
  // A factor of 2 is ahead. Both a knob near rest and one held below the line give -1, so only the
  // backward flag tells those two apart.
  float speed;
  bool backward;
};
void PrintTo(const AsternCase& c, std::ostream* os) { *os << c.name; }

class SubmarineAstern : public ::testing::TestWithParam<AsternCase> {};

TEST_P(SubmarineAstern, AheadOrAsternByTheKnobsPlace) {
  const AsternCase& c = GetParam();
  Sub s;
  s.start(c.touchKnob, c.rest);
  s.down(px(c.rest));
  ASSERT_TRUE(s.held());
  for (vec2 off : c.pointer) s.move(px(c.rest + off));
  EXPECT_FLOAT_EQ(s.speed(), c.speed);
  EXPECT_EQ(s.backward(), c.backward);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SubmarineAstern,
    ::testing::Values(
        // The mouse knob's astern line is at 0.15 of the screen's height.
        AsternCase{"mouse at rest", false, {0.5f, 0.5f}, {}, -1, false},
        AsternCase{"mouse near rest", false, {0.5f, 0.5f}, {{0.02f, 0}}, -1, false},
        AsternCase{"mouse pushed", false, {0.5f, 0.5f}, {{0.04f, 0}}, 2, false},
        AsternCase{"mouse pushed down", false, {0.5f, 0.17f}, {{0, -0.045f}}, 2, false},
        AsternCase{"mouse held down", false, {0.5f, 0.17f}, {{0, -0.045f}, {0, -0.045f}}, -1, true},
        AsternCase{"mouse rest below the line", false, {0.5f, 0.09f}, {{0, 0.2f}, {0, 0.2f}}, -1, true},
        // The touch knob's line is at 0.27.
        AsternCase{"touch at rest", true, {0.5f, 0.5f}, {}, -1, false},
        AsternCase{"touch near rest", true, {0.5f, 0.5f}, {{0.02f, 0}}, -1, false},
        AsternCase{"touch pushed", true, {0.5f, 0.5f}, {{0.04f, 0}}, 2, false},
        AsternCase{"touch pushed down", true, {0.5f, 0.29f}, {{0, -0.045f}}, 2, false},
        AsternCase{"touch held down", true, {0.5f, 0.29f}, {{0, -0.045f}, {0, -0.045f}}, -1, true},
        AsternCase{"touch rest below the line", true, {0.5f, 0.2f}, {{0, 0.2f}, {0, 0.2f}}, -1, true}),
    [](const auto& info) {
      std::string n = info.param.name;
      for (char& c : n)
        if (c == ' ') c = '_';
      return n;
    });

TEST(SubmarineSteering, AsternAtItsSpeedAheadAtTwice) {
  Sub s;
  s.start(false, {0.5f, 0.5f});
  s.down(px({0.5f, 0.5f}));
  vec3 at = s.h.pos("Sub");
  // The pointer wavers by 0.001 of the height, under a pixel, so that every frame carries a motion
  // while the knob stays close enough to rest to count as unpushed.
  for (int i = 0; i < 60; ++i) s.move(px({0.5f, 0.5f + (i % 2) * 0.001f}));
  EXPECT_NEAR(s.h.pos("Sub").z - at.z, -1.5, 1e-3) << "held at rest: astern at 1.5 units per second";
  at = s.h.pos("Sub");
  for (int i = 0; i < 60; ++i) s.move(px({0.5f, 0.545f + (i % 2) * 0.001f}));
  // The tolerance demands that the very first frame already runs ahead: one frame astern would
  // cost 0.025 + 0.05 = 0.075 units.
  EXPECT_NEAR(s.h.pos("Sub").z - at.z, 3.0, 1e-3);
}

TEST(SubmarineSteering, TheTouchKnobTurnsHalfADegreeAStepAtFullRight) {
  Sub s;
  s.start(true, {0.5f, 0.5f});
  s.down(px({0.5f, 0.5f}));
  s.move(px({0.6f, 0.5f}));  // beyond the travel: 0.05 to the right
  const float yaw = s.h.find("Sub")->transform.eulerAngles().y;
  // One second of game time at 60 frames: 50 steps, whatever the frame rate.
  for (int i = 0; i < 60; ++i) s.h.frame({touch(InputEvent::TouchMove, 1, px({0.6f, 0.5f + (i % 2) * 0.001f}))});
  // 50 steps of 0.5 degrees make 25. The loop calls the game's frame directly because the
  // wrapper's move would use frames of 0.02 s and give 60 steps.
  EXPECT_NEAR(s.h.find("Sub")->transform.eulerAngles().y - yaw, 25, 1e-2);
}

TEST(SubmarineSteering, AsternItTurnsTheSameWayAsAhead) {
  Sub s;
  s.start(true, {0.5f, 0.29f});
  s.down(px({0.5f, 0.29f}));
  const float yaw = s.h.find("Sub")->transform.eulerAngles().y;
  // Right and down: ahead in the first step, astern once the knob stands below the line.
  for (int i = 0; i < 3; ++i) s.move(px({0.53f, 0.25f + i * 0.0001f}));
  EXPECT_FLOAT_EQ(s.speed(), -1);
  // The offset of 0.03 right and 0.04 down is 0.05 long, just within the travel, so the sideways
  // part stays 0.03 and turns 0.3 degrees a step. If going astern reversed the turn, the sum would
  // be 0.3 - 0.6 = -0.3 instead of 0.9.
  EXPECT_NEAR(s.h.find("Sub")->transform.eulerAngles().y - yaw, 3 * 0.3, 1e-3);
}

TEST(SubmarineSteering, LiftingTheFingerLogsTheReleaseButTheMouseDoesNot) {
  Sub mouseSub;
  mouseSub.start(false, {0.5f, 0.5f});
  mouseSub.down(px({0.5f, 0.5f}));
  mouseSub.up(px({0.5f, 0.5f}));
  EXPECT_FALSE(mouseSub.held());
  EXPECT_TRUE(mouseSub.h.log("debug").empty());

  Sub touchSub;
  touchSub.start(true, {0.5f, 0.5f});
  touchSub.down(px({0.5f, 0.5f}));
  touchSub.move(px({0.53f, 0.5f}));
  EXPECT_TRUE(touchSub.h.active("Sub/Bubbles"));
  touchSub.up(px({0.53f, 0.5f}));
  touchSub.h.frame({}, 0.02);
  EXPECT_FALSE(touchSub.held());
  // The knob returns to exactly its rest place, so no tolerance is needed.
  EXPECT_EQ(touchSub.h.find("Canvas/Knob")->transform.localPosition(), vec3(0.5f, 0.5f, 0));
  EXPECT_EQ(touchSub.h.log("debug"), std::vector<std::string>{"JoystickTouch"});
  // The bubbles are allowed one step more than the flag, the place and the log before they must be
  // gone.
  touchSub.h.frame({}, 0.02);
  EXPECT_FALSE(touchSub.h.active("Sub/Bubbles"));
}

// The same component that logged nothing for a mouse takes a finger on the phone platform, and
// then its release is logged. The empty clip list is passed only to reach the configuration
// argument.
TEST(SubmarineSteering, ThePhoneKnobLogsWhenItsFingerLifts) {
  HeroGame h;
  EngineConfig cfg;
  cfg.platform = PlatformKind::Phone;
  h.start(scene("submarinejoystickmouse", {0.5f, 0.5f}), "[]", cfg);
  h.frame(touch(InputEvent::TouchDown, 4, px({0.5f, 0.5f})));
  EXPECT_TRUE(h.get<submarinejoystickmouse>("Canvas/Knob")->isJoyStickTouched);
  h.frame(touch(InputEvent::TouchUp, 4, px({0.5f, 0.5f})));
  EXPECT_EQ(h.log("debug"), std::vector<std::string>{"JoystickTouch"});
}

// The touch knob reads its input in the physics step, and stopped game time brings no steps.
// Neither the press nor the move reaches it, so it is not held and has not left its rest place.
TEST(SubmarineSteering, AtTimeScaleZeroTheTouchKnobNeitherGrabsNorMoves) {
  Sub s;
  s.start(true, {0.5f, 0.5f});
  s.h.engine().time.timeScale = 0;
  s.h.frame({}, 0.02);
  s.down(px({0.5f, 0.5f}));
  s.move(px({0.54f, 0.5f}));
  EXPECT_FALSE(s.held());
  EXPECT_EQ(s.h.find("Canvas/Knob")->transform.localPosition(), vec3(0.5f, 0.5f, 0));
}

}  // namespace
