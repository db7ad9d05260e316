#include "platform/render_look.h"

#include <cmath>

#include "iron/engine.h"
#include "iron/fields.h"

namespace iron {

namespace {

bool readColor(const Json& v, vec3& out) {
  if (v.is_string()) {
    const std::string s = v.get<std::string>();
    if ((s.size() != 7 && s.size() != 9) || s[0] != '#' ||
        s.find_first_not_of("0123456789abcdefABCDEF", 1) != std::string::npos)
      return false;
    for (int i = 0; i < 3; ++i) out[i] = static_cast<float>(std::stoi(s.substr(1 + 2 * i, 2), nullptr, 16)) / 255.0f;
    return true;
  }
  if (v.is_array() && (v.size() == 3 || v.size() == 4)) {
    for (int i = 0; i < 3; ++i) {
      if (!v[i].is_number()) return false;
      out[i] = v[i].get<float>();
    }
    return true;
  }
  return false;
}

float readNum(const Json& o, const char* key, float fallback) {
  auto it = o.find(key);
  return it != o.end() && it->is_number() ? it->get<float>() : fallback;
}

}  // namespace

SceneLook readLook(const Json& j, Engine& engine) {
  SceneLook l;
  auto bad = [&](const char* key) {
    engine.contentFault(engine.scene().file() + ": /" + key + ": not understood; see docs/content.md",
                        std::string("look/") + key);
  };
  if (j.contains("sky") && !readColor(j["sky"], l.sky)) bad("sky");
  if (j.contains("ambient") && !readColor(j["ambient"], l.ambient)) bad("ambient");
  if (j.contains("fog")) {
    const Json& f = j["fog"];
    if (f.is_object()) {
      l.fog = true;
      if (f.contains("color") && !readColor(f["color"], l.fogColor)) bad("fog");
      l.fogStart = readNum(f, "start", l.fogStart);
      l.fogEnd = readNum(f, "end", l.fogEnd);
      l.fogAmount = readNum(f, "amount", 1);
    } else if (!f.is_boolean() && !f.is_null()) {
      bad("fog");
    }
  }
  if (j.contains("light")) {
    const Json& s = j["light"];
    if (!s.is_object()) {
      bad("light");
    } else {
      if (s.contains("color") && !readColor(s["color"], l.sunColor)) bad("light");
      l.sunIntensity = readNum(s, "intensity", 1);
      if (s.contains("euler") && s["euler"].is_array() && s["euler"].size() == 3)
        for (size_t i = 0; i < 3; ++i) l.sunEuler[static_cast<int>(i)] = s["euler"][i].is_number() ? s["euler"][i].get<float>() : 0;
      if (s.contains("shadows") && s["shadows"].is_boolean()) l.sunShadows = s["shadows"].get<bool>();
    }
  }
  return l;
}

vec3 toLinear(vec3 c) { return {std::pow(c.x, 2.2f), std::pow(c.y, 2.2f), std::pow(c.z, 2.2f)}; }
vec3 toSrgb(vec3 c) {
  constexpr float k = 1 / 2.2f;
  return {std::pow(c.x, k), std::pow(c.y, k), std::pow(c.z, k)};
}

}  // namespace iron
