// Math helpers over GLM in the game's conventions: +X right, +Y up, +Z forward; a positive turn
// about +Y turns right; Euler angles are degrees applied Z, then X, then Y.
#pragma once

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace iron {

using vec2 = glm::vec2;
using vec3 = glm::vec3;
using vec4 = glm::vec4;
using quat = glm::quat;
using mat4 = glm::mat4;

inline constexpr float kPi = 3.1415927f;
inline constexpr float kDeg2Rad = kPi / 180.0f;
inline constexpr float kRad2Deg = 180.0f / kPi;

inline const vec3 kRight{1, 0, 0};
inline const vec3 kUp{0, 1, 0};
inline const vec3 kForward{0, 0, 1};

inline float clamp01(float t) { return t < 0 ? 0 : (t > 1 ? 1 : t); }
inline float lerp(float a, float b, float t) { return a + (b - a) * clamp01(t); }
inline vec3 lerp(vec3 a, vec3 b, float t) { return a + (b - a) * clamp01(t); }

// Rotation from Euler angles in degrees (Z first, then X, then Y).
quat eulerToQuat(vec3 degrees);
// Euler angles in degrees of a rotation, each in [0, 360).
vec3 quatToEuler(quat q);
// Rotation that looks along `forward` with `up` as the up hint; a zero forward gives `current`.
quat lookRotation(vec3 forward, vec3 up = kUp, quat current = quat(1, 0, 0, 0));
// Spherical interpolation with the factor clamped to [0, 1].
quat slerp(quat a, quat b, float t);
// A turn toward `direction` by the factor `t` (clamped): slerp(current, lookRotation(direction,
// kUp, current), t) to within 1e-6 per component, without the sines and the arc cosine, for the
// behaviours that turn every frame. Of unit length to 1e-7 (the transform normalises what it stores).
quat turnTowards(quat current, vec3 direction, float t);
// Lerp of angles in degrees along the shorter way round (wraps at 360).
float lerpAngle(float a, float b, float t);
// Step from `from` toward `to` by at most `maxStep`, never past it.
vec3 moveTowards(vec3 from, vec3 to, float maxStep);
// Rotates `v` by `q`.
inline vec3 rotate(quat q, vec3 v) { return q * v; }
// Angle repeated into [0, 360).
float wrap360(float degrees);
// Angle repeated into [-180, 180): the shorter turn it stands for.
float wrap180(float degrees);

}  // namespace iron
