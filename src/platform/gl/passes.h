// The renderer's passes over a frame's draw list, each owning its programs and buffers:
//   MeshPass      the shadow map, then each view's solid and see-through meshes (instanced,
//                 one call per mesh and pass; the primitives are the first meshes, the models'
//                 meshes follow, in their colours per corner)
//   ParticlePass  camera-facing particle quads, far ones first
//   TextPass      3D text facing the camera, from the font's distance field
//   LinePass      the debug lines
//   BlurPass      the tilt-shift blur and the copy of a scaled 3D view onto the screen
//   UiPass        the screen elements, batched by the texture they show
#pragma once

#include <string>
#include <vector>

#include "platform/draw_list.h"
#include "platform/gl/device.h"

namespace iron::gl {

class MeshPass {
 public:
  static constexpr int kShadowSize = 2048;
  // The shadow map's size for a 3D view: texels about as fine on the ground near the view as its
  // pixels, so a phone's view draws a quarter of a large screen's map.
  static int shadowSizeFor(int width, int height);
  bool create(Device& d, std::string& error);
  void destroy(Device& d);
  // The frame's instances, uploaded once for every pass.
  void upload(Device& d, const DrawList& list);
  void drawShadow(Device& d, const DrawList& list, int size);
  // Into the bound framebuffer and viewport; leaves blending on and depth writes off for the
  // see-through effects drawn after it.
  void drawView(Device& d, const DrawList& list, const ViewDraw& v);

 private:
  void uploadMeshes(Device& d);
  bool makeShadowMap(Device& d, int size, std::string& error);
  void drawRange(Device& d, const DrawRange& r);
  Program scene_, shadow_;
  GLuint meshVbo_ = 0, instanceVbo_ = 0, vao_ = 0;
  GLuint shadowFbo_ = 0, shadowTex_ = 0;
  int shadowSize_ = 0;
  std::vector<GLint> meshFirst_, meshCount_;  // by mesh
  size_t instanceCap_ = 0;
};

class ParticlePass {
 public:
  bool create(Device& d, std::string& error);
  void destroy(Device& d);
  void upload(Device& d, const DrawList& list);
  // Blended over what is drawn; `glow` adds them over everything instead (sparks).
  void draw(Device& d, const DrawList& list, const ViewDraw& v, ParticleRange range, bool glow);

 private:
  Program program_;
  GLuint quadVbo_ = 0;
  Stream stream_;
};

class TextPass {
 public:
  bool create(Device& d, std::string& error);
  void destroy(Device& d);
  void draw(Device& d, const DrawList& list, const ViewDraw& v);

 private:
  struct Vertex {
    float pos[3];
    float uv[2];
    uint8_t color[4];
    uint8_t outline[4];
  };
  Program program_;
  Stream stream_;
  std::vector<Vertex> data_;
  std::vector<GlyphQuad> glyphs_;
};

class LinePass {
 public:
  bool create(Device& d, std::string& error);
  void destroy(Device& d);
  void draw(Device& d, const DrawList& list, const ViewDraw& v);

 private:
  Program program_;
  Stream stream_;
};

class BlurPass {
 public:
  bool create(Device& d, std::string& error);
  void destroy(Device& d);
  // A screen view with the tilt-shift blur: begin() binds a target of its own (holding what the
  // screen shows there when the view does not clear) for the view to be drawn into; end()
  // blurs it across and down onto the screen at the view's place.
  void beginTiltShift(Device& d, const ViewDraw& v);
  void endTiltShift(Device& d, const ViewDraw& v);
  // The 3D view below the screen's resolution: begin() makes it the frame's framebuffer, end()
  // puts the screen's back and draws the view over it, filtered.
  void beginScaled(Device& d, int w, int h);
  void endScaled(Device& d, GLint screen, int fullW, int fullH);

 private:
  void blur(Device& d, const RenderTarget& from, GLuint to, int x, int y, int w, int h, vec2 step, float pixels,
            float band);
  Program program_;
  GLuint emptyVao_ = 0;
  RenderTarget scene_, temp_, scaled_;
};

class UiPass {
 public:
  bool create(Device& d, std::string& error);
  void destroy(Device& d);
  void draw(Device& d, const DrawList& list, int w, int h);

 private:
  struct Vertex {
    float pos[2];
    float local[2];
    float half[2];
    float params[4];  // corner radius, mode, fill edge x, ring thickness
    float uv[2];
    uint8_t color[4];
  };
  struct Batch {
    GLint first, count;
    GLuint texture;
  };
  void quad(const Rect& r, vec4 color, float radius, float mode, float fillEdge, float ring, vec2 uvMin = {0, 0},
            vec2 uvMax = {1, 1});
  void texture(GLuint tex);
  Program program_;
  Stream stream_;
  std::vector<Vertex> data_;
  std::vector<Batch> batches_;
  std::vector<GlyphQuad> glyphs_;
};

// Clears a view's rectangle of the bound framebuffer: to its colour, or only its depth.
void clearView(Device& d, const ViewDraw& v, int x, int y, int w, int h);

}  // namespace iron::gl
