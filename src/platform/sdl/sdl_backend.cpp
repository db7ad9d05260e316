#include "platform/sdl/sdl_backend.h"

#include <SDL.h>

#include <cstdlib>

#ifdef __EMSCRIPTEN__
#include <emscripten/html5.h>
#endif

#include "iron/content.h"
#include "iron/engine.h"
#include "platform/files.h"
#include "platform/gl/renderer.h"
#include "iron/render.h"
#include "platform/sdl/sdl_gamepad.h"

namespace iron {

namespace {

int keyFromScancode(SDL_Scancode sc) {
  if (sc == SDL_SCANCODE_AC_BACK) return InputState::kEscape;  // the phone's back button
  std::string name = SDL_GetScancodeName(sc);
  std::string compact;
  for (char c : name)
    if (c != ' ') compact += c;
  return keyCode(compact);
}

// A whole file through SDL_RWops, which also reads from inside an app bundle (a phone's package);
// a file over `limit` is refused from its size.
bool readThroughSdl(const std::string& path, uint64_t limit, std::string& out, std::string& why) {
  SDL_RWops* rw = SDL_RWFromFile(path.c_str(), "rb");
  if (!rw) {
    why = "cannot be read";
    return false;
  }
  out.clear();
  const Sint64 size = SDL_RWsize(rw);
  bool ok = true;
  if (size > 0 && static_cast<uint64_t>(size) > limit) {
    why = overLimit(static_cast<uint64_t>(size), limit);
    ok = false;
  } else if (size > 0) {
    out.reserve(static_cast<size_t>(size));
  }
  char buf[16384];
  size_t n;
  while (ok && (n = SDL_RWread(rw, buf, 1, sizeof buf)) > 0) {
    if (out.size() + n > limit) {
      why = "holds more than the limit of " + byteSize(limit);
      ok = false;
    }
    out.append(buf, n);
  }
  SDL_RWclose(rw);
  if (!ok) out.clear();
  return ok;
}

// A screen of at least 1.5 drawn pixels to a point: in a browser, the canvas's pixel ratio (which
// the page caps at 2). The desktop's window keeps its samples.
bool denseScreen() {
#ifdef __EMSCRIPTEN__
  return emscripten_get_device_pixel_ratio() >= 1.5;
#else
  return false;
#endif
}

// The swap interval is set explicitly: vsync, or late-swap tearing where the driver offers it.
void setSwapInterval() {
  if (SDL_GL_SetSwapInterval(-1) != 0) SDL_GL_SetSwapInterval(1);  // may fail under Xvfb; harmless
}

class SdlBackend : public Backend {
 public:
  ~SdlBackend() override {
    renderer_.reset();
    if (gl_) SDL_GL_DeleteContext(gl_);
    if (window_) SDL_DestroyWindow(window_);
    // The video subsystem stays up: the system's GL driver then stays loaded until the process
    // ends (its own allocations are its business; see the leak checker's list below), and the
    // next window of a test process opens faster.
    Gizmos::enabled = false;
  }

