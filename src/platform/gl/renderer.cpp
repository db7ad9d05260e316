#include "platform/gl/renderer.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb_image_write.h>

#include "platform/dynamic_resolution.h"
#include "platform/gl/passes.h"
#include "platform/render_world.h"

namespace iron {

namespace {
constexpr int kTextureTargetSize = 512;
}

struct GlRenderer::State {
  gl::Device d;
  bool ready = false;  // GL resources exist in the current context
  bool lost = false;
  std::string version;

  gl::MeshPass meshes;
  gl::ParticlePass particles;
  gl::TextPass texts;
  gl::LinePass lines;
  gl::BlurPass blur;
  gl::UiPass ui;
  DynamicResolution dynamicResolution;
  float lastViewScale = 1;

  bool create(std::string& error) {
    d.create();
    if (!meshes.create(d, error) || !particles.create(d, error) || !texts.create(d, error) ||
        !lines.create(d, error) || !ui.create(d, error) || !blur.create(d, error))
      return false;
    d.gl.BindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(d.screenFbo));
    ready = true;
    return true;
  }

  // Deletes every GL object (names from a lost context are ignored by GL).
  void destroy() {
    meshes.destroy(d);
    particles.destroy(d);
    texts.destroy(d);
    lines.destroy(d);
    ui.destroy(d);
    blur.destroy(d);
    d.destroy();
    ready = false;
  }

  // A view's meshes, then what is see-through over them.
  void drawScene(const DrawList& list, const ViewDraw& v) {
    meshes.drawView(d, list, v);
    if (v.effects) {
      texts.draw(d, list, v);
      particles.draw(d, list, v, v.particles, false);
      particles.draw(d, list, v, v.sparks, true);
    }
    d.gl.DepthMask(GL_TRUE);
  }

  // The 3D view's scale this frame: the player's render scale, lowered while frames run long
  // (headless and fixed-resolution runs keep the setting, so their pictures are repeatable).
  float viewScale(Engine& engine, int fullW, int fullH) {
    const float ceiling = std::clamp(engine.settings.renderScale, DynamicResolution::kMinScale, 1.0f);
    if (engine.config().headless || engine.config().fixedResolution) return lastViewScale = ceiling;
    const double target = 1.0 / std::clamp(engine.settings.frameCap, 30, 60);
    return lastViewScale = dynamicResolution.frame(engine.time.unscaledDeltaTime, target,
                                                   DynamicResolution::floorFor(fullW, fullH), ceiling);
  }

  // Cameras that draw into named textures (the minimap) come first, so the screen shows this
  // frame's view. A texture not due keeps what it showed (one made anew is only cleared).
  void texturePass(const DrawList& list) {
    auto& gl = d.gl;
    for (const ViewDraw& v : list.views) {
      if (!v.target) continue;
      gl::RenderTarget& t = d.targets[*v.target];
      const bool fresh = !t.fbo || t.w != v.width || t.h != v.height;
      if (!v.redraw && !fresh) continue;
      d.makeTarget(t, v.width, v.height, true);
      gl.BindFramebuffer(GL_FRAMEBUFFER, t.fbo);
      gl.Viewport(0, 0, t.w, t.h);
      gl::clearView(d, v, 0, 0, t.w, t.h);
      if (v.redraw) drawScene(list, v);
    }
  }

