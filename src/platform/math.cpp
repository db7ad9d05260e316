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

quat turnToward(quat current, vec3 direction, float t) {
  t = clamp01(t);
  const float len = std::sqrt(glm::dot(direction, direction));
  const vec3 f = len < 1e-6f ? vec3(0) : direction * (1.0f / len);
  const float h = std::sqrt(f.x * f.x + f.z * f.z);  // cosine of the pitch
  // A zero direction keeps the heading; straight up or down needs the current right axis.
  if (len < 1e-6f || h < 1e-6f) return slerp(current, lookRotation(direction, kUp, current), t);

  // The look rotation is a yaw about +Y after a pitch about +X: cos yaw = f.z / h, sin yaw = f.x / h,
  // cos pitch = h, sin pitch = -f.y. Half angles without trigonometry.
  const float cp = std::sqrt(0.5f * (1 + h)), sp = -f.y / (2 * cp);  // the half pitch is within 45 degrees
  const float invH = 1.0f / h;
  const float cosYaw = f.z * invH, sinYaw = f.x * invH;
  float cy, sy;
  if (cosYaw >= 0) {
    cy = std::sqrt(0.5f * (1 + cosYaw));
    sy = sinYaw / (2 * cy);
  } else {
    sy = std::sqrt(0.5f * (1 - cosYaw));
    if (sinYaw < 0) sy = -sy;
    cy = sinYaw / (2 * sy);
  }
  quat target(cy * cp, cy * sp, sy * cp, -sy * sp);

  // Slerp by Eberly's polynomial (a fast and accurate SLERP, 2011): the weights sin(t a) / sin a and
  // sin((1 - t) a) / sin a as series in cos a - 1, eight terms with the last one corrected. It is
  // as exact as the sines up to turns of 120 degrees; beyond that (the first frames of a U-turn)
  // the sines are taken.
  float x = glm::dot(current, target);
  if (x < 0) {
    x = -x;
    target = -target;
  }
  if (x < 0.5f) return glm::normalize(glm::slerp(current, target, t));
  constexpr float kMu = 1.90110745351730037f;
  constexpr float u[8] = {1.0f / (1 * 3), 1.0f / (2 * 5), 1.0f / (3 * 7), 1.0f / (4 * 9),
                          1.0f / (5 * 11), 1.0f / (6 * 13), 1.0f / (7 * 15), kMu / (8 * 17)};
  constexpr float v[8] = {1.0f / 3, 2.0f / 5, 3.0f / 7, 4.0f / 9, 5.0f / 11, 6.0f / 13, 7.0f / 15, kMu * 8 / 17};
  const float xm1 = x - 1, d = 1 - t, tt = t * t, dd = d * d;
  // Within about 2.5 degrees of the target (the whole of a straight leg) three terms already
  // reach float precision: the fourth is below 1e-13.
  const int top = xm1 > -1e-3f ? 2 : 7;
  float wt = 1, wd = 1;
  for (int i = top; i >= 0; --i) {
    wt = 1 + (u[i] * tt - v[i]) * xm1 * wt;
    wd = 1 + (u[i] * dd - v[i]) * xm1 * wd;
  }
  return glm::normalize(current * (d * wd) + target * (t * wt));
}

}  // namespace iron
