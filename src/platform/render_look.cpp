/*
 * Copies out a scene's look, reporting its unknown keys, and converts colours by a plain 2.2 power
 * per channel.
 */
#include "platform/render_look.h"

#include <cmath>

#include "iron/engine.h"
#include "iron/scene.h"

namespace iron {

// RenderWorld::frame calls this only when the scene load count changes, so faults do not repeat
// every frame.
SceneLook readLook(const Scene& scene, Engine& engine) {
  for (const std::string& key : scene.look.notUnderstood)
    engine.contentFault(scene.file() + ": /" + key + ": not understood; see docs/content.md", "look/" + key);
  return scene.look;
}

// A negative channel would give NaN, so drawnColor clamps to 0 first; 0.5 becomes about 0.22.
vec3 toLinear(vec3 c) { return {std::pow(c.x, 2.2f), std::pow(c.y, 2.2f), std::pow(c.z, 2.2f)}; }
vec3 toSrgb(vec3 c) {
  constexpr float k = 1 / 2.2f;
  return {std::pow(c.x, k), std::pow(c.y, k), std::pow(c.z, k)};
}

}  // namespace iron