  // The screen's cameras in depth order over the sky (or the dark of the splash, with no
  // camera), each in its viewport, through the tilt-shift blur where asked; the gizmos over the
  // last of them.
  void screenPass(const DrawList& list, int w, int h, bool withGizmos) {
    auto& gl = d.gl;
    gl.BindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(d.screenFbo));
    gl.Viewport(0, 0, w, h);
    gl.Disable(GL_SCISSOR_TEST);
    gl.DepthMask(GL_TRUE);
    gl.ClearColor(list.emptyColor.r, list.emptyColor.g, list.emptyColor.b, 1);
    gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    for (const ViewDraw& v : list.views) {
      if (v.target) continue;
      if (v.tiltShift) {
        blur.beginTiltShift(d, v);
        drawScene(list, v);
        blur.endTiltShift(d, v);
      } else {
        gl.Viewport(v.x, v.y, v.width, v.height);
        gl::clearView(d, v, v.x, v.y, v.width, v.height);
        drawScene(list, v);
      }
    }
    if (withGizmos && list.lastScreenView >= 0) {
      gl.Viewport(0, 0, w, h);
      lines.draw(d, list, list.views[static_cast<size_t>(list.lastScreenView)]);
    }
  }

  // The frame: the shadow map, the cameras' textures, the screen's views (at the 3D view's
  // scale, then stretched over the screen), and the screen elements at full resolution.
  void frame(Engine& engine, int fullW, int fullH, bool withGizmos) {
    d.drawCalls = 0;
    const float renderScale = viewScale(engine, fullW, fullH);
    const int w = std::max(1, static_cast<int>(std::lround(static_cast<float>(fullW) * renderScale)));
    const int h = std::max(1, static_cast<int>(std::lround(static_cast<float>(fullH) * renderScale)));
    const bool scaled = w != fullW || h != fullH;
    RenderWorld* world = engine.hasScene() ? renderWorld(engine) : nullptr;
    if (!world) return;
    if (!d.fontTried) d.loadFont(engine);
    FrameSetup setup;
    setup.width = w;
    setup.height = h;
    setup.screenWidth = fullW;
    setup.screenHeight = fullH;
    setup.textureSize = kTextureTargetSize;
    setup.shadowMapSize = gl::MeshPass::shadowSizeFor(w, h);
    setup.gizmos = withGizmos;
    const DrawList& list = world->frame(engine, setup);

    meshes.upload(d, list);
    particles.upload(d, list);
    if (list.sun.shadows) meshes.drawShadow(d, list, setup.shadowMapSize);
    texturePass(list);
    const GLint screen = d.screenFbo;  // a scaled view makes its own target the frame's for a while
    if (scaled) blur.beginScaled(d, w, h);
    screenPass(list, w, h, withGizmos);
    if (scaled) blur.endScaled(d, screen, fullW, fullH);
    ui.draw(d, list, fullW, fullH);
    d.gl.BindVertexArray(0);
  }
};

GlRenderer::GlRenderer() : s_(new State) {}
GlRenderer::~GlRenderer() {
  if (s_->ready && SDL_GL_GetCurrentContext()) s_->destroy();
  delete s_;
}

bool GlRenderer::init(bool gles, std::string& error) {
  s_->d.gles = gles;
  if (!s_->d.gl.load(&SDL_GL_GetProcAddress, error)) return false;
  const auto* v = reinterpret_cast<const char*>(s_->d.gl.GetString(GL_VERSION));
  s_->version = v ? v : "";
  s_->d.gl.GetIntegerv(GL_FRAMEBUFFER_BINDING, &s_->d.screenFbo);
  return s_->create(error);
}

void GlRenderer::contextLost() { s_->lost = true; }

const std::string& GlRenderer::version() const { return s_->version; }

float GlRenderer::viewScale() const { return s_->lastViewScale; }

void GlRenderer::render(Engine& engine, int w, int h) {
  if (s_->lost) {
    s_->lost = false;
    s_->destroy();
    s_->d.gl.GetIntegerv(GL_FRAMEBUFFER_BINDING, &s_->d.screenFbo);
    std::string error;
    if (!s_->create(error)) engine.warn("the renderer could not rebuild after the context was lost: " + error);
  }
  drawCalls = 0;
  if (!s_->ready || w <= 0 || h <= 0) return;
  s_->frame(engine, w, h, gizmos);
  drawCalls = s_->d.drawCalls;
}

bool GlRenderer::readPixels(int w, int h, std::vector<uint8_t>& rgba) {
  if (!s_->ready || w <= 0 || h <= 0) return false;
  std::vector<uint8_t> px(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
  auto& gl = s_->d.gl;
  gl.BindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(s_->d.screenFbo));
  gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
  gl.Finish();
  gl.ReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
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