  bool init(bool offscreen, int w, int h, bool gizmos, std::string& error) {
    offscreen_ = offscreen;
    if (offscreen) setenv("SDL_VIDEODRIVER", "offscreen", 1);
    SDL_SetHint(SDL_HINT_ANDROID_TRAP_BACK_BUTTON, "1");
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    SDL_SetHint(SDL_HINT_ORIENTATIONS, "LandscapeLeft LandscapeRight");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");  // the splash asks for keep-awake itself
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0) {
      error = std::string("the window system could not start: ") + SDL_GetError();
      return false;
    }
#if defined(__ANDROID__) || defined(__EMSCRIPTEN__) || defined(__IPHONEOS__)
    gles_ = true;
#else
    gles_ = std::getenv("IRONSHIFT_GLES") != nullptr;
#endif
    // One extra hold on the GL library for the life of the process: closing the last window
    // would unload the driver otherwise, and a test process opens several.
    static const bool glLoaded = SDL_GL_LoadLibrary(nullptr) == 0;
    (void)glLoaded;
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (offscreen) flags = SDL_WINDOW_OPENGL;
    // Four samples against jagged edges where the driver has them; none otherwise, and none on a
    // dense screen, where a pixel is too small for them to show.
    for (int samples : {denseScreen() ? 0 : 4, 0}) {
      SDL_GL_ResetAttributes();
      SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, gles_ ? SDL_GL_CONTEXT_PROFILE_ES : SDL_GL_CONTEXT_PROFILE_CORE);
      SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
      SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, gles_ ? 0 : 3);
      SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
      SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
      SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, samples ? 1 : 0);
      SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, samples);
      window_ = SDL_CreateWindow("Ironshift", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags);
      if (!window_) continue;
      gl_ = SDL_GL_CreateContext(window_);
      if (gl_) break;
      SDL_DestroyWindow(window_);
      window_ = nullptr;
    }
    if (!window_) {
      error = std::string("the game window could not open: ") + SDL_GetError();
      return false;
    }
    if (!gl_) {
      error = std::string(gles_ ? "no OpenGL ES 3.0 context: " : "no OpenGL 3.3 context: ") + SDL_GetError();
      return false;
    }
    setSwapInterval();
    SDL_GL_GetDrawableSize(window_, &w_, &h_);
    renderer_ = std::make_unique<GlRenderer>();
    renderer_->gizmos = gizmos;
    Gizmos::enabled = gizmos;
    if (!renderer_->init(gles_, error)) return false;
    start_ = SDL_GetPerformanceCounter();
    return true;
  }

  bool pollEvents(std::vector<InputEvent>& out) override {
    // A new frame: the gizmo lines of the last one are drawn and done.
    Gizmos::get().clear();
    SDL_Event e;
    bool open = true;
    for (;;) {
      // In the background the game waits for the app to come back: nothing runs, the clock
      // stops. The frame in which it leaves still runs, so the game can pause its sound.
      const bool wasAway = background_;
      const bool got = background_ ? SDL_WaitEvent(&e) != 0 : SDL_PollEvent(&e) != 0;
      if (!got) break;
      handle(e, out, open);
      if (!open || (background_ && !wasAway)) break;
    }
    return open;
  }

  bool backgroundChanged(bool& inBackground) override {
    if (!backgroundChanged_) return false;
    backgroundChanged_ = false;
    inBackground = background_;
    return true;
  }

  double now() override {
    const Uint64 t = (background_ ? backgroundSince_ : SDL_GetPerformanceCounter()) - start_ - pausedTicks_;
    return static_cast<double>(t) / static_cast<double>(SDL_GetPerformanceFrequency());
  }

  void render(Engine& engine, bool present) override {
    if (background_) return;  // no GL while the app is away
    engine.input.screenWidth = w_;
    engine.input.screenHeight = h_;
    renderer_->render(engine, w_, h_);
    if (present && !offscreen_) SDL_GL_SwapWindow(window_);
  }

  bool screenshot(Engine& engine, const std::string& path, std::string& error) override {
    render(engine, false);
    return renderer_->writePng(path, w_, h_, error);
  }

  std::vector<int> keysHeldAtStart() override {
    std::vector<int> out;
    SDL_PumpEvents();
    int n = 0;
    const Uint8* state = SDL_GetKeyboardState(&n);
    for (int i = 0; i < n; ++i)
      if (state[i]) {
        int code = keyFromScancode(static_cast<SDL_Scancode>(i));
        if (code >= 0) out.push_back(code);
      }
    return out;
  }

  void setScreenAwake(bool on) override {
    if (on) SDL_DisableScreenSaver();
    else SDL_EnableScreenSaver();
  }
  void openUrl(const std::string& url) override { SDL_OpenURL(url.c_str()); }
  int width() const override { return w_; }
  int height() const override { return h_; }
  GlRenderer* renderer() { return renderer_.get(); }

 private:
  void handle(const SDL_Event& e, std::vector<InputEvent>& out, bool& open) {
    InputEvent ev{};
    switch (e.type) {
      case SDL_QUIT:
      case SDL_APP_TERMINATING: open = false; break;
      case SDL_KEYDOWN:
        if (e.key.repeat) break;
        ev.kind = InputEvent::KeyDown;
        ev.code = keyFromScancode(e.key.keysym.scancode);
        if (ev.code >= 0) out.push_back(ev);
        break;
      case SDL_KEYUP:
        ev.kind = InputEvent::KeyUp;
        ev.code = keyFromScancode(e.key.keysym.scancode);
        if (ev.code >= 0) out.push_back(ev);
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
        if (e.button.which == SDL_TOUCH_MOUSEID) break;  // a finger, already counted
        ev.kind = e.type == SDL_MOUSEBUTTONDOWN ? InputEvent::MouseDown : InputEvent::MouseUp;
        ev.code = e.button.button == SDL_BUTTON_LEFT ? 0 : e.button.button == SDL_BUTTON_RIGHT ? 1 : 2;
        ev.pos = pixels(e.button.x, e.button.y);
        out.push_back(ev);
        break;
      case SDL_MOUSEMOTION:
        if (e.motion.which == SDL_TOUCH_MOUSEID) break;
        ev.kind = InputEvent::MouseMove;
        ev.pos = pixels(e.motion.x, e.motion.y);
        out.push_back(ev);
        break;
      case SDL_FINGERDOWN:
      case SDL_FINGERMOTION:
      case SDL_FINGERUP:
        ev.kind = e.type == SDL_FINGERDOWN ? InputEvent::TouchDown
                  : e.type == SDL_FINGERUP ? InputEvent::TouchUp
                                           : InputEvent::TouchMove;
        ev.finger = static_cast<int64_t>(e.tfinger.fingerId & 0xffffffffff);
        ev.pos = {e.tfinger.x * static_cast<float>(w_), (1.0f - e.tfinger.y) * static_cast<float>(h_)};
        out.push_back(ev);
        break;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || e.window.event == SDL_WINDOWEVENT_RESIZED)
          SDL_GL_GetDrawableSize(window_, &w_, &h_);
        break;
      case SDL_APP_WILLENTERBACKGROUND:
      case SDL_APP_DIDENTERBACKGROUND:
        if (!background_) {
          background_ = true;
          backgroundChanged_ = true;
          backgroundSince_ = SDL_GetPerformanceCounter();
        }
        break;
      case SDL_APP_WILLENTERFOREGROUND:
      case SDL_APP_DIDENTERFOREGROUND:
        if (background_) {
          background_ = false;
          backgroundChanged_ = true;
          pausedTicks_ += SDL_GetPerformanceCounter() - backgroundSince_;
          resumeContext();
        }
        break;
      default: handleGamepadEvent(e, out); break;
    }
  }

  // Back from the background: the context may have gone with the surface. A new one gets the
  // renderer's resources built again; either way the swap interval is set again.
  void resumeContext() {
    if (!gl_ || SDL_GL_MakeCurrent(window_, gl_) != 0) {
      if (gl_) SDL_GL_DeleteContext(gl_);
      gl_ = SDL_GL_CreateContext(window_);
      if (renderer_) renderer_->contextLost();
    }
    setSwapInterval();
    SDL_GL_GetDrawableSize(window_, &w_, &h_);
  }

  vec2 pixels(int x, int y) const {
    // Window coordinates to drawable pixels from the bottom-left.
    int ww = 0, wh = 0;
    SDL_GetWindowSize(window_, &ww, &wh);
    const float sx = ww > 0 ? static_cast<float>(w_) / static_cast<float>(ww) : 1.0f;
    const float sy = wh > 0 ? static_cast<float>(h_) / static_cast<float>(wh) : 1.0f;
    return {static_cast<float>(x) * sx, static_cast<float>(h_) - static_cast<float>(y) * sy};
  }

  SDL_Window* window_ = nullptr;
  SDL_GLContext gl_ = nullptr;
  std::unique_ptr<GlRenderer> renderer_;
  int w_ = 1280, h_ = 720;
  bool offscreen_ = false, gles_ = false;
  bool background_ = false, backgroundChanged_ = false;
  Uint64 start_ = 0, backgroundSince_ = 0, pausedTicks_ = 0;
};

}  // namespace

