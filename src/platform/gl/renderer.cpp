#include "platform/gl/renderer.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <unordered_map>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb_image_write.h>

#include "iron/camera_view.h"
#include "iron/content.h"
#include "iron/engine.h"
#include "platform/gl/font.h"
#include "platform/gl/gl_api.h"
#include "platform/gl/meshes.h"
#include "platform/gl/shaders.h"
#include "iron/kits.h"
#include "iron/particles.h"
#include "iron/physics.h"
#include "iron/render.h"
#include "iron/ui.h"
#include "iron/view_fx.h"

namespace iron {

namespace {

constexpr int kShadowSize = 2048;
constexpr int kTextureTargetSize = 512;
const char* const kFontFile = "fonts/DejaVuSans.ttf";

// The scene's look: sky, fog, ambient light and the sun when no Light component is present.
struct Look {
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

Look readLook(const Json& j, Engine& engine) {
  Look l;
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
        for (int i = 0; i < 3; ++i) l.sunEuler[i] = s["euler"][static_cast<size_t>(i)].is_number() ? s["euler"][static_cast<size_t>(i)].get<float>() : 0;
      if (s.contains("shadows") && s["shadows"].is_boolean()) l.sunShadows = s["shadows"].get<bool>();
    }
  }
  return l;
}

vec3 toLinear(vec3 c) { return {std::pow(c.x, 2.2f), std::pow(c.y, 2.2f), std::pow(c.z, 2.2f)}; }

// Per-instance data of a primitive: its world matrix, colour and flags.
struct Instance {
  float m[16];
  float color[4];
  float params[4];  // x: unlit; w: 1 for a watched hero's own parts, which are never faded
};

struct ParticleInstance {
  float centerSize[4];
  float color[4];
};

struct TextVertex {
  float pos[3];
  float uv[2];
  uint8_t color[4];
  uint8_t outline[4];
};

struct LineVertex {
  float pos[3];
  float color[4];
};

struct UiVertex {
  float pos[2];
  float local[2];
  float half[2];
  float params[4];  // corner radius, mode, fill edge x, ring thickness
  float uv[2];
  uint8_t color[4];
};

uint8_t byte(float v) { return static_cast<uint8_t>(std::lround(clamp01(v) * 255.0f)); }

struct CameraItem {
  Camera* camera;
  mat4 world;
};

struct RenderTarget {
  GLuint fbo = 0, color = 0, depth = 0;
  int w = 0, h = 0;
};

struct Program {
  GLuint id = 0;
  std::unordered_map<std::string, GLint> locations;
};

struct View {
  mat4 viewProj{1};
  vec3 position{0}, right{1, 0, 0}, up{0, 1, 0}, forward{0, 0, 1};
  bool fog = true;
};

}  // namespace

struct GlRenderer::State {
  gl::Api gl;
  bool gles = false;
  bool ready = false;  // GL resources exist in the current context
  bool lost = false;
  std::string version;

  Program scene, shadow, particles, text3d, lines, ui, blur;
  GLuint meshVbo = 0, instanceVbo = 0, sceneVao = 0;
  std::array<GLint, Shape::KindCount> meshFirst{}, meshCount{};
  GLuint quadVbo = 0, particleVbo = 0, particleVao = 0;
  GLuint textVbo = 0, textVao = 0;
  GLuint lineVbo = 0, lineVao = 0;
  GLuint uiVbo = 0, uiVao = 0;
  GLuint emptyVao = 0;
  GLuint fontTex = 0, whiteTex = 0;
  GLuint shadowFbo = 0, shadowTex = 0;
  RenderTarget tiltScene, tiltTemp;
  RenderTarget scaledView;  // the 3D view below full resolution (the player's render scale)
  std::map<std::string, RenderTarget> targets;
  size_t instanceCap = 0, particleCap = 0, textCap = 0, lineCap = 0, uiCap = 0;
  GLint screenFbo = 0;

  gl::FontAtlas font;
  bool fontTried = false;

  // Scene look, read again when a new scene arrives.
  const Scene* lookScene = nullptr;
  uint64_t lookLoads = ~0ull;
  Look look;

  // This frame's gathered scene.
  // Gathered primitives: [see-through][kind][casts shadows? 0 : 1], with bounding spheres.
  std::vector<Instance> buckets[2][Shape::KindCount][2];
  std::vector<vec4> spheres[2][Shape::KindCount][2];
  std::vector<Instance> instances;  // what one pass draws, culled to its view
  struct Range {
    GLint first = 0, count = 0;
  };
  Range opaque[Shape::KindCount], casters[Shape::KindCount], transparent[Shape::KindCount];
  std::vector<CameraItem> cameras;
  std::vector<std::pair<Text3D*, vec3>> texts;
  std::vector<ParticleEmitter*> emitters;
  std::vector<std::pair<Collider*, mat4>> triggers;
  Light* light = nullptr;
  mat4 lightWorld{1};
  const ViewEffects* fx = nullptr;  // the hit feedback to draw
  std::vector<const GameObject*> heroes;  // what the camera views watch
  bool anyCaster = false;

  std::vector<ParticleInstance> particleData;
  std::vector<TextVertex> textData;
  std::vector<gl::GlyphQuad> glyphs;
  std::vector<LineVertex> lineData;
  std::vector<UiVertex> uiData;
  struct UiBatch {
    GLint first, count;
    GLuint texture;
  };
  std::vector<UiBatch> uiBatches;

  // The sun for this frame.
  vec3 sunDir{0, -1, 0};
  vec3 sunColor{1, 1, 1};
  bool shadowsOn = false;
  float shadowStrength = 0.75f;
  mat4 shadowMatrix{1};
  int drawCalls = 0;

  // --- GL helpers -------------------------------------------------------------------------
  GLint loc(Program& p, const char* name) {
    auto it = p.locations.find(name);
    if (it != p.locations.end()) return it->second;
    const GLint l = gl.GetUniformLocation(p.id, name);
    p.locations.emplace(name, l);
    return l;
  }
  void setMat(Program& p, const char* n, const mat4& m) { gl.UniformMatrix4fv(loc(p, n), 1, GL_FALSE, &m[0][0]); }
  void set3(Program& p, const char* n, vec3 v) { gl.Uniform3f(loc(p, n), v.x, v.y, v.z); }
  void set4(Program& p, const char* n, vec4 v) { gl.Uniform4f(loc(p, n), v.x, v.y, v.z, v.w); }

