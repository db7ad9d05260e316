#include "platform/math.h"

#include <cmath>

namespace iron {

quat eulerToQuat(vec3 d) {
  const quat qx = glm::angleAxis(d.x * kDeg2Rad, kRight);
  const quat qy = glm::angleAxis(d.y * kDeg2Rad, kUp);
  const quat qz = glm::angleAxis(d.z * kDeg2Rad, kForward);
  return qy * qx * qz;
}

float wrap360(float a) {
  float r = std::fmod(a, 360.0f);
  if (r < 0) r += 360.0f;
  if (r >= 360.0f) r -= 360.0f;
  return r;
}

vec3 quatToEuler(quat q) {
  // R = Ry * Rx * Rz. Matrix element m[col][row] in GLM.
  const glm::mat3 m = glm::mat3_cast(glm::normalize(q));
  // Row 1, column 2 of R is -sin(x).
  const float sx = -m[2][1];
  float x, y, z;
  if (std::fabs(sx) < 0.9999999f) {
    x = std::asin(sx);
    y = std::atan2(m[2][0], m[2][2]);
    z = std::atan2(m[0][1], m[1][1]);
  } else {
    x = sx > 0 ? kPi / 2 : -kPi / 2;
    y = std::atan2(-m[0][2], m[0][0]);
    z = 0;
  }
  return {wrap360(x * kRad2Deg), wrap360(y * kRad2Deg), wrap360(z * kRad2Deg)};
}

quat lookRotation(vec3 forward, vec3 up, quat current) {
  const float len = glm::length(forward);
  if (len < 1e-6f) return current;
  const vec3 f = forward / len;
  vec3 r = glm::cross(up, f);
  if (glm::length(r) < 1e-6f) {
    // Looking straight up or down: keep a right axis from the current rotation.
    r = current * kRight;
    r = r - f * glm::dot(r, f);
    if (glm::length(r) < 1e-6f) r = glm::abs(f.x) < 0.9f ? glm::cross(f, kRight) : glm::cross(f, kForward);
  }
  r = glm::normalize(r);
  const vec3 u = glm::cross(f, r);
  const glm::mat3 m(r, u, f);
  return glm::normalize(glm::quat_cast(m));
}

quat slerp(quat a, quat b, float t) { return glm::normalize(glm::slerp(a, b, clamp01(t))); }

float lerpAngle(float a, float b, float t) {
  float delta = std::fmod(b - a, 360.0f);
  if (delta > 180.0f) delta -= 360.0f;
  if (delta < -180.0f) delta += 360.0f;
  return a + delta * clamp01(t);
}

vec3 moveTowards(vec3 from, vec3 to, float maxStep) {
  const vec3 d = to - from;
  const float len = glm::length(d);
  if (len <= maxStep || len == 0.0f) return to;
  return from + d / len * maxStep;
}

}  // namespace iron