// The sanitizer build's leak checker: memory the system's GL and EGL drivers keep for their
// lifetime is theirs, not the game's.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:swrast_dri.so\nleak:libgallium\nleak:libEGL_mesa.so\nleak:libGLX_mesa.so\nleak:libLLVM\n"
         "leak:libglapi.so\nleak:libEGL.so\nleak:libGLdispatch.so\n";
}

void installSdlFileReader() { readFileHook = readThroughSdl; }

GlRenderer* rendererOf(Backend& backend) {
  auto* b = dynamic_cast<SdlBackend*>(&backend);
  return b ? b->renderer() : nullptr;
}

std::unique_ptr<Backend> makeSdlBackend(bool offscreen, int w, int h, bool gizmos, std::string& error) {
  installSdlFileReader();
  auto b = std::make_unique<SdlBackend>();
  if (!b->init(offscreen, w, h, gizmos, error)) return nullptr;
  return b;
}

std::string userSavePath(const std::string& file) {
  char* p = SDL_GetPrefPath("ironshift", "ironshift");
  std::string dir = p ? p : "./";
  SDL_free(p);
  return dir + file;
}

namespace {
class SdlDevice : public Device {
 public:
  explicit SdlDevice(Backend& window) : window_(window) { openGamepads(); }
  void openUrl(const std::string& url) override { window_.openUrl(url); }
  void setScreenAwake(bool on) override { window_.setScreenAwake(on); }
  void vibrate(float strength, float seconds) override { rumble(strength, seconds); }

 private:
  Backend& window_;
};
}  // namespace

std::unique_ptr<Device> makeSdlDevice(Backend& window) { return std::make_unique<SdlDevice>(window); }

}  // namespace iron