  bool compile(Program& p, const gl::ShaderSource& src, std::string& error) {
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
    p.locations.clear();
    gl.AttachShader(p.id, vs);
    gl.AttachShader(p.id, fs);
    gl.LinkProgram(p.id);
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

  // Binds float attributes of `vbo` to a VAO: {location, components, offset}, with a divisor.
  struct Attr {
    GLuint location;
    GLint size;
    size_t offset;
    GLenum type = GL_FLOAT;
    bool normalized = false;
  };
  void attrs(GLuint vbo, GLsizei stride, std::initializer_list<Attr> list, GLuint divisor, size_t base = 0) {
    gl.BindBuffer(GL_ARRAY_BUFFER, vbo);
    for (const Attr& a : list) {
      gl.EnableVertexAttribArray(a.location);
      gl.VertexAttribPointer(a.location, a.size, a.type, a.normalized ? GL_TRUE : GL_FALSE, stride,
                             reinterpret_cast<const void*>(base + a.offset));
      gl.VertexAttribDivisor(a.location, divisor);
    }
  }
  // Uploads `bytes` to a stream buffer, growing it when needed.
  void upload(GLuint vbo, size_t& cap, const void* data, size_t bytes) {
    gl.BindBuffer(GL_ARRAY_BUFFER, vbo);
    if (bytes > cap) {
      cap = std::max(bytes, cap * 2);
      gl.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(cap), nullptr, GL_STREAM_DRAW);
    }
    if (bytes) gl.BufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), data);
  }

  GLuint makeTexture(GLint internal, int w, int h, GLenum format, GLenum type, const void* data, GLint filter) {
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

  void makeTarget(RenderTarget& t, int w, int h, bool depth) {
    if (t.fbo && t.w == w && t.h == h) return;
    freeTarget(t);
    t.w = w;
    t.h = h;
    gl.GenFramebuffers(1, &t.fbo);
    gl.BindFramebuffer(GL_FRAMEBUFFER, t.fbo);
    t.color = makeTexture(GL_RGBA8, w, h, GL_RGBA, GL_UNSIGNED_BYTE, nullptr, GL_LINEAR);
    gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.color, 0);
    if (depth) {
      gl.GenRenderbuffers(1, &t.depth);
      gl.BindRenderbuffer(GL_RENDERBUFFER, t.depth);
      gl.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, w, h);
      gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, t.depth);
    }
  }
  void freeTarget(RenderTarget& t) {
    if (t.fbo) gl.DeleteFramebuffers(1, &t.fbo);
    if (t.color) gl.DeleteTextures(1, &t.color);
    if (t.depth) gl.DeleteRenderbuffers(1, &t.depth);
    t = {};
  }

  bool create(std::string& error) {
    for (auto [p, src] : {std::pair{&scene, &gl::kSceneShader}, {&shadow, &gl::kShadowShader},
                          {&particles, &gl::kParticleShader}, {&text3d, &gl::kText3DShader},
                          {&lines, &gl::kLineShader}, {&ui, &gl::kUiShader}, {&blur, &gl::kBlurShader}})
      if (!compile(*p, *src, error)) return false;

    // Every primitive's mesh in one buffer.
    std::vector<gl::MeshVertex> mesh;
    for (int k = 0; k < Shape::KindCount; ++k) {
      auto m = gl::buildPrimitive(static_cast<Shape::Kind>(k));
      meshFirst[static_cast<size_t>(k)] = static_cast<GLint>(mesh.size());
      meshCount[static_cast<size_t>(k)] = static_cast<GLint>(m.size());
      mesh.insert(mesh.end(), m.begin(), m.end());
    }
    gl.GenBuffers(1, &meshVbo);
    gl.BindBuffer(GL_ARRAY_BUFFER, meshVbo);
    gl.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh.size() * sizeof(gl::MeshVertex)), mesh.data(),
                  GL_STATIC_DRAW);
    for (GLuint* b : {&instanceVbo, &quadVbo, &particleVbo, &textVbo, &lineVbo, &uiVbo}) gl.GenBuffers(1, b);
    for (GLuint* a : {&sceneVao, &particleVao, &textVao, &lineVao, &uiVao, &emptyVao}) gl.GenVertexArrays(1, a);
    instanceCap = particleCap = textCap = lineCap = uiCap = 0;

    gl.BindVertexArray(sceneVao);
    attrs(meshVbo, sizeof(gl::MeshVertex),
          {{0, 3, offsetof(gl::MeshVertex, position)}, {1, 3, offsetof(gl::MeshVertex, normal)}}, 0);
    upload(instanceVbo, instanceCap, nullptr, 0);

    const float quad[12] = {-0.5f, -0.5f, 0.5f, -0.5f, 0.5f, 0.5f, -0.5f, -0.5f, 0.5f, 0.5f, -0.5f, 0.5f};
    gl.BindBuffer(GL_ARRAY_BUFFER, quadVbo);
    gl.BufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
    gl.BindVertexArray(particleVao);
    attrs(quadVbo, 2 * sizeof(float), {{0, 2, 0}}, 0);
    attrs(particleVbo, sizeof(ParticleInstance),
          {{1, 4, offsetof(ParticleInstance, centerSize)}, {2, 4, offsetof(ParticleInstance, color)}}, 1);

    gl.BindVertexArray(textVao);
    attrs(textVbo, sizeof(TextVertex),
          {{0, 3, offsetof(TextVertex, pos)},
           {1, 2, offsetof(TextVertex, uv)},
           {2, 4, offsetof(TextVertex, color), GL_UNSIGNED_BYTE, true},
           {3, 4, offsetof(TextVertex, outline), GL_UNSIGNED_BYTE, true}},
          0);
    gl.BindVertexArray(lineVao);
    attrs(lineVbo, sizeof(LineVertex), {{0, 3, offsetof(LineVertex, pos)}, {1, 4, offsetof(LineVertex, color)}}, 0);
    gl.BindVertexArray(uiVao);
    attrs(uiVbo, sizeof(UiVertex),
          {{0, 2, offsetof(UiVertex, pos)},
           {1, 2, offsetof(UiVertex, local)},
           {2, 2, offsetof(UiVertex, half)},
           {3, 4, offsetof(UiVertex, params)},
           {4, 2, offsetof(UiVertex, uv)},
           {5, 4, offsetof(UiVertex, color), GL_UNSIGNED_BYTE, true}},
          0);
    gl.BindVertexArray(0);

    const uint8_t white[4] = {255, 255, 255, 255};
    whiteTex = makeTexture(GL_RGBA8, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, white, GL_NEAREST);
    if (font.ready()) uploadFont();

    gl.GenFramebuffers(1, &shadowFbo);
    gl.BindFramebuffer(GL_FRAMEBUFFER, shadowFbo);
    shadowTex = makeTexture(GL_DEPTH_COMPONENT24, kShadowSize, kShadowSize, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT,
                            nullptr, GL_LINEAR);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowTex, 0);
    const GLenum none = GL_NONE;
    gl.DrawBuffers(1, &none);
    gl.ReadBuffer(GL_NONE);
    if (gl.CheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
      error = "the shadow map cannot be drawn into";
      return false;
    }
    gl.BindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(screenFbo));
    ready = true;
    return true;
  }

  void uploadFont() {
    if (fontTex) gl.DeleteTextures(1, &fontTex);
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    fontTex = makeTexture(GL_R8, font.width, font.height, GL_RED, GL_UNSIGNED_BYTE, font.pixels.data(), GL_LINEAR);
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
  }

  // Deletes every GL object (names from a lost context are ignored by GL).
  void destroy() {
    for (Program* p : {&scene, &shadow, &particles, &text3d, &lines, &ui, &blur}) {
      if (p->id) gl.DeleteProgram(p->id);
      *p = {};
    }
    for (GLuint* b : {&meshVbo, &instanceVbo, &quadVbo, &particleVbo, &textVbo, &lineVbo, &uiVbo})
      if (*b) gl.DeleteBuffers(1, b), *b = 0;
    for (GLuint* a : {&sceneVao, &particleVao, &textVao, &lineVao, &uiVao, &emptyVao})
      if (*a) gl.DeleteVertexArrays(1, a), *a = 0;
    for (GLuint* t : {&fontTex, &whiteTex, &shadowTex})
      if (*t) gl.DeleteTextures(1, t), *t = 0;
    if (shadowFbo) gl.DeleteFramebuffers(1, &shadowFbo), shadowFbo = 0;
    freeTarget(tiltScene);
    freeTarget(tiltTemp);
    freeTarget(scaledView);
    for (auto& [name, t] : targets) freeTarget(t);
    targets.clear();
    ready = false;
  }

  // --- hit feedback (drawn only) ---------------------------------------------------------
  // A struck model's parts are drawn knocked back; `struck` passes to its children.
  void knockBack(GameObject* o, mat4& world, const ViewEffects::Struck*& struck) const {
    if (!fx || fx->struck().empty()) return;
    for (const ViewEffects::Struck& s : fx->struck())
      if (s.id == o->id()) {
        world = glm::translate(mat4(1), s.offset) * world;
        struck = &s;
      }
  }

  // Its colours flash toward the hit's, unlit while the flash is full.
  static void flash(Instance& in, const ViewEffects::Struck& s) {
    if (s.flash <= 0) return;
    for (int i = 0; i < 3; ++i) in.color[i] = in.color[i] + (s.color[i] - in.color[i]) * s.flash * 0.85f;
    if (s.flash > 0.5f) in.params[0] = 1;
  }

  // The sparks of the hits: glowing, added over whatever is in front of them, so a burst behind
  // a fighter's arm still shows.
  void drawSparks(const View& v) {
    if (!fx || fx->sparks().empty()) return;
    particleData.clear();
    for (const ViewEffects::Spark& p : fx->sparks()) {
      const vec4 c = fx->sparkColor(p);
      particleData.push_back({{p.position.x, p.position.y, p.position.z, fx->sparkSize(p)}, {c.r, c.g, c.b, c.a}});
    }
    upload(particleVbo, particleCap, particleData.data(), particleData.size() * sizeof(ParticleInstance));
    gl.UseProgram(particles.id);
    setMat(particles, "uViewProj", v.viewProj);
    set3(particles, "uCamRight", v.right);
    set3(particles, "uCamUp", v.up);
    setFog(particles, v);
    gl.Disable(GL_DEPTH_TEST);
    gl.BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    gl.BindVertexArray(particleVao);
    gl.DrawArraysInstanced(GL_TRIANGLES, 0, 6, static_cast<GLsizei>(particleData.size()));
    ++drawCalls;
    gl.BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    gl.Enable(GL_DEPTH_TEST);
  }

  // A screen camera shaken (strong hits and kills): moved across its own view, nothing else.
  CameraItem shaken(const CameraItem& c) const {
    if (!fx || !c.camera->targetTexture.empty()) return c;
    const vec2 s = fx->shake();
    if (s.x == 0 && s.y == 0) return c;
    CameraItem out = c;
    out.world[3] += vec4(glm::normalize(vec3(c.world[0])) * s.x + glm::normalize(vec3(c.world[1])) * s.y, 0);
    return out;
  }

  // The red flash at the screen's edges when the hero is struck, under the screen elements:
  // rings from the edge inward, fading as they go in.
  void drawEdgeFlash(int w, int h) {
    if (!fx || fx->edgeFlash() <= 0) return;
    uiData.clear();
    uiBatches.clear();
    uiTexture(whiteTex);
    const float a = fx->edgeFlash(), side = static_cast<float>(std::min(w, h));
    constexpr int kRings = 12;
    const float step = side * 0.01f;
    for (int i = 0; i < kRings; ++i) {
      const Rect r{vec2(step * i), vec2(static_cast<float>(w), static_cast<float>(h)) - vec2(step * i)};
      const float k = 1 - static_cast<float>(i) / kRings;
      uiQuad(r, vec4(0.85f, 0.08f, 0.06f, 0.3f * a * k * k), side * 0.06f, 1, 1e9f, step + 0.5f);
    }
    uiBatches.back().count = static_cast<GLint>(uiData.size());
    drawUi(w, h);
  }

  // --- what stands between the view and the hero -----------------------------------------
  // Whether the segment a-b, in the unit space of a primitive drawn with `m`, crosses its box.
  static bool crosses(const float* m, int kind, vec3 a, vec3 b) {
    const mat4 inv = glm::inverse(glm::make_mat4(m));
    const vec3 la = vec3(inv * vec4(a, 1)), lb = vec3(inv * vec4(b, 1));
    const vec3 half = kind == Shape::Capsule ? vec3(0.5f, 1, 0.5f) : vec3(0.5f);
    float t0 = 0, t1 = 1;
    for (int i = 0; i < 3; ++i) {
      const float d = lb[i] - la[i];
      if (std::fabs(d) < 1e-6f) {
        if (std::fabs(la[i]) > half[i]) return false;
        continue;
      }
      float u = (-half[i] - la[i]) / d, v = (half[i] - la[i]) / d;
      if (u > v) std::swap(u, v);
      t0 = std::max(t0, u);
      t1 = std::min(t1, v);
      if (t0 > t1) return false;
    }
    return true;
  }

  // Solid shapes between the shown view and the hero it watches (a lamp post, a tree: things
  // with no collider to keep the view in front of) are drawn see-through in this frame.
  void fadeBlockers(const Camera& shown) {
    const ViewPose pose = viewPose(shown);
    if (!pose.view) return;
    const vec3 eye = pose.position, point = pose.view->watched();
    const float len = glm::distance(eye, point);
    if (len < 1.5f) return;
    const vec3 end = eye + (point - eye) * ((len - 0.8f) / len);  // short of the hero's middle
    for (int k = 0; k < Shape::KindCount; ++k) {
      if (k == Shape::Plane) continue;
      for (int c = 0; c < 2; ++c) {
        auto& in = buckets[0][k][c];
        auto& sp = spheres[0][k][c];
        for (size_t i = 0; i < in.size();) {
          const vec3 centre(sp[i]);
          // Far from the line: not in the way (the sphere holds the whole primitive).
          const vec3 d = end - eye;
          const float t = std::clamp(glm::dot(centre - eye, d) / glm::dot(d, d), 0.0f, 1.0f);
          if (in[i].params[3] > 0 || glm::distance(eye + d * t, centre) > sp[i].w || !crosses(in[i].m, k, eye, end)) {
            ++i;
            continue;
          }
          Instance faded = in[i];
          faded.color[3] = 0.3f;
          buckets[1][k][c].push_back(faded);
          spheres[1][k][c].push_back(sp[i]);
          in[i] = in.back();
          in.pop_back();
          sp[i] = sp.back();
          sp.pop_back();
        }
      }
    }
  }

  // --- gathering --------------------------------------------------------------------------
  void gather(Engine& engine, bool withTriggers) {
    for (int a = 0; a < 2; ++a)
      for (int k = 0; k < Shape::KindCount; ++k)
        for (int c = 0; c < 2; ++c) {
          buckets[a][k][c].clear();
          spheres[a][k][c].clear();
        }
    cameras.clear();
    texts.clear();
    emitters.clear();
    triggers.clear();
    light = nullptr;
    Scene& sc = engine.scene();
    struct Item {
      GameObject* o;
      mat4 parent;
      const ViewEffects::Struck* struck;  // a struck model this object is part of
      bool hero;                          // part of a hero a camera view watches
    };
    fx = viewEffects(engine);
    heroes.clear();
    if (fx)
      for (const CameraView* v : fx->views())
        if (GameObject* h = v->hero()) heroes.push_back(h);
    std::vector<Item> stack;
    stack.reserve(64);
    for (auto it = sc.roots().rbegin(); it != sc.roots().rend(); ++it) stack.push_back({*it, mat4(1), nullptr, false});
    while (!stack.empty()) {
      Item item = stack.back();
      stack.pop_back();
      GameObject* o = item.o;
      if (o->destroyed() || !o->activeInHierarchy()) continue;
      mat4 world = item.parent * o->transform.localMatrix();
      const ViewEffects::Struck* struck = item.struck;
      knockBack(o, world, struck);
      const bool hero = item.hero || std::find(heroes.begin(), heroes.end(), o) != heroes.end();
      for (const auto& cp : o->components()) {
        Component* c = cp.get();
        if (!c->enabled()) continue;
        if (auto* s = dynamic_cast<Shape*>(c)) {
          const bool see = s->color.a < 0.999f;
          const int kind = s->kind < Shape::KindCount ? s->kind : 0;
          auto& b = buckets[see ? 1 : 0][kind][s->castShadows ? 0 : 1];
          // A sphere around the primitive's box (the capsule is two high, the plane flat).
          const vec3 half = kind == Shape::Capsule ? vec3(0.5f, 1, 0.5f) : kind == Shape::Plane ? vec3(0.5f, 0, 0.5f) : vec3(0.5f);
          const float radius = glm::length(vec3(world[0])) * half.x + glm::length(vec3(world[1])) * half.y +
                               glm::length(vec3(world[2])) * half.z;
          spheres[see ? 1 : 0][kind][s->castShadows ? 0 : 1].push_back(vec4(vec3(world[3]), radius));
          Instance in;
          std::memcpy(in.m, &world[0][0], sizeof in.m);
          in.color[0] = s->color.r;
          in.color[1] = s->color.g;
          in.color[2] = s->color.b;
          in.color[3] = s->color.a;
          in.params[0] = s->unlit ? 1.0f : 0.0f;
          in.params[1] = in.params[2] = 0;
          in.params[3] = hero ? 1.0f : 0.0f;
          if (struck) flash(in, *struck);
          b.push_back(in);
        } else if (auto* cam = dynamic_cast<Camera*>(c)) {
          // Drawn from its view (a rig's CameraView child) where it has one.
          cameras.push_back({cam, o->children().empty() ? world : viewPose(*cam).world});
        } else if (auto* t = dynamic_cast<Text3D*>(c)) {
          if (!t->text.empty()) texts.push_back({t, vec3(world[3])});
        } else if (auto* e = dynamic_cast<ParticleEmitter*>(c)) {
          if (!e->particles().empty()) emitters.push_back(e);
        } else if (auto* l = dynamic_cast<Light*>(c)) {
          if (!light) {
            light = l;
            lightWorld = world;
          }
        } else if (withTriggers) {
          if (auto* col = dynamic_cast<Collider*>(c); col && col->isTrigger) triggers.push_back({col, world});
        }
      }
      const auto& kids = o->children();
      for (auto k = kids.rbegin(); k != kids.rend(); ++k) stack.push_back({*k, world, struck, hero});
    }
    anyCaster = false;
    for (int k = 0; k < Shape::KindCount; ++k) anyCaster = anyCaster || !buckets[0][k][0].empty();
    std::stable_sort(cameras.begin(), cameras.end(),
                     [](const CameraItem& a, const CameraItem& b) { return a.camera->depth < b.camera->depth; });
  }

  // Fills the instance buffer with what `viewProj` can see: per kind, shadow casters first, so
  // each kind is one range per pass. The shadow pass takes solid casters only.
  void cull(const mat4& viewProj, bool shadowCasters) {
    // The six planes of the view volume (Gribb and Hartmann), each as (normal, distance).
    vec4 planes[6];
    const mat4 t = glm::transpose(viewProj);
    for (int i = 0; i < 3; ++i) {
      planes[2 * i] = t[3] + t[i];
      planes[2 * i + 1] = t[3] - t[i];
    }
    for (vec4& p : planes) p /= glm::length(vec3(p));
    instances.clear();
    for (int see = 0; see < 2; ++see)
      for (int k = 0; k < Shape::KindCount; ++k) {
        Range& r = see ? transparent[k] : opaque[k];
        r.first = static_cast<GLint>(instances.size());
        for (int c = 0; c < 2; ++c) {
          if (shadowCasters && (see || c)) continue;
          const auto& in = buckets[see][k][c];
          const auto& sp = spheres[see][k][c];
          for (size_t i = 0; i < in.size(); ++i) {
            bool inside = true;
            for (const vec4& p : planes)
              if (glm::dot(vec3(p), vec3(sp[i])) + p.w < -sp[i].w) {
                inside = false;
                break;
              }
            if (inside) instances.push_back(in[i]);
          }
          if (!see && c == 0) casters[k] = {r.first, static_cast<GLint>(instances.size()) - r.first};
        }
        r.count = static_cast<GLint>(instances.size()) - r.first;
      }
    // A fresh buffer each pass, so the driver never waits for the last pass's draws.
    gl.BindBuffer(GL_ARRAY_BUFFER, instanceVbo);
    const size_t bytes = instances.size() * sizeof(Instance);
    instanceCap = std::max(bytes, instanceCap);
    gl.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instanceCap), nullptr, GL_STREAM_DRAW);
    if (bytes) gl.BufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), instances.data());
  }

  // `widen`: a screen narrower than 16:9 (a 4:3 tablet) keeps the horizontal view of 16:9 by
  // seeing more above and below, so no screen sees less of the road beside the hero.
  static View viewOf(const CameraItem& c, float aspect, bool widen = false) {
    View v;
    const mat4& w = c.world;
    v.position = vec3(w[3]);
    v.right = glm::normalize(vec3(w[0]));
    v.up = glm::normalize(vec3(w[1]));
    v.forward = glm::normalize(vec3(w[2]));
    // Our world has +Z forward; GL's eye space looks down -Z.
    mat4 view(1);
    for (int i = 0; i < 3; ++i) {
      view[i][0] = v.right[i];
      view[i][1] = v.up[i];
      view[i][2] = -v.forward[i];
    }
    view[3][0] = -glm::dot(v.right, v.position);
    view[3][1] = -glm::dot(v.up, v.position);
    view[3][2] = glm::dot(v.forward, v.position);
    const Camera& cam = *c.camera;
    const float n = std::max(cam.nearPlane, 0.001f), f = std::max(cam.farPlane, n + 0.01f);
    mat4 proj;
    if (cam.orthographic) {
      const float hgt = std::max(cam.orthographicSize, 0.001f);
      proj = glm::ortho(-hgt * aspect, hgt * aspect, -hgt, hgt, n, f);
    } else {
      float fov = glm::radians(std::clamp(cam.fieldOfView, 1.0f, 179.0f));
      constexpr float kWide = 16.0f / 9.0f;
      if (widen && aspect < kWide) fov = std::min(2 * std::atan(std::tan(fov / 2) * kWide / aspect), glm::radians(150.0f));
      proj = glm::perspective(fov, aspect, n, f);
    }
    v.viewProj = proj * view;
    v.fog = cam.fog && !cam.orthographic;
    return v;
  }

  // --- passes -----------------------------------------------------------------------------
  void bindInstances(size_t first) {
    attrs(instanceVbo, sizeof(Instance),
          {{2, 4, offsetof(Instance, m)},
           {3, 4, offsetof(Instance, m) + 16},
           {4, 4, offsetof(Instance, m) + 32},
           {5, 4, offsetof(Instance, m) + 48},
           {6, 4, offsetof(Instance, color)},
           {7, 4, offsetof(Instance, params)}},
          1, first * sizeof(Instance));
  }

  void drawRange(int kind, const Range& r) {
    if (r.count <= 0) return;
    bindInstances(static_cast<size_t>(r.first));
    gl.DrawArraysInstanced(GL_TRIANGLES, meshFirst[static_cast<size_t>(kind)], meshCount[static_cast<size_t>(kind)],
                           r.count);
    ++drawCalls;
  }

  void shadowPass(const View& main, float distance) {
    shadowsOn = false;
    if (!anyCaster) return;
    // A light-space box around the part of the view nearest the camera, snapped to whole
    // texels so shadows do not shimmer as the camera moves.
    const float radius = distance * 0.6f;
    const vec3 centre = main.position + main.forward * (distance * 0.4f);
    const vec3 up = std::fabs(sunDir.y) > 0.99f ? vec3(0, 0, 1) : vec3(0, 1, 0);
    mat4 lightView = glm::lookAt(vec3(0), sunDir, up);
    vec4 c = lightView * vec4(centre, 1);
    const float texel = 2 * radius / kShadowSize;
    c.x = std::floor(c.x / texel) * texel;
    c.y = std::floor(c.y / texel) * texel;
    const float depthRange = radius * 6;
    const mat4 proj = glm::ortho(c.x - radius, c.x + radius, c.y - radius, c.y + radius, -c.z - depthRange * 0.5f,
                                 -c.z + depthRange * 0.5f);
    const mat4 lightViewProj = proj * lightView;
    const mat4 bias = glm::translate(mat4(1), vec3(0.5f)) * glm::scale(mat4(1), vec3(0.5f));
    shadowMatrix = bias * lightViewProj;

    gl.BindFramebuffer(GL_FRAMEBUFFER, shadowFbo);
    gl.Viewport(0, 0, kShadowSize, kShadowSize);
    gl.Disable(GL_SCISSOR_TEST);
    gl.DepthMask(GL_TRUE);
    gl.Clear(GL_DEPTH_BUFFER_BIT);
    gl.Enable(GL_DEPTH_TEST);
    gl.Enable(GL_POLYGON_OFFSET_FILL);
    gl.PolygonOffset(1.5f, 2.0f);
    gl.Disable(GL_BLEND);
    cull(lightViewProj, true);
    gl.UseProgram(shadow.id);
    setMat(shadow, "uViewProj", lightViewProj);
    gl.BindVertexArray(sceneVao);
    for (int k = 0; k < Shape::KindCount; ++k) drawRange(k, casters[k]);
    gl.Disable(GL_POLYGON_OFFSET_FILL);
    shadowsOn = true;
  }

  void setFog(Program& p, const View& v) {
    set4(p, "uFog", {look.fogStart, look.fogEnd, look.fog && v.fog ? 1.0f : 0.0f, clamp01(look.fogAmount)});
    set3(p, "uFogColor", look.fogColor);
    set3(p, "uCamPos", v.position);
  }

  // Draws the scene as seen by one camera into the bound framebuffer and viewport.
  void drawScene(const View& v) {
    cull(v.viewProj, false);
    gl.Enable(GL_DEPTH_TEST);
    gl.DepthFunc(GL_LEQUAL);
    gl.DepthMask(GL_TRUE);
    gl.Disable(GL_BLEND);
    gl.UseProgram(scene.id);
    setMat(scene, "uViewProj", v.viewProj);
    setMat(scene, "uShadowMatrix", shadowMatrix);
    set3(scene, "uLightDir", sunDir);
    set3(scene, "uLightColor", sunColor);
    set3(scene, "uAmbient", toLinear(look.ambient));
    gl.Uniform1f(loc(scene, "uShadowOn"), shadowsOn ? 1.0f : 0.0f);
    gl.Uniform1f(loc(scene, "uShadowStrength"), clamp01(shadowStrength));
    gl.Uniform2f(loc(scene, "uShadowTexel"), 1.0f / kShadowSize, 1.0f / kShadowSize);
    setFog(scene, v);
    gl.ActiveTexture(GL_TEXTURE0);
    gl.BindTexture(GL_TEXTURE_2D, shadowTex);
    gl.Uniform1i(loc(scene, "uShadowMap"), 0);
    gl.BindVertexArray(sceneVao);
    for (int k = 0; k < Shape::KindCount; ++k) drawRange(k, opaque[k]);

    // See-through things: blended over the solid world, not hiding each other.
    gl.Enable(GL_BLEND);
    gl.BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    gl.DepthMask(GL_FALSE);
    for (int k = 0; k < Shape::KindCount; ++k) drawRange(k, transparent[k]);

    drawTexts(v);
    drawParticles(v);
    drawSparks(v);
    gl.DepthMask(GL_TRUE);
  }

  void drawParticles(const View& v) {
    particleData.clear();
    for (ParticleEmitter* e : emitters) {
      for (const auto& p : e->particles()) {
        const float size = e->sizeOf(p);
        const vec4 col = e->colorOf(p);
        if (size <= 0 || col.a <= 0.003f) continue;
        particleData.push_back({{p.position.x, p.position.y, p.position.z, size}, {col.r, col.g, col.b, col.a}});
      }
    }
    if (particleData.empty()) return;
    // Far ones first, so near puffs cover far ones.
    std::sort(particleData.begin(), particleData.end(), [&](const ParticleInstance& a, const ParticleInstance& b) {
      return glm::dot(vec3(a.centerSize[0], a.centerSize[1], a.centerSize[2]) - v.position, v.forward) >
             glm::dot(vec3(b.centerSize[0], b.centerSize[1], b.centerSize[2]) - v.position, v.forward);
    });
    upload(particleVbo, particleCap, particleData.data(), particleData.size() * sizeof(ParticleInstance));
    gl.UseProgram(particles.id);
    setMat(particles, "uViewProj", v.viewProj);
    set3(particles, "uCamRight", v.right);
    set3(particles, "uCamUp", v.up);
    setFog(particles, v);
    gl.BindVertexArray(particleVao);
    gl.DrawArraysInstanced(GL_TRIANGLES, 0, 6, static_cast<GLsizei>(particleData.size()));
    ++drawCalls;
  }

  void drawTexts(const View& v) {
    if (texts.empty() || !font.ready()) return;
    textData.clear();
    for (auto& [t, centre] : texts) {
      glyphs.clear();
      const float lineUnits = font.lineHeight(1.0f);
      if (lineUnits <= 0 || t->size <= 0) continue;
      font.layout(t->text, t->size / lineUnits, 0, gl::Align::Center, glyphs);
      const uint8_t col[4] = {byte(t->color.r), byte(t->color.g), byte(t->color.b), byte(t->color.a)};
      const uint8_t out[4] = {byte(t->outlineColor.r), byte(t->outlineColor.g), byte(t->outlineColor.b),
                              t->outline ? byte(t->outlineColor.a) : uint8_t(0)};
      const vec3 at = centre;  // the web's compiler cannot capture a structured binding
      for (const auto& q : glyphs) {
        auto vert = [&](float x, float y, float u, float w) {
          const vec3 p = at + v.right * x + v.up * y;
          TextVertex tv{{p.x, p.y, p.z}, {u, w}, {col[0], col[1], col[2], col[3]}, {out[0], out[1], out[2], out[3]}};
          textData.push_back(tv);
        };
        vert(q.min.x, q.min.y, q.uvMin.x, q.uvMin.y);
        vert(q.max.x, q.min.y, q.uvMax.x, q.uvMin.y);
        vert(q.max.x, q.max.y, q.uvMax.x, q.uvMax.y);
        vert(q.min.x, q.min.y, q.uvMin.x, q.uvMin.y);
        vert(q.max.x, q.max.y, q.uvMax.x, q.uvMax.y);
        vert(q.min.x, q.max.y, q.uvMin.x, q.uvMax.y);
      }
    }
    if (textData.empty()) return;
    upload(textVbo, textCap, textData.data(), textData.size() * sizeof(TextVertex));
    gl.UseProgram(text3d.id);
    setMat(text3d, "uViewProj", v.viewProj);
    // The outline reaches 2.5 bake pixels out from the glyph's edge.
    gl.Uniform1f(loc(text3d, "uOutlineWidth"), std::min(0.45f, font.sdfPerPixel * 2.5f));
    setFog(text3d, v);
    gl.ActiveTexture(GL_TEXTURE0);
    gl.BindTexture(GL_TEXTURE_2D, fontTex);
    gl.Uniform1i(loc(text3d, "uFont"), 0);
    gl.BindVertexArray(textVao);
    gl.DrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(textData.size()));
    ++drawCalls;
  }

  void drawGizmos(const View& v) {
    lineData.clear();
    auto line = [&](vec3 a, vec3 b, vec4 c) {
      lineData.push_back({{a.x, a.y, a.z}, {c.r, c.g, c.b, c.a}});
      lineData.push_back({{b.x, b.y, b.z}, {c.r, c.g, c.b, c.a}});
    };
    for (const auto& l : Gizmos::get().lines) line(l.a, l.b, l.color);
    const vec4 triggerColor{0.35f, 1.0f, 0.45f, 1};
    for (auto& [col, world] : triggers) {
      if (auto* box = dynamic_cast<BoxCollider*>(col)) {
        const mat4 m = glm::scale(glm::translate(world, box->center), box->size);
        vec3 p[8];
        for (int i = 0; i < 8; ++i)
          p[i] = vec3(m * vec4((i & 1) ? 0.5f : -0.5f, (i & 2) ? 0.5f : -0.5f, (i & 4) ? 0.5f : -0.5f, 1));
        for (int i = 0; i < 8; ++i)
          for (int bit = 1; bit < 8; bit <<= 1)
            if (!(i & bit)) line(p[i], p[i | bit], triggerColor);
      } else if (auto* sph = dynamic_cast<SphereCollider*>(col)) {
        const vec3 c = vec3(world * vec4(sph->center, 1));
        const float s = std::max({glm::length(vec3(world[0])), glm::length(vec3(world[1])), glm::length(vec3(world[2]))});
        const float r = sph->radius * s;
        constexpr int kSeg = 32;
        for (int axis = 0; axis < 3; ++axis)
          for (int i = 0; i < kSeg; ++i) {
            auto at = [&](int k) {
              const float a = 2 * kPi * static_cast<float>(k) / kSeg;
              const float x = std::sin(a) * r, y = std::cos(a) * r;
              return axis == 0 ? c + vec3(0, x, y) : axis == 1 ? c + vec3(x, 0, y) : c + vec3(x, y, 0);
            };
            line(at(i), at(i + 1), triggerColor);
          }
      }
    }
    if (lineData.empty()) return;
    upload(lineVbo, lineCap, lineData.data(), lineData.size() * sizeof(LineVertex));
    gl.Disable(GL_DEPTH_TEST);
    gl.Enable(GL_BLEND);
    gl.BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    gl.UseProgram(lines.id);
    setMat(lines, "uViewProj", v.viewProj);
    gl.BindVertexArray(lineVao);
    gl.DrawArrays(GL_LINES, 0, static_cast<GLsizei>(lineData.size()));
    ++drawCalls;
  }

  // --- screen elements --------------------------------------------------------------------
  void uiQuad(const Rect& r, vec4 color, float radius, float mode, float fillEdge, float ring, vec2 uvMin = {0, 0},
              vec2 uvMax = {1, 1}) {
    const vec2 c = r.center(), half = r.size() * 0.5f;
    const uint8_t col[4] = {byte(color.r), byte(color.g), byte(color.b), byte(color.a)};
    auto v = [&](float x, float y, float u, float w) {
      UiVertex uv{{x, y}, {x - c.x, y - c.y}, {half.x, half.y}, {radius, mode, fillEdge, ring}, {u, w},
                  {col[0], col[1], col[2], col[3]}};
      uiData.push_back(uv);
    };
    v(r.min.x, r.min.y, uvMin.x, uvMin.y);
    v(r.max.x, r.min.y, uvMax.x, uvMin.y);
    v(r.max.x, r.max.y, uvMax.x, uvMax.y);
    v(r.min.x, r.min.y, uvMin.x, uvMin.y);
    v(r.max.x, r.max.y, uvMax.x, uvMax.y);
    v(r.min.x, r.max.y, uvMin.x, uvMax.y);
  }

  // Starts a batch that draws with `tex` as the camera texture, unless the last one does.
  void uiTexture(GLuint tex) {
    const GLint at = static_cast<GLint>(uiData.size());
    if (!uiBatches.empty() && uiBatches.back().texture == tex) return;
    if (!uiBatches.empty() && uiBatches.back().first == at) uiBatches.back().texture = tex;
    else uiBatches.push_back({at, 0, tex});
  }

  static float canvasScale(GameObject* o) {
    float scale = 1;
    for (GameObject* p = o; p; p = p->parent())
      if (Canvas* c = p->get<Canvas>()) scale = c->scale;
    return scale;
  }

  // A control drawn as held: its own image, or one of its parts' (a joystick's ring and stick).
  static bool heldLook(const GameObject& o) {
    const PointerTarget* t = o.get<PointerTarget>();
    if (!t && o.parent()) t = o.parent()->get<PointerTarget>();
    return t && t->pressed();
  }

  void buildUi(Engine& engine) {
    uiData.clear();
    uiBatches.clear();
    uiTexture(whiteTex);
    constexpr float kNoEdge = 1e9f;
    for (UIRect* r : engine.ui().drawList()) {
      GameObject* o = r->gameObject;
      if (!o->activeInHierarchy() || o->destroyed() || !r->enabled()) continue;
      const Rect rect = r->rect;
      const vec2 size = rect.size();
      if (size.x <= 0 || size.y <= 0) continue;
      const float scale = canvasScale(o);
      const float shortSide = std::min(size.x, size.y);
      // Square round things are circles, small ones pills; large ones are cards with rounded
      // corners.
      const bool square = std::max(size.x, size.y) <= shortSide * 1.05f;
      auto roundRadius = [&] { return square || shortSide <= 160 * scale ? shortSide * 0.5f : 24 * scale; };
      for (const auto& cp : o->components()) {
        if (!cp->enabled()) continue;
        if (auto* img = dynamic_cast<Image*>(cp.get())) {
          vec4 color = img->color;
          if (heldLook(*o)) {
            // Held: brighter and nearly opaque.
            color = vec4(glm::mix(vec3(color), vec3(1), 0.3f), std::max(color.a, 0.92f));
          } else if (auto* b2 = o->get<Button>(); b2 && !b2->interactable) {
            // Not interactable: dimmed, as a locked tile.
            color = vec4(glm::mix(vec3(color), vec3(0.45f), 0.35f), color.a * 0.75f);
          }
          const float edge = img->filled ? rect.min.x + size.x * img->fill() : kNoEdge;
          if (img->filled && img->fill() <= 0) continue;
          if (img->shape == "round") uiQuad(rect, color, roundRadius(), 0, edge, 0);
          else if (img->shape == "ring")
            uiQuad(rect, color, roundRadius(), 1, edge, std::max(2.0f, shortSide * 0.08f));
          else uiQuad(rect, color, 0, 0, edge, 0);
        } else if (auto* tv = dynamic_cast<TextureView*>(cp.get())) {
          auto it = targets.find(tv->texture);
          if (it == targets.end()) continue;
          uiTexture(it->second.color);
          Rect sq = rect;
          if (tv->round) {
            // A circle from the middle of the element.
            const vec2 c = rect.center();
            sq = {c - vec2(shortSide * 0.5f), c + vec2(shortSide * 0.5f)};
          }
          uiQuad(sq, tv->tint, tv->round ? shortSide * 0.5f : 0, 3, kNoEdge, 0);
          uiTexture(whiteTex);
        } else if (auto* tx = dynamic_cast<Text*>(cp.get())) {
          if (tx->text.empty() || !font.ready()) continue;
          glyphs.clear();
          const gl::Align align = tx->align == "left" ? gl::Align::Left
                                  : tx->align == "right" ? gl::Align::Right
                                                         : gl::Align::Center;
          const vec2 block = font.layout(tx->text, tx->fontSize * scale, size.x, align, glyphs);
          // Aligned inside the element, centred vertically.
          vec2 origin = rect.center();
          if (align == gl::Align::Left) origin.x = rect.min.x + block.x * 0.5f;
          if (align == gl::Align::Right) origin.x = rect.max.x - block.x * 0.5f;
          for (const auto& q : glyphs)
            uiQuad({origin + q.min, origin + q.max}, tx->color, 0, 2, kNoEdge, 0, q.uvMin, q.uvMax);
        }
      }
    }
    if (!uiBatches.empty()) uiBatches.back().count = static_cast<GLint>(uiData.size()) - uiBatches.back().first;
    for (size_t i = 0; i + 1 < uiBatches.size(); ++i) uiBatches[i].count = uiBatches[i + 1].first - uiBatches[i].first;
  }

  void drawUi(int w, int h) {
    if (uiData.empty()) return;
    upload(uiVbo, uiCap, uiData.data(), uiData.size() * sizeof(UiVertex));
    gl.Viewport(0, 0, w, h);
    gl.Disable(GL_SCISSOR_TEST);
    gl.Disable(GL_DEPTH_TEST);
    gl.Enable(GL_BLEND);
    gl.BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    gl.UseProgram(ui.id);
    gl.Uniform2f(loc(ui, "uScreen"), static_cast<float>(w), static_cast<float>(h));
    gl.ActiveTexture(GL_TEXTURE0);
    gl.BindTexture(GL_TEXTURE_2D, fontTex ? fontTex : whiteTex);
    gl.Uniform1i(loc(ui, "uFont"), 0);
    gl.Uniform1i(loc(ui, "uView"), 1);
    gl.BindVertexArray(uiVao);
    for (const UiBatch& b : uiBatches) {
      if (b.count <= 0) continue;
      gl.ActiveTexture(GL_TEXTURE1);
      gl.BindTexture(GL_TEXTURE_2D, b.texture);
      gl.DrawArrays(GL_TRIANGLES, b.first, b.count);
      ++drawCalls;
    }
    gl.ActiveTexture(GL_TEXTURE0);
  }

  void loadFont(Engine& engine) {
    fontTried = true;
    auto bytes = readContentFile(engine.config().contentRoot, kFontFile);
    std::string err;
    if (!bytes) err = "cannot be read";
    else if (font.build(*bytes, err)) uploadFont();
    if (!err.empty()) engine.warn(engine.config().contentRoot + "/" + kFontFile + ": " + err + "; texts are not drawn");
  }

  void frame(Engine& engine, int fullW, int fullH, bool withGizmos) {
    drawCalls = 0;
    // The 3D view at the player's render scale, stretched over the screen; the screen elements
    // stay at full resolution.
    const float renderScale = std::clamp(engine.settings.renderScale, 0.25f, 1.0f);
    const int w = std::max(1, static_cast<int>(std::lround(static_cast<float>(fullW) * renderScale)));
    const int h = std::max(1, static_cast<int>(std::lround(static_cast<float>(fullH) * renderScale)));
    const GLint screen = screenFbo;
    const bool scaled = w != fullW || h != fullH;
    if (!engine.hasScene()) return;
    Scene& sc = engine.scene();
    if (lookScene != &sc || lookLoads != engine.sceneLoads()) {
      look = readLook(sc.look, engine);
      lookScene = &sc;
      lookLoads = engine.sceneLoads();
    }
    if (!fontTried) loadFont(engine);
    engine.ui().layout();
    gather(engine, withGizmos);

    // The sun.
    float distance = 70;
    if (light) {
      sunDir = glm::normalize(vec3(lightWorld[2]));
      sunColor = toLinear(vec3(light->color)) * light->intensity;
      shadowStrength = light->shadowStrength;
      distance = light->shadowDistance;
    } else {
      sunDir = eulerToQuat(look.sunEuler) * kForward;
      sunColor = toLinear(look.sunColor) * look.sunIntensity;
      shadowStrength = 0.75f;
    }
    const bool wantShadows = (light ? light->shadows : look.sunShadows) && engine.settings.shadows;

    // The view the player sees fits the shadow map: the last screen camera.
    const CameraItem* main = nullptr;
    for (const auto& c : cameras)
      if (c.camera->targetTexture.empty()) main = &c;
    if (!main && !cameras.empty()) main = &cameras.back();
    shadowsOn = false;
    if (main && wantShadows && distance > 0)
      shadowPass(viewOf(*main, static_cast<float>(w) / static_cast<float>(std::max(h, 1)), true), distance);
    if (main) fadeBlockers(*main->camera);

    auto clearView = [&](const Camera& cam, int x, int y, int vw, int vh) {
      gl.Enable(GL_SCISSOR_TEST);
      gl.Scissor(x, y, vw, vh);
      gl.DepthMask(GL_TRUE);
      if (cam.clear) {
        const vec3 bg = cam.background.a > 0 ? vec3(cam.background) : look.sky;
        gl.ClearColor(bg.r, bg.g, bg.b, 1);
        gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      } else {
        gl.Clear(GL_DEPTH_BUFFER_BIT);
      }
      gl.Disable(GL_SCISSOR_TEST);
    };

    // Cameras that draw into named textures (the minimap) come first, so the screen shows this
    // frame's view.
    for (const auto& c : cameras) {
      if (c.camera->targetTexture.empty()) continue;
      RenderTarget& t = targets[c.camera->targetTexture];
      makeTarget(t, kTextureTargetSize, kTextureTargetSize, true);
      gl.BindFramebuffer(GL_FRAMEBUFFER, t.fbo);
      gl.Viewport(0, 0, t.w, t.h);
      clearView(*c.camera, 0, 0, t.w, t.h);
      drawScene(viewOf(c, 1.0f));
    }

    if (scaled) {
      makeTarget(scaledView, w, h, true);
      screenFbo = static_cast<GLint>(scaledView.fbo);
    }
    gl.BindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(screenFbo));
    gl.Viewport(0, 0, w, h);
    gl.Disable(GL_SCISSOR_TEST);
    gl.DepthMask(GL_TRUE);
    // With no camera, the sky (or the dark of the splash) fills the screen.
    const vec3 empty = cameras.empty() ? look.sky : vec3(0);
    gl.ClearColor(empty.r, empty.g, empty.b, 1);
    gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    const View* lastView = nullptr;
    View shown;
    for (const auto& c : cameras) {
      const Camera& cam = *c.camera;
      if (!cam.targetTexture.empty()) continue;
      const vec4 vp = cam.viewport;
      const int x = static_cast<int>(std::lround(clamp01(vp.x) * static_cast<float>(w)));
      const int y = static_cast<int>(std::lround(clamp01(vp.y) * static_cast<float>(h)));
      const int vw = std::min(w - x, static_cast<int>(std::lround(std::max(vp.z, 0.0f) * static_cast<float>(w))));
      const int vh = std::min(h - y, static_cast<int>(std::lround(std::max(vp.w, 0.0f) * static_cast<float>(h))));
      if (vw <= 0 || vh <= 0) continue;
      shown = viewOf(shaken(c), static_cast<float>(vw) / static_cast<float>(vh), true);
      lastView = &shown;
      if (cam.tiltShift) {
        makeTarget(tiltScene, vw, vh, true);
        makeTarget(tiltTemp, vw, vh, false);
        gl.BindFramebuffer(GL_FRAMEBUFFER, tiltScene.fbo);
        gl.Viewport(0, 0, vw, vh);
        if (!cam.clear) {
          // Start from what the screen shows there.
          gl.BindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(screenFbo));
          gl.BlitFramebuffer(x, y, x + vw, y + vh, 0, 0, vw, vh, GL_COLOR_BUFFER_BIT, GL_NEAREST);
          gl.BindFramebuffer(GL_FRAMEBUFFER, tiltScene.fbo);
        }
        clearView(cam, 0, 0, vw, vh);
        drawScene(shown);
        blurPass(tiltScene, tiltTemp.fbo, 0, 0, vw, vh, {1.0f / static_cast<float>(vw), 0}, cam, vh);
        blurPass(tiltTemp, static_cast<GLuint>(screenFbo), x, y, vw, vh, {0, 1.0f / static_cast<float>(vh)}, cam, vh);
      } else {
        gl.Viewport(x, y, vw, vh);
        clearView(cam, x, y, vw, vh);
        drawScene(shown);
      }
    }
    if (withGizmos && lastView) {
      gl.Viewport(0, 0, w, h);
      drawGizmos(*lastView);
    }
    if (scaled) {
      // The scaled view onto the screen, filtered (the blur pass with no blur is a plain copy).
      screenFbo = screen;
      gl.BindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(screenFbo));
      gl.Viewport(0, 0, fullW, fullH);
      gl.Disable(GL_DEPTH_TEST);
      gl.Disable(GL_BLEND);
      gl.UseProgram(blur.id);
      gl.ActiveTexture(GL_TEXTURE0);
      gl.BindTexture(GL_TEXTURE_2D, scaledView.color);
      gl.Uniform1i(loc(blur, "uImage"), 0);
      gl.Uniform2f(loc(blur, "uStep"), 0, 0);
      gl.Uniform1f(loc(blur, "uBlur"), 0);
      gl.Uniform1f(loc(blur, "uBand"), 0);
      gl.BindVertexArray(emptyVao);
      gl.DrawArrays(GL_TRIANGLES, 0, 3);
      ++drawCalls;
    }
    drawEdgeFlash(fullW, fullH);
    buildUi(engine);
    drawUi(fullW, fullH);
    gl.BindVertexArray(0);
  }

  void blurPass(const RenderTarget& from, GLuint to, int x, int y, int vw, int vh, vec2 step, const Camera& cam, int lines) {
    gl.BindFramebuffer(GL_FRAMEBUFFER, to);
    gl.Viewport(x, y, vw, vh);
    gl.Disable(GL_DEPTH_TEST);
    gl.Disable(GL_BLEND);
    gl.UseProgram(blur.id);
    gl.ActiveTexture(GL_TEXTURE0);
    gl.BindTexture(GL_TEXTURE_2D, from.color);
    gl.Uniform1i(loc(blur, "uImage"), 0);
    gl.Uniform2f(loc(blur, "uStep"), step.x, step.y);
    gl.Uniform1f(loc(blur, "uBlur"), std::max(0.0f, cam.tiltShiftBlur) * static_cast<float>(lines) / 720.0f);
    gl.Uniform1f(loc(blur, "uBand"), std::clamp(cam.tiltShiftBand, 0.0f, 0.99f));
    gl.BindVertexArray(emptyVao);
    gl.DrawArrays(GL_TRIANGLES, 0, 3);
    ++drawCalls;
  }
};

