// What the renderer draws: primitives with colours, cameras, the light, 3D text and screens
// that show a camera's texture (the minimap). The GL code in gl/ reads these; nothing here
// touches OpenGL.
#pragma once

#include "platform/fields.h"

namespace iron {

// One primitive of a model: box, cylinder, sphere, capsule, wedge or plane, unit-sized and
// scaled by its object's transform.
class Shape : public Component {
 public:
  static void describe(Fields<Shape>& f);
  std::string primitive = "box";
  vec4 color{0.8f, 0.8f, 0.8f, 1};
  bool castShadows = true;
  bool unlit = false;
};

// Every enabled camera on a running object renders, in depth order; one with a target texture
// draws into that texture instead of the screen.
class Camera : public Component {
 public:
  static void describe(Fields<Camera>& f);
  float fieldOfView = 60;  // vertical, degrees
  float nearPlane = 0.3f, farPlane = 600;
  int depth = 0;
  vec4 viewport{0, 0, 1, 1};  // x, y, width, height in 0..1 of the screen
  bool orthographic = false;
  float orthographicSize = 30;  // half the view's height, world units
  std::string targetTexture;    // a named render texture, or "" for the screen
  bool clear = true;
  bool tiltShift = false;       // the tilt-shift blur image effect
};

// The scene's sun: a directional light from its object's forward.
class Light : public Component {
 public:
  static void describe(Fields<Light>& f);
  vec4 color{1, 0.97f, 0.9f, 1};
  float intensity = 1;
  bool shadows = true;
};

// Text in the world that faces the camera (enemy health above the head).
class Text3D : public Component {
 public:
  static void describe(Fields<Text3D>& f);
  std::string text;
  vec4 color{1, 1, 1, 1};
  float size = 0.6f;  // world units per line
  bool outline = true;
};

// A screen element that shows a camera's render texture (the minimap view).
class TextureView : public Component {
 public:
  static void describe(Fields<TextureView>& f);
  std::string texture;
  vec4 tint{1, 1, 1, 1};
  bool round = true;
};

// Debug drawing of the scene editor's aids (paths, waypoint lines, trigger volumes), shown
// with --gizmos. Behaviours add lines each frame; the renderer draws and clears them.
struct Gizmos {
  struct Line {
    vec3 a, b;
    vec4 color;
  };
  std::vector<Line> lines;
  void line(vec3 a, vec3 b, vec4 color) { lines.push_back({a, b, color}); }
  void wireSphere(vec3 c, float r, vec4 color);
  static Gizmos& get();
  static bool enabled;
};

void registerRenderTypes(TypeRegistry& r);

}  // namespace iron
