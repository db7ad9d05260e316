#include "platform/gl/renderer.h"

#include <SDL.h>
#include <GL/glcorearb.h>

#include <vector>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

#include "platform/engine.h"

namespace iron {

struct GlRenderer::State {
  PFNGLCLEARCOLORPROC ClearColor = nullptr;
  PFNGLCLEARPROC Clear = nullptr;
  PFNGLVIEWPORTPROC Viewport = nullptr;
  PFNGLREADPIXELSPROC ReadPixels = nullptr;
  PFNGLFINISHPROC Finish = nullptr;
};

GlRenderer::GlRenderer() : s_(new State) {}
GlRenderer::~GlRenderer() { delete s_; }

bool GlRenderer::init(bool, std::string& error) {
  s_->ClearColor = reinterpret_cast<PFNGLCLEARCOLORPROC>(SDL_GL_GetProcAddress("glClearColor"));
  s_->Clear = reinterpret_cast<PFNGLCLEARPROC>(SDL_GL_GetProcAddress("glClear"));
  s_->Viewport = reinterpret_cast<PFNGLVIEWPORTPROC>(SDL_GL_GetProcAddress("glViewport"));
  s_->ReadPixels = reinterpret_cast<PFNGLREADPIXELSPROC>(SDL_GL_GetProcAddress("glReadPixels"));
  s_->Finish = reinterpret_cast<PFNGLFINISHPROC>(SDL_GL_GetProcAddress("glFinish"));
  if (!s_->ClearColor || !s_->Clear || !s_->ReadPixels) {
    error = "OpenGL functions are missing";
    return false;
  }
  return true;
}

void GlRenderer::contextLost() {}

void GlRenderer::render(Engine&, int w, int h) {
  s_->Viewport(0, 0, w, h);
  s_->ClearColor(0x8E / 255.0f, 0xC5 / 255.0f, 0xE8 / 255.0f, 1);
  s_->Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

bool GlRenderer::writePng(const std::string& path, int w, int h, std::string& error) {
  std::vector<unsigned char> px(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
  s_->Finish();
  s_->ReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  stbi_flip_vertically_on_write(1);
  if (!stbi_write_png(path.c_str(), w, h, 4, px.data(), w * 4)) {
    error = path + ": cannot be written";
    return false;
  }
  return true;
}

}  // namespace iron
