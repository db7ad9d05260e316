// What every pass of the renderer shares: the GL functions, shader programs with their uniform
// places, stream buffers, textures and render targets, the font, and the frame's count of draw
// calls.
#pragma once

#include <initializer_list>
#include <map>
#include <string>
#include <unordered_map>

#include "iron/math.h"
#include "platform/gl/font.h"
#include "platform/gl/gl_api.h"
#include "platform/gl/shaders.h"

namespace iron {
class Engine;
struct FogDraw;
struct ViewDraw;
}  // namespace iron

namespace iron::gl {

struct Program {
  GLuint id = 0;
  std::unordered_map<std::string, GLint> locations;
};

struct RenderTarget {
  GLuint fbo = 0, color = 0, depth = 0;
  int w = 0, h = 0;
};

// A vertex attribute read from a buffer: {location, components, offset}.
struct Attr {
  GLuint location;
  GLint size;
  size_t offset;
  GLenum type = GL_FLOAT;
  bool normalized = false;
};

// A stream buffer with the vertex array that reads it.
struct Stream {
  GLuint vbo = 0, vao = 0;
  size_t cap = 0;
};

class Device {
 public:
  Api gl;
  bool gles = false;
  GLint screenFbo = 0;  // the framebuffer the frame ends in
  int drawCalls = 0;    // in this frame
  GLuint whiteTex = 0, fontTex = 0;
  FontAtlas font;
  bool fontTried = false;
  std::map<std::string, RenderTarget> targets;  // the cameras' render textures, by name

  void create();
  void destroy();
  // Bakes the font on the first frame (a warning if it cannot be read; texts are not drawn).
  void loadFont(Engine& engine);

  bool compile(Program& p, const ShaderSource& src, std::string& error);
  void drop(Program& p);
  GLint loc(Program& p, const char* name);
  void setMat(Program& p, const char* n, const mat4& m) { gl.UniformMatrix4fv(loc(p, n), 1, GL_FALSE, &m[0][0]); }
  void set3(Program& p, const char* n, vec3 v) { gl.Uniform3f(loc(p, n), v.x, v.y, v.z); }
  void set4(Program& p, const char* n, vec4 v) { gl.Uniform4f(loc(p, n), v.x, v.y, v.z, v.w); }
  void setFog(Program& p, const FogDraw& fog, const ViewDraw& v);

  // Binds attributes of `vbo` to the bound vertex array, with a divisor, from `base` bytes on.
  void attrs(GLuint vbo, GLsizei stride, std::initializer_list<Attr> list, GLuint divisor, size_t base = 0);
  void makeStream(Stream& s);
  void dropStream(Stream& s);
  // Uploads `bytes` to a stream buffer, growing it when needed.
  void upload(Stream& s, const void* data, size_t bytes);

  GLuint makeTexture(GLint internal, int w, int h, GLenum format, GLenum type, const void* data, GLint filter);
  void makeTarget(RenderTarget& t, int w, int h, bool depth);
  void freeTarget(RenderTarget& t);
  void dropTexture(GLuint& t);

 private:
  void uploadFont();
};

uint8_t byte(float v);

}  // namespace iron::gl
