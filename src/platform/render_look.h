// A scene's look from its file's "sky", "fog", "ambient" and "light" keys: the sky, distance fog,
// ambient light and the sun that lights a scene without a Light component.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include "iron/math.h"

namespace iron {

class Engine;

struct SceneLook {
  vec3 sky{0x8E / 255.0f, 0xC5 / 255.0f, 0xE8 / 255.0f};
  bool fog = false;
  vec3 fogColor{0xB9 / 255.0f, 0xD7 / 255.0f, 0xEA / 255.0f};
  float fogStart = 60, fogEnd = 250, fogAmount = 1;
  vec3 ambient{0x5A / 255.0f, 0x68 / 255.0f, 0x78 / 255.0f};
  vec3 sunColor{1, 0.97f, 0.9f};
  float sunIntensity = 1;
  vec3 sunEuler{50, -30, 0};
  bool sunShadows = true;
};

// A key that is not understood is a content fault (once per key), and keeps its default.
SceneLook readLook(const nlohmann::json& j, Engine& engine);

// sRGB to linear light, and back.
vec3 toLinear(vec3 c);
vec3 toSrgb(vec3 c);

}  // namespace iron