GlRenderer::GlRenderer() : s_(new State) {}
GlRenderer::~GlRenderer() {
  if (s_->ready && SDL_GL_GetCurrentContext()) s_->destroy();
  delete s_;
}

bool GlRenderer::init(bool gles, std::string& error) {
  s_->gles = gles;
  if (!s_->gl.load(&SDL_GL_GetProcAddress, error)) return false;
  const auto* v = reinterpret_cast<const char*>(s_->gl.GetString(GL_VERSION));
  s_->version = v ? v : "";
  s_->gl.GetIntegerv(GL_FRAMEBUFFER_BINDING, &s_->screenFbo);
  return s_->create(error);
}

void GlRenderer::contextLost() { s_->lost = true; }

const std::string& GlRenderer::version() const { return s_->version; }

void GlRenderer::render(Engine& engine, int w, int h) {
  if (s_->lost) {
    s_->lost = false;
    s_->destroy();
    s_->gl.GetIntegerv(GL_FRAMEBUFFER_BINDING, &s_->screenFbo);
    std::string error;
    if (!s_->create(error)) engine.warn("the renderer could not rebuild after the context was lost: " + error);
  }
  drawCalls = 0;
  if (!s_->ready || w <= 0 || h <= 0) return;
  s_->frame(engine, w, h, gizmos);
  drawCalls = s_->drawCalls;
}

bool GlRenderer::readPixels(int w, int h, std::vector<uint8_t>& rgba) {
  if (!s_->ready || w <= 0 || h <= 0) return false;
  std::vector<uint8_t> px(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
  s_->gl.BindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(s_->screenFbo));
  s_->gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
  s_->gl.Finish();
  s_->gl.ReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  // GL's rows run from the bottom; pictures run from the top.
  rgba.resize(px.size());
  const size_t row = static_cast<size_t>(w) * 4;
  for (int y = 0; y < h; ++y)
    std::memcpy(rgba.data() + static_cast<size_t>(y) * row, px.data() + static_cast<size_t>(h - 1 - y) * row, row);
  for (size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
  return true;
}

bool GlRenderer::writePng(const std::string& path, int w, int h, std::string& error) {
  std::vector<uint8_t> px;
  if (!readPixels(w, h, px)) {
    error = "nothing was rendered";
    return false;
  }
  if (!stbi_write_png(path.c_str(), w, h, 4, px.data(), w * 4)) {
    error = path + ": cannot be written";
    return false;
  }
  return true;
}

}  // namespace iron
