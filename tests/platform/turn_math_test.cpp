// The followers' smooth turn against the slerp of a look rotation that it stands in for.
#include <gtest/gtest.h>

#include <random>

#include "platform/math.h"

using namespace iron;

namespace {

quat reference(quat current, vec3 direction, float t) {
  return glm::normalize(slerp(current, lookRotation(direction, kUp, current), t));
}

void expectClose(quat a, quat b, float tol, const char* what) {
  EXPECT_NEAR(a.w, b.w, tol) << what;
  EXPECT_NEAR(a.x, b.x, tol) << what;
  EXPECT_NEAR(a.y, b.y, tol) << what;
  EXPECT_NEAR(a.z, b.z, tol) << what;
}

TEST(TurnToward, AgreesWithTheSlerpOfTheLookRotationEverywhere) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> unit(-1, 1), factor(0, 1);
  float worst = 0;
  for (int i = 0; i < 200000; ++i) {
    const quat current = glm::normalize(quat(unit(rng), unit(rng), unit(rng), unit(rng)));
    // Level directions (cars and robots on the ground) and any direction, at any length.
    vec3 d(unit(rng), i % 2 ? 0.0f : unit(rng), unit(rng));
    d *= 0.01f + 50 * factor(rng);
    const float t = i % 5 == 0 ? 1.0f / 6 : factor(rng);
    const quat a = turnToward(current, d, t), b = reference(current, d, t);
    for (int k = 0; k < 4; ++k) worst = std::max(worst, std::fabs(a[k] - b[k]));
  }
  EXPECT_LT(worst, 1e-6f);
}

TEST(TurnToward, NearTheTargetAndAtTheEdges) {
  const quat facingX = lookRotation({1, 0, 0});
  struct Case {
    const char* what;
    quat current;
    vec3 direction;
    float t;
  } cases[] = {
      {"already facing it", facingX, {1, 0, 0}, 0.5f},
      {"a hair away", lookRotation({1, 0, 1e-4f}), {1, 0, 0}, 1.0f / 6},
      {"turning round (180 degrees)", lookRotation({0, 0, 1}), {0, 0, -1}, 0.25f},
      {"just short of a half turn", lookRotation({0.001f, 0, 1}), {0, 0, -1}, 0.5f},
      {"factor 0 keeps the rotation", facingX, {0, 0, 1}, 0},
      {"factor above 1 is 1", facingX, {0, 0, 1}, 7},
      {"negative factor is 0", facingX, {0, 0, 1}, -3},
      {"looking up steeply", facingX, {0.001f, 1, 0}, 0.5f},
      {"straight up keeps a right axis", facingX, {0, 2, 0}, 0.5f},
      {"zero direction keeps the heading", facingX, {0, 0, 0}, 0.5f},
  };
  for (const Case& c : cases) expectClose(turnToward(c.current, c.direction, c.t), reference(c.current, c.direction, c.t), 1e-6f, c.what);
  // A full step lands on the look rotation itself (up to the quaternion's sign).
  const quat full = turnToward(quat(1, 0, 0, 0), {3, 0, 4}, 1);
  EXPECT_NEAR(std::fabs(glm::dot(full, lookRotation({3, 0, 4}))), 1.0f, 1e-6f);
}

}  // namespace
