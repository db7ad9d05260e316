#include "iron/math.h"

#include <cmath>

namespace iron {

quat eulerToQuat(vec3 d) {
  const quat qx = glm::angleAxis(d.x * kDeg2Rad, kRight);
  const quat qy = glm::angleAxis(d.y * kDeg2Rad, kUp);
  const quat qz = glm::angleAxis(d.z * kDeg2Rad, kForward);
  return qy * qx * qz;
}

float wrap180(float d) {
  d = std::fmod(d + 180.0f, 360.0f);
  if (d < 0) d += 360.0f;
  return d - 180.0f;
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

quat turnTowards(quat current, vec3 direction, float t) {
  t = clamp01(t);
  const float dx = direction.x, dy = direction.y, dz = direction.z;
  const float r = std::sqrt(dx * dx + dz * dz);            // horizontal length
  const float len = std::sqrt(dx * dx + dy * dy + dz * dz);  // both from the direction: no chain
  // A zero direction keeps the heading; straight up or down needs the current right axis.
  if (!(len >= 1e-6f) || r < 1e-6f * len) return slerp(current, lookRotation(direction, kUp, current), t);

  // The look rotation is a yaw about +Y after a pitch about +X. A half angle's cosine and sine
  // are the normalised sum of the angle's vector and (1, 0): yaw (dz, dx) / r, pitch (r, -dy) / len.
  // Facing backwards the yaw uses the equivalent (sin, 1 - cos), which only flips the sign.
  const float yx = dz >= 0 ? r + dz : dx, yz = dz >= 0 ? dx : r - dz;
  const float px = len + r, pz = -dy;
  const float ny = 1.0f / std::sqrt(yx * yx + yz * yz), np = 1.0f / std::sqrt(px * px + pz * pz);
  const float cy = yx * ny, sy = yz * ny, cp = px * np, sp = pz * np;
  quat target(cy * cp, cy * sp, sy * cp, -sy * sp);

  // Slerp by Eberly's polynomial (a fast and accurate SLERP, 2011): the weights sin(t a) / sin a and
  // sin((1 - t) a) / sin a as series in cos a - 1, eight terms with the last one corrected. It is
  // as exact as the sines up to turns of 100 degrees; beyond that (the first frames of a sharp turn)
  // the sines are taken.
  float x = glm::dot(current, target);
  if (x < 0) {
    x = -x;
    target = -target;
  }
  if (x < 0.6f) return glm::normalize(glm::slerp(current, target, t));
  constexpr float kMu = 1.90110745351730037f;
  constexpr float u[8] = {1.0f / (1 * 3), 1.0f / (2 * 5), 1.0f / (3 * 7), 1.0f / (4 * 9),
                          1.0f / (5 * 11), 1.0f / (6 * 13), 1.0f / (7 * 15), kMu / (8 * 17)};
  constexpr float v[8] = {1.0f / 3, 2.0f / 5, 3.0f / 7, 4.0f / 9, 5.0f / 11, 6.0f / 13, 7.0f / 15, kMu * 8 / 17};
  const float xm1 = x - 1, d = 1 - t, tt = t * t, dd = d * d;
  // Within about 2.5 degrees of the target (the whole of a straight leg) three terms already
  // reach float precision (the fourth is below 1e-13); closer still (a follower already facing
  // its node) every term is below half an ulp of 1 and the weights are t and 1 - t exactly.
  float wt = 1, wd = 1;
  if (xm1 < -1e-7f) {
    const int top = xm1 > -1e-3f ? 2 : 7;
    for (int i = top; i >= 0; --i) {
      wt = 1 + (u[i] * tt - v[i]) * xm1 * wt;
      wd = 1 + (u[i] * dd - v[i]) * xm1 * wd;
    }
  }
  // Slerp of unit quaternions is of unit length: the polynomial keeps it so to 1e-7, and the
  // transform normalises what it stores.
  return current * (d * wd) + target * (t * wt);
}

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
