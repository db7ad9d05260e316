// The OpenGL renderer: the scene's models under one light, and the screen elements on top.
// The same shaders compile as GL 3.3 core and GLES 3.0.
//
// A frame draws the render world's draw list (platform/render_world.h) through the passes of
// gl/passes.h: the shadow map, every camera that draws into a named texture (the minimap), then
// the screen cameras in depth order (each clearing its viewport, the tilt-shift blur where
// asked), the gizmos, and the screen elements. Meshes are drawn instanced, one call per mesh and
// pass, so a level of thousands of primitives costs a few dozen draw calls.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace iron {

class Engine;

class GlRenderer {
 public:
  GlRenderer();
  ~GlRenderer();
  GlRenderer(const GlRenderer&) = delete;
  GlRenderer& operator=(const GlRenderer&) = delete;

  // Loads the GL functions and builds shaders, meshes and targets in the current context.
  bool init(bool gles, std::string& error);
  void render(Engine& engine, int width, int height);
  // The last frame, top row first, 4 bytes a pixel (alpha 255).
  bool readPixels(int width, int height, std::vector<uint8_t>& rgba);
  bool writePng(const std::string& path, int width, int height, std::string& error);
  // The context was lost (a phone resumed): rebuild GL resources on the next frame.
  void contextLost();
  const std::string& version() const;  // GL_VERSION of the context
  // The 3D view's resolution against the screen's in the last frame: the render scale setting,
  // or below it while the dynamic resolution keeps the frame rate.
  float viewScale() const;

  bool gizmos = false;
  int drawCalls = 0;  // in the last frame

 private:
  struct State;
  State* s_ = nullptr;
};

}  // namespace iron
