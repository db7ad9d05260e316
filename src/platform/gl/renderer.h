// The OpenGL renderer: the scene's models under one light, and the screen elements on top.
// The same shaders compile as GL 3.3 core and GLES 3.0.
#pragma once

#include <string>

namespace iron {

class Engine;

class GlRenderer {
 public:
  GlRenderer();
  ~GlRenderer();
  bool init(bool gles, std::string& error);
  void render(Engine& engine, int width, int height);
  bool writePng(const std::string& path, int width, int height, std::string& error);
  // The context was lost (a phone resumed): rebuild GL resources on the next frame.
  void contextLost();
  bool gizmos = false;
  int drawCalls = 0;

 private:
  struct State;
  State* s_ = nullptr;
};

}  // namespace iron
