// A scene's look for drawing: the sky, distance fog, ambient light and the sun that lights a
// scene without a Light component.
#pragma once

#include "iron/scene.h"

namespace iron {

class Engine;

// The scene's look as the loader read it, the keys it did not understand reported as content
// faults (once per key; they keep their defaults).
SceneLook readLook(const Scene& scene, Engine& engine);

// sRGB to linear light, and back.
vec3 toLinear(vec3 c);
vec3 toSrgb(vec3 c);

}  // namespace iron
