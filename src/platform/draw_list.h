// What one frame draws, as the render world hands it to the backend: the scene's look and sun,
// the shadow map's casters, the views in the order they are drawn with what each one sees, 3D
// texts, particles, debug lines and the screen elements. Plain data, no GL: gl/ uploads the
// arrays as they are and draws the ranges, and a headless test reads them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "iron/math.h"
#include "iron/render.h"
#include "iron/ui.h"

namespace iron {

// Which mesh a draw uses: the primitives first (numbered as Shape::Kind), then the meshes that
// models bring, numbered after them.
using MeshId = uint32_t;
inline constexpr MeshId kPrimitiveMeshes = Shape::KindCount;

// One drawn copy of a mesh, as the scene shader reads it per instance.
struct DrawInstance {
  float world[16];
  float color[4];   // linear where lit, sRGB where unlit (as the screen shows it); alpha below 1 blends
  float params[4];  // x: 1 when unlit; y: how far a hit's flash takes a model's colours toward white;
                    // z: its own light (Shape::glow)
};

// Instances [first, first + count) of the frame's list, all of one mesh.
struct DrawRange {
  MeshId mesh;
  uint32_t first, count;
};

struct ParticleDraw {
  float centerSize[4];  // world centre, size in world units
  float color[4];       // sRGB, alpha
};

struct ParticleRange {
  uint32_t first = 0, count = 0;
};

// A camera as drawn this frame: where, what it sees and how it clears.
struct ViewDraw {
  const Camera* camera = nullptr;
  const std::string* target = nullptr;  // the render texture it draws into; null: the screen
  int x = 0, y = 0, width = 0, height = 0;  // pixels of its target (the 3D view for the screen)
  // False: a camera's texture kept as last drawn (a map is drawn a few times a second, not every
  // frame); the view has no draws.
  bool redraw = true;
  bool clear = true;
  vec3 clearColor{0, 0, 0};  // sRGB
  // A camera into a texture (the minimap) draws only the solid and see-through meshes, with
  // neither shadows nor 3D texts, particles or sparks.
  bool shadows = true, effects = true;
  bool fog = true;
  bool tiltShift = false;
  float tiltShiftBlur = 0;  // pixels of blur at its edges, for its height
  float tiltShiftBand = 0;
  mat4 viewProj{1};
  vec3 position{0}, right{1, 0, 0}, up{0, 1, 0}, forward{0, 0, 1};
  // What it sees, culled to its view: solid meshes, then the see-through ones over them.
  std::vector<DrawRange> opaque, transparent;
  ParticleRange particles;  // far ones first
  ParticleRange sparks;     // glowing, added over what is in front of them
};

// The scene's light for the frame, and the shadow map's view with what casts into it.
struct SunDraw {
  vec3 direction{0, -1, 0};  // the way the light shines
  vec3 color{1, 1, 1};       // linear, times its intensity
  vec3 ambient{0, 0, 0};     // linear
  bool shadows = false;      // a shadow map is drawn this frame
  float shadowStrength = 0.75f;
  mat4 lightViewProj{1};
  mat4 shadowMatrix{1};  // world to shadow-map texture coordinates and depth
  std::vector<DrawRange> casters;
};

struct FogDraw {
  bool on = false;
  vec3 color{0, 0, 0};  // sRGB
  float start = 0, end = 0, amount = 1;
};

struct TextDraw {
  const std::string* text;
  vec3 at;     // the centre of the text, facing the camera
  float size;  // world units per line
  vec4 color, outline;  // outline alpha 0: none
};

struct LineVertex {
  float pos[3];
  float color[4];
};

// A screen element: a shape, a camera's texture or a line of text, in drawing order.
struct UiDraw {
  enum Kind : uint8_t { Fill, Ring, Texture, Label };
  Kind kind = Fill;
  Rect rect;
  vec4 color{1, 1, 1, 1};  // sRGB
  float radius = 0;        // corner radius in pixels (half the short side: a circle or pill)
  float fillEdge = 1e9f;   // pixels: nothing right of it is drawn (a health bar's fill)
  float ring = 0;          // a ring's thickness in pixels
  const std::string* texture = nullptr;  // Texture: the render texture's name
  const Text* text = nullptr;            // Label: its text, alignment and colour
  float fontPixels = 0;                  // Label: the text's size on the screen
};

// One frame's draws. The vectors keep their memory from frame to frame.
struct DrawList {
  bool scene = false;        // false: no scene, nothing is drawn
  vec3 emptyColor{0, 0, 0};  // the screen's clear colour under the views
  vec3 sky{0, 0, 0};
  FogDraw fog;
  SunDraw sun;
  std::vector<ViewDraw> views;  // cameras into textures first, then the screen's in depth order
  int lastScreenView = -1;      // the view the gizmos are drawn over
  std::vector<DrawInstance> instances;
  std::vector<ParticleDraw> particles;
  std::vector<TextDraw> texts;
  std::vector<LineVertex> lines;  // pairs, drawn over the last screen view
  std::vector<UiDraw> ui;
  // Instances written again this frame because their object moved or their look changed (the
  // rest were kept from the frames before).
  uint32_t rewritten = 0;
};

}  // namespace iron
