/*
 * Wraps the GL objects that the drawing code shares. Shader programs, vertex streams, textures and
 * render targets each have a make or compile step and a matching release that zeroes the handle,
 * so releasing twice does nothing. The font takes its own path: loadFont gets its pixels into
 * memory, uploadFont turns them into a texture, and create uploads them again if they are already
 * there. The calls act on the current GL context and several leave what they touched bound.
 */
#include "platform/gl/device.h"

#include <algorithm>
#include <cmath>

#include "iron/content.h"
#include "iron/engine.h"
#include "platform/draw_list.h"

namespace iron::gl {

namespace {
const char* const kFontFile = "fonts/DejaVuSans.ttf";
const char* const kFontAtlasFile = "fonts/DejaVuSans.atlas";  // baked from it by tools/font_bake
}

// Clamped first, then rounded to nearest: 0.5 becomes 127.5 and so 128.
uint8_t byte(float v) { return static_cast<uint8_t>(std::lround(clamp01(v) * 255.0f)); }

void Device::create() {
  const uint8_t white[4] = {255, 255, 255, 255};
  whiteTex = makeTexture(GL_RGBA8, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, white, GL_NEAREST);
  // The pixels outlive the texture, so after destroy a new context gets its font without another
  // bake.
  if (font.ready()) uploadFont();
}

// Deletes what the device holds (names from a lost context are ignored by GL).
void Device::destroy() {
  dropTexture(fontTex);
  dropTexture(whiteTex);
  // A RenderTarget has no destructor that frees its GL objects; clearing the map alone would leak
  // them.
  for (auto& [name, t] : targets) freeTarget(t);
  targets.clear();
}

void Device::loadFont(Engine& engine) {
  // Set before reading, so a failed attempt counts as tried too.
  fontTried = true;
  auto bytes = readContentFile(engine.config().contentRoot, kFontFile, ContentKind::Font);
  std::string err;
  // The atlas baked ahead, or else baked here (a tenth of a second).
  auto baked = bytes ? readContentFile(engine.config().contentRoot, kFontAtlasFile, ContentKind::Font) : bytes;
  // A baked atlas that is absent or does not load falls through to build, the only one of the two
  // that can fill err. An empty err therefore means no warning.
  if (!bytes) err = bytes.why;
  else if ((baked && font.load(*baked, *bytes)) || font.build(*bytes, err)) uploadFont();
  if (!err.empty()) engine.warn(engine.config().contentRoot + "/" + kFontFile + ": " + err + "; texts are not drawn");
}

void Device::uploadFont() {
  dropTexture(fontTex);
  // The atlas has one byte per pixel and no row padding. With GL's default alignment of 4, a row
  // 510 wide would be read as 512 bytes and the rows would slant. The default is put back
  // afterwards for other uploads.
  gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
  fontTex = makeTexture(GL_R8, font.width, font.height, GL_RED, GL_UNSIGNED_BYTE, font.pixels.data(), GL_LINEAR);
  gl.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
}

// Caches misses as well: GL answers -1 for a name that is not an active uniform, and setting
// location -1 is ignored.
GLint Device::loc(Program& p, const char* name) {
  auto it = p.locations.find(name);
  if (it != p.locations.end()) return it->second;
  const GLint l = gl.GetUniformLocation(p.id, name);
  p.locations.emplace(name, l);
  return l;
}

void Device::setFog(Program& p, const FogDraw& fog, const ViewDraw& v) {
  // The third component is the switch: 1 only when both the scene's fog and this view's fog are
  // on.
  set4(p, "uFog", {fog.start, fog.end, fog.on && v.fog ? 1.0f : 0.0f, clamp01(fog.amount)});
  set3(p, "uFogColor", fog.color);
  set3(p, "uCamPos", v.position);
}

bool Device::compile(Program& p, const ShaderSource& src, std::string& error) {
  // The version line must come before any other code, so the header is passed as the first of two
  // source strings. ES fragment shaders have no default precision for floats or shadow samplers,
  // hence the extra lines.
  const char* header = gles ? "#version 300 es\nprecision highp float;\nprecision highp int;\n"
                              "precision highp sampler2DShadow;\n"
                            : "#version 330 core\n";
  auto stage = [&](GLenum type, const char* body) -> GLuint {
    const GLuint sh = gl.CreateShader(type);
    const char* parts[2] = {header, body};
    gl.ShaderSource(sh, 2, parts, nullptr);
    gl.CompileShader(sh);
    GLint ok = 0;
    gl.GetShaderiv(sh, GL_COMPILE_STATUS, &ok);
    if (!ok) {
      char log[2048] = {};
      gl.GetShaderInfoLog(sh, sizeof log, nullptr, log);
      error = std::string("the ") + src.name + (type == GL_VERTEX_SHADER ? " vertex" : " fragment") +
              " shader does not compile: " + log;
      gl.DeleteShader(sh);
      return 0;
    }
    return sh;
  };
  const GLuint vs = stage(GL_VERTEX_SHADER, src.vertex);
  if (!vs) return false;
  const GLuint fs = stage(GL_FRAGMENT_SHADER, src.fragment);
  if (!fs) {
    gl.DeleteShader(vs);
    return false;
  }
  p.id = gl.CreateProgram();
  // Locations belong to one linked program; those of an earlier one could point at other uniforms.
  p.locations.clear();
  gl.AttachShader(p.id, vs);
  gl.AttachShader(p.id, fs);
  gl.LinkProgram(p.id);
  // Attached shaders are only marked here and go when the program is deleted.
  gl.DeleteShader(vs);
  gl.DeleteShader(fs);
  GLint ok = 0;
  gl.GetProgramiv(p.id, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[2048] = {};
    gl.GetProgramInfoLog(p.id, sizeof log, nullptr, log);
    error = std::string("the ") + src.name + " shaders do not link: " + log;
    return false;
  }
  return true;
}

void Device::drop(Program& p) {
  if (p.id) gl.DeleteProgram(p.id);
  p = {};
}

void Device::attrs(GLuint vbo, GLsizei stride, std::initializer_list<Attr> list, GLuint divisor, size_t base) {
  gl.BindBuffer(GL_ARRAY_BUFFER, vbo);
  for (const Attr& a : list) {
    gl.EnableVertexAttribArray(a.location);
    // With a buffer bound, the pointer argument is a byte offset into it. Divisor 0 advances the
    // attribute per vertex, 1 per instance.
    gl.VertexAttribPointer(a.location, a.size, a.type, a.normalized ? GL_TRUE : GL_FALSE, stride,
                           reinterpret_cast<const void*>(base + a.offset));
    gl.VertexAttribDivisor(a.location, divisor);
  }
}

void Device::makeStream(Stream& s) {
  gl.GenBuffers(1, &s.vbo);
  gl.GenVertexArrays(1, &s.vao);
  // No storage yet: the first upload with any bytes allocates it.
  s.cap = 0;
}

void Device::dropStream(Stream& s) {
  if (s.vbo) gl.DeleteBuffers(1, &s.vbo);
  if (s.vao) gl.DeleteVertexArrays(1, &s.vao);
  s = {};
}

void Device::upload(Stream& s, const void* data, size_t bytes) {
  gl.BindBuffer(GL_ARRAY_BUFFER, s.vbo);
  if (bytes > s.cap) {
    // At least doubles, so slowly growing data does not reallocate each time: from 1000, a need of
    // 1200 gives 2000 and a need of 5000 gives 5000. Reallocating drops the old contents, which is
    // fine as each upload writes from the start.
    s.cap = std::max(bytes, s.cap * 2);
    gl.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(s.cap), nullptr, GL_STREAM_DRAW);
  }
  if (bytes) gl.BufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), data);
}

