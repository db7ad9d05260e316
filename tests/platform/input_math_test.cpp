// The frame's input state and the math helpers the behaviours lean on.
#include <gtest/gtest.h>

#include "iron/input.h"
#include "iron/math.h"

using namespace iron;

namespace {

InputEvent key(InputEvent::Kind k, const char* name) {
  InputEvent e{k};
  e.code = keyCode(name);
  return e;
}

TEST(Input, HeldPressedReleasedAcrossFrames) {
  InputState in;
  in.beginFrame({key(InputEvent::KeyDown, "Z")}, 1 / 60.f);
  EXPECT_TRUE(in.key("Z"));
  EXPECT_TRUE(in.keyDown("Z"));
  in.beginFrame({}, 1 / 60.f);
  EXPECT_TRUE(in.key("Z"));
  EXPECT_FALSE(in.keyDown("Z"));
  in.beginFrame({key(InputEvent::KeyUp, "Z")}, 1 / 60.f);
  EXPECT_FALSE(in.key("Z"));
  EXPECT_TRUE(in.keyUp("Z"));
  // A down and an up in one frame: held, pressed and released in that frame, gone the next.
  in.beginFrame({key(InputEvent::KeyDown, "P"), key(InputEvent::KeyUp, "P")}, 1 / 60.f);
  EXPECT_TRUE(in.key("P"));
  EXPECT_TRUE(in.keyDown("P"));
  EXPECT_TRUE(in.keyUp("P"));
  in.beginFrame({}, 1 / 60.f);
  EXPECT_FALSE(in.key("P"));
  // A key down before the game started counts as held.
  InputState fresh;
  fresh.setInitiallyHeld(InputState::kEscape);
  fresh.beginFrame({}, 1 / 60.f);
  EXPECT_TRUE(fresh.backHeld());
  EXPECT_FALSE(fresh.backPressed());
}

TEST(Input, AxesSmoothTowardTheKeysAndSnapOnReversal) {
  InputState in;
  in.beginFrame({key(InputEvent::KeyDown, "Right")}, 0.1f);
  EXPECT_NEAR(in.axis("Horizontal"), 0.3f, 1e-6);
  EXPECT_EQ(in.axisRaw("Horizontal"), 1.0f);
  in.beginFrame({}, 0.5f);
  EXPECT_EQ(in.axis("Horizontal"), 1.0f);
  in.beginFrame({key(InputEvent::KeyUp, "Right"), key(InputEvent::KeyDown, "A")}, 0.1f);
  EXPECT_NEAR(in.axis("Horizontal"), -0.3f, 1e-6) << "reversing snaps to 0 first";
  in.beginFrame({key(InputEvent::KeyUp, "A")}, 0.05f);
  EXPECT_NEAR(in.axis("Horizontal"), -0.15f, 1e-6);
  EXPECT_EQ(in.axisRaw("Horizontal"), 0.0f);
}

TEST(Input, TouchesKeepOrderAndLeaveTheFrameAfterTheyEnd) {
  InputState in;
  InputEvent d1{InputEvent::TouchDown}, d2{InputEvent::TouchDown}, up1{InputEvent::TouchUp}, mv{InputEvent::TouchMove};
  d1.finger = 7, d1.pos = {10, 10};
  d2.finger = 3, d2.pos = {50, 50};
  in.beginFrame({d1, d2}, 1 / 60.f);
  ASSERT_EQ(in.touchCount(), 2);
  EXPECT_EQ(in.touches()[0].fingerId, 7);
  EXPECT_EQ(in.touches()[0].phase, TouchPhase::Began);
  mv.finger = 3, mv.pos = {60, 50};
  up1.finger = 7, up1.pos = {10, 10};
  in.beginFrame({mv, up1}, 1 / 60.f);
  EXPECT_EQ(in.touches()[0].phase, TouchPhase::Ended);
  EXPECT_EQ(in.touches()[1].phase, TouchPhase::Moved);
  EXPECT_EQ(in.touches()[1].delta.x, 10.0f);
  in.beginFrame({}, 1 / 60.f);
  ASSERT_EQ(in.touchCount(), 1);
  EXPECT_EQ(in.touches()[0].fingerId, 3);
  EXPECT_EQ(in.touches()[0].phase, TouchPhase::Stationary);
}

TEST(Math, EulerRoundTripsAndReadsBackIn0To360) {
  const vec3 cases[] = {{0, 0, 0}, {10, 20, 30}, {-30, 200, 5}, {80, -90, 0}, {0, 359, 0}};
  for (vec3 e : cases) {
    const quat q = eulerToQuat(e);
    const vec3 back = quatToEuler(q);
    for (int i = 0; i < 3; ++i) {
      EXPECT_GE(back[i], 0.0f);
      EXPECT_LT(back[i], 360.0f);
    }
    const quat again = eulerToQuat(back);
    EXPECT_NEAR(std::abs(glm::dot(q, again)), 1.0f, 1e-5) << e.x << "," << e.y << "," << e.z;
  }
  // A positive turn about +Y turns right: forward goes toward +X.
  const vec3 f = eulerToQuat({0, 90, 0}) * kForward;
  EXPECT_NEAR(f.x, 1.0f, 1e-6);
  EXPECT_NEAR(f.z, 0.0f, 1e-6);
}

TEST(Math, LookRotationLerpsAndMoveTowards) {
  const quat q = lookRotation({1, 0, 0});
  EXPECT_NEAR((q * kForward).x, 1.0f, 1e-6);
  EXPECT_NEAR((q * kUp).y, 1.0f, 1e-6);
  const quat keep = eulerToQuat({0, 45, 0});
  EXPECT_EQ(lookRotation({0, 0, 0}, kUp, keep), keep) << "a zero direction keeps the current rotation";
  EXPECT_FLOAT_EQ(lerpAngle(350, 10, 0.5f), 360.0f);
  EXPECT_FLOAT_EQ(lerpAngle(10, 350, 0.5f), 0.0f);
  EXPECT_FLOAT_EQ(lerpAngle(0, 90, 2.0f), 90.0f) << "the factor clamps to 1";
  EXPECT_EQ(moveTowards({0, 0, 0}, {10, 0, 0}, 3), vec3(3, 0, 0));
  EXPECT_EQ(moveTowards({0, 0, 0}, {1, 0, 0}, 3), vec3(1, 0, 0)) << "never past the target";
  const quat a = eulerToQuat({0, 0, 0}), b = eulerToQuat({0, 90, 0});
  EXPECT_NEAR(quatToEuler(slerp(a, b, 0.5f)).y, 45.0f, 1e-3);
  EXPECT_NEAR(quatToEuler(slerp(a, b, 5.0f)).y, 90.0f, 1e-3);
}

// The cheap turn agrees with the exact look rotation and slerp it stands for: small and large
// turns, pitched, behind, already facing (or all but: a ten-thousandth of a degree off), facing
// but upside down or rolled, straight up, a zero direction, factors past 0 and 1.
TEST(Math, TurnTowardsMatchesTheExactLookRotationAndSlerp) {
  const quat starts[] = {quat(1, 0, 0, 0),           eulerToQuat({0, 90, 0}),       eulerToQuat({10, 200, 5}),
                         eulerToQuat({-30, 359.5f, 0}), eulerToQuat({0, 1e-4f, 0}), eulerToQuat({0, 0, 180}),
                         eulerToQuat({0, 0, 1e-3f})};
  const vec3 directions[] = {{0, 0, 1},     {1, 0, 0},        {0, 0, -1},     {-0.2f, 0, -1},
                             {0.01f, 0, 1}, {3, -2, 5},       {0, 1, 0},      {0, -1, 0},
                             {0, 0, 0},     {1e-3f, 1, 1e-3f}, {-7, 0.5f, 0.01f}};
  const float factors[] = {-1.0f, 0.0f, 1.0f / 6, 0.5f, 1.0f, 3.0f};
  for (const quat& q : starts)
    for (const vec3& d : directions)
      for (float t : factors) {
        const quat exact = slerp(q, lookRotation(d, kUp, q), t);
        quat cheap = turnTowards(q, d, t);
        if (glm::dot(cheap, exact) < 0) cheap = -cheap;  // the same rotation
        for (int i = 0; i < 4; ++i)
          EXPECT_NEAR(cheap[i], exact[i], 2e-6f) << "direction " << d.x << "," << d.y << "," << d.z << " factor " << t;
      }
}

}  // namespace
