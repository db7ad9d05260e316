// What the renderer draws: primitives with colours, cameras, the light, 3D text and screens
// that show a camera's texture (the minimap). The render world (platform/render_world.h) keeps
// track of them and hands the GL code in gl/ a list of draws; nothing here touches OpenGL.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "iron/fields.h"

namespace iron {

class RenderWorld;

// A component the render world draws: it joins the world while it runs (enabled, on an active
// object) and leaves it when it stops, so a frame never walks the scene to find what to draw.
class Drawable : public Component {
 public:
  enum Role : uint8_t { AsShape, AsCamera, AsLight, AsText, AsParticles };
  explicit Drawable(Role role) : role_(role) {}
  ~Drawable() override;
  void onEnabled() override;
  void onDisabled() override;

 private:
  friend class RenderWorld;
  RenderWorld* world_ = nullptr;  // while it is in one
  uint32_t slot_ = 0;             // the render world's own place for it
  int32_t bucket_ = -1;
  Role role_;
};

// One primitive of a model, flat-shaded in its colour and scaled by its object's transform.
// Unit sizes, centred on the object: box 1x1x1; sphere 1 across; cylinder 1 across and 1 high
// (along Y); capsule 1 across and 2 high end to end (as a default CapsuleCollider); wedge a ramp
// in the 1x1x1 box, full height at -Z falling to nothing at +Z; plane 1x1 at y = 0, facing up.
class Shape : public Drawable {
 public:
  Shape() : Drawable(AsShape) {}
  static void describe(Fields<Shape>& f);
  enum Kind : uint8_t { Box, Cylinder, Sphere, Capsule, Wedge, Plane, KindCount };
  static const char* kindName(int k);
  Kind kind() const { return kind_; }  // "primitive" in scene files
  const vec4& color() const { return color_; }  // sRGB; alpha below 1 draws it see-through
  bool castShadows() const { return castShadows_; }
  bool unlit() const { return unlit_; }  // its colour as it is: no light, no shadow (fog still applies)
  // Light of its own, as a share of full light on its colour, over what the scene gives it: the
  // hero reads in any light (0: none).
  float glow() const { return glow_; }
  // A model's mesh in place of the primitive, drawn in its vertex colours times `color` (a
  // Model sets it; 0: the primitive).
  uint32_t mesh() const { return mesh_; }
  uint32_t drawnMesh() const { return mesh_ ? mesh_ : static_cast<uint32_t>(kind_); }
  // Changed after loading, the shape is drawn anew (its object is marked moved).
  void setKind(Kind k);
  void setColor(vec4 c);
  void setCastShadows(bool on);
  void setUnlit(bool on);
  void setGlow(float g);
  void setMesh(uint32_t mesh);

 private:
  friend class RenderWorld;
  Shape* nextOnObject_ = nullptr;  // the render world's list of the shapes on one object
  Kind kind_ = Box;
  vec4 color_{0.8f, 0.8f, 0.8f, 1};
  bool castShadows_ = true;
  bool unlit_ = false;
  float glow_ = 0;
  uint32_t mesh_ = 0;
};

// A model file drawn on this object's subtree: each node of the model that has a mesh is drawn
// by the object at the same path below this one ("Upper/ArmL"), as a Shape of that mesh, so the
// clips that move the parts and the colliders that hang from them keep working. A node whose
// path names no object gets one, placed as the model places it. A file that cannot be read
// keeps the scene from loading.
// Scene files name it "Model".
class ModelRenderer : public Component {
 public:
  static void describe(Fields<ModelRenderer>& f);
  std::string file;  // below content/: "models/robot.glb"
  bool castShadows = true;
  float glow = 0;  // each part's Shape::glow
};

// Every enabled camera on a running object renders, in depth order; one with a target texture
// draws into that texture instead of the screen. The camera looks along its object's +Z.
class Camera : public Drawable {
 public:
  Camera() : Drawable(AsCamera) {}
  static void describe(Fields<Camera>& f);
  float fieldOfView = 60;  // vertical, degrees
  float nearPlane = 0.3f, farPlane = 600;
  int depth = 0;
  vec4 viewport{0, 0, 1, 1};  // x, y, width, height in 0..1 of the screen, from the bottom-left
  bool orthographic = false;
  float orthographicSize = 30;  // half the view's height, world units
  std::string targetTexture;    // a named render texture, or "" for the screen
  bool clear = true;            // clears its view to the background; if not, only depth
  vec4 background{0, 0, 0, 0};  // the clear colour; alpha 0: the scene's sky
  bool fog = true;              // distance fog (orthographic cameras never fog)
  bool tiltShift = false;       // the tilt-shift blur image effect
  float tiltShiftBlur = 6;      // pixels of blur at the top and bottom edges (at 720 lines)
  float tiltShiftBand = 0.35f;  // the sharp band's half-height, 0..1 of the view's half-height
};

// The scene's sun: a directional light shining along its object's forward. A scene without one
// takes its light from the scene file's "light" key.
class Light : public Drawable {
 public:
  Light() : Drawable(AsLight) {}
  static void describe(Fields<Light>& f);
  vec4 color{1, 0.97f, 0.9f, 1};
  float intensity = 1;
  bool shadows = true;
  float shadowStrength = 0.75f;  // 1: shadowed ground gets ambient light only
  float shadowDistance = 70;     // world units around the view that cast shadows
};

// Text in the world that faces the camera (enemy health above the head).
class Text3D : public Drawable {
 public:
  Text3D() : Drawable(AsText) {}
  static void describe(Fields<Text3D>& f);
  std::string text;
  vec4 color{1, 1, 1, 1};
  float size = 0.6f;  // world units per line
  bool outline = true;
  vec4 outlineColor{0.106f, 0.122f, 0.141f, 1};
};

// A screen element that shows a camera's render texture (the minimap view).
class TextureView : public Component {
 public:
  static void describe(Fields<TextureView>& f);
  std::string texture;
  vec4 tint{1, 1, 1, 1};
  bool round = true;  // a circle cut from the middle of the element
};

// Debug drawing of the scene editor's aids (paths, waypoint lines, trigger volumes), shown
// with --gizmos. Behaviours add lines each frame (nothing is kept unless gizmos are on); the
// window clears them as the next frame starts and the renderer draws what the frame added.
struct Gizmos {
  struct Line {
    vec3 a, b;
    vec4 color;
  };
  std::vector<Line> lines;
  void line(vec3 a, vec3 b, vec4 color);
  void wireSphere(vec3 c, float r, vec4 color);
  void clear() { lines.clear(); }
  static Gizmos& get();
  static bool enabled;
  static constexpr size_t kMaxLines = 200000;
};

void registerRenderTypes(TypeRegistry& r);

}  // namespace iron