// Null data reserves storage without filling it, as makeTarget does. There is only one mip level,
// so the filter must not be a mipmap one, or the texture would be incomplete.
GLuint Device::makeTexture(GLint internal, int w, int h, GLenum format, GLenum type, const void* data, GLint filter) {
  GLuint t = 0;
  gl.GenTextures(1, &t);
  gl.BindTexture(GL_TEXTURE_2D, t);
  gl.TexImage2D(GL_TEXTURE_2D, 0, internal, w, h, 0, format, type, data);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  return t;
}

void Device::dropTexture(GLuint& t) {
  if (t) gl.DeleteTextures(1, &t);
  t = 0;
}

void Device::makeTarget(RenderTarget& t, int w, int h, bool depth) {
  if (t.fbo && t.w == w && t.h == h) return;
  // Must come before the new size is stored, since it resets the whole struct.
  freeTarget(t);
  t.w = w;
  t.h = h;
  gl.GenFramebuffers(1, &t.fbo);
  gl.BindFramebuffer(GL_FRAMEBUFFER, t.fbo);
  t.color = makeTexture(GL_RGBA8, w, h, GL_RGBA, GL_UNSIGNED_BYTE, nullptr, GL_LINEAR);
  gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.color, 0);
  if (depth) {
    // A renderbuffer serves depth testing but cannot be sampled by a shader.
    gl.GenRenderbuffers(1, &t.depth);
    gl.BindRenderbuffer(GL_RENDERBUFFER, t.depth);
    gl.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, w, h);
    gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, t.depth);
  }
}

void Device::freeTarget(RenderTarget& t) {
  if (t.fbo) gl.DeleteFramebuffers(1, &t.fbo);
  if (t.color) gl.DeleteTextures(1, &t.color);
  if (t.depth) gl.DeleteRenderbuffers(1, &t.depth);
  // Zeroing fbo and the size makes the next makeTarget build afresh.
  t = {};
}

}  // namespace iron::gl
