// The page around the game in a browser: what the game asks of the page (web pages, the screen's
// sleep, the save folder synced to IndexedDB, the scene and the end told to the page) and what the
// page's scripts and tests ask of the game. Built only for the web.
#include "app/web/page.h"

#include <emscripten.h>

#include <algorithm>
#include <cmath>

#include "app/state_dump.h"
#include "iron/content.h"
#include "iron/engine.h"
#include "iron/render.h"
#include "iron/scene.h"
#include "iron/settings.h"
#include "iron/ui.h"
#include "platform/gl/renderer.h"
#include "platform/prefs_sqlite.h"
#include "platform/sdl/sdl_backend.h"

namespace app::web {

namespace {

EM_JS(int, pageHasTouch, (), {
  return (typeof window !== 'undefined' && ('ontouchstart' in window || navigator.maxTouchPoints > 0)) ? 1 : 0;
});
EM_JS(void, pageCssSize, (int* w, int* h), {
  const c = Module['canvas'];
  const r = c ? c.getBoundingClientRect() : { width: 1280, height: 720 };
  HEAP32[w >> 2] = Math.max(16, Math.round(r.width || 1280));
  HEAP32[h >> 2] = Math.max(16, Math.round(r.height || 720));
});
// The save folder to IndexedDB, after each write (the page also syncs when it is hidden).
EM_JS(void, pageSyncSaves, (), {
  if (Module['syncSaves']) Module['syncSaves']();
});
EM_JS(void, pageOpenUrl, (const char* url), {
  window.open(UTF8ToString(url), '_blank', 'noopener');
});
EM_JS(void, pageScreenAwake, (int on), {
  if (Module['setScreenAwake']) Module['setScreenAwake'](!!on);
});
EM_JS(void, pageGameEnded, (const char* why), {
  if (Module['onGameEnded']) Module['onGameEnded'](UTF8ToString(why));
});
EM_JS(void, pageSceneStarted, (int index), {
  if (Module['onScene']) Module['onScene'](index);
});
// The page's address asks for the 3D view at the render scale whatever the frame rate
// ("?fixed-resolution", for measuring).
EM_JS(int, pageWantsFixedResolution, (), {
  return new URLSearchParams(location.search).has('fixed-resolution') ? 1 : 0;
});

// The SQLite store, synced to IndexedDB after every write.
class SyncedPrefs : public iron::Prefs {
 public:
  SyncedPrefs(const std::string& path, std::string* warning) : store_(path, warning) {}
  int get(const std::string& key) override { return store_.get(key); }
  void set(const std::string& key, int value) override {
    store_.set(key, value);
    pageSyncSaves();
  }
  std::vector<std::pair<std::string, int>> all() override { return store_.all(); }
  void onRefused(std::function<void(const std::string&)> tell) override { store_.onRefused(std::move(tell)); }

 private:
  iron::SqlitePrefs store_;
};

// The settings file, synced after each change that was written.
class SyncedSettings : public iron::SettingsStore {
 public:
  SyncedSettings(const std::string& path, std::string* warning) : file_(path, warning) {}
  const iron::Settings& loaded() const override { return file_.loaded(); }
  bool save(const iron::Settings& s) override {
    if (!file_.save(s)) return false;
    pageSyncSaves();
    return true;
  }

 private:
  iron::SettingsFile file_;
};

class PageDevice : public iron::Device {
 public:
  void openUrl(const std::string& url) override { pageOpenUrl(url.c_str()); }
  void setScreenAwake(bool on) override { pageScreenAwake(on ? 1 : 0); }
};

}  // namespace

WebGame* g_game = nullptr;

bool describePage(const std::string& contentRoot, RunDescription& d, std::string& error) {
  d.catalogue = iron::Catalogue::load(contentRoot, error);
  if (!d.catalogue) return false;
  int w = 1280, h = 720;
  pageCssSize(&w, &h);
  d.backend = iron::makeSdlBackend(false, w, h, false, error);
  if (!d.backend) return false;
  std::string warning;
  d.prefs = std::make_unique<SyncedPrefs>("/saves/progress.db", &warning);
  if (!warning.empty()) d.warnings.push_back(warning);
  // The player's settings beside the progress, as natively; a damaged file is moved aside, and
  // the move is stored too.
  warning.clear();
  d.settings = std::make_unique<SyncedSettings>("/saves/settings.json", &warning);
  if (!warning.empty()) {
    pageSyncSaves();
    d.warnings.push_back(warning);
  }
  // With a touch screen the game plays as on a phone (the knob heroes track fingers).
  d.engine.platform = pageHasTouch() ? iron::PlatformKind::Phone : iron::PlatformKind::Desktop;
  d.engine.width = d.backend->width();
  d.engine.height = d.backend->height();
  d.engine.headless = false;
  d.engine.fixedResolution = pageWantsFixedResolution() != 0;
  d.audio = iron::makeSdlAudio(d.catalogue->root, false);
  d.device = std::make_unique<PageDevice>();
  d.rendered = true;
  return true;
}

void stop(const std::string& why) {
  emscripten_cancel_main_loop();
  pageGameEnded(why.c_str());
}

void sceneSeen(WebGame& g) {
  g.touchesSeen = std::max(g.touchesSeen, g.run->engine().input.touchCount());
  if (g.run->engine().sceneIndex() == g.lastScene) return;
  g.lastScene = g.run->engine().sceneIndex();
  pageSceneStarted(g.lastScene);
}

void applySafeArea(WebGame& g) {
  const float k = g.cssWidth > 0 ? static_cast<float>(g.run->backend().width()) / g.cssWidth : 1;
  const iron::UiSystem::Insets& c = g.safeCss;
  g.run->engine().ui().safeInset = {c.left * k, c.bottom * k, c.right * k, c.top * k};
}

}  // namespace app::web

using app::web::g_game;
using app::web::WebGame;

extern "C" {

// The state file's contents now, as JSON text (for the page's tests and for debugging).
EMSCRIPTEN_KEEPALIVE const char* ironshift_state() {
  if (!g_game || !g_game->run) return "{}";
  nlohmann::ordered_json j = app::stateJson(g_game->run->engine(), g_game->run->deviceLog());
  j["screen"] = {g_game->run->engine().input.screenWidth, g_game->run->engine().input.screenHeight};
  j["platformPhone"] = g_game->run->engine().platform() == iron::PlatformKind::Phone;
  j["mostTouches"] = g_game->touchesSeen;
  nlohmann::ordered_json touches = nlohmann::ordered_json::array();
  for (const iron::Touch& t : g_game->run->engine().input.touches())
    touches.push_back({{"finger", t.fingerId}, {"x", t.position.x}, {"y", t.position.y}, {"phase", iron::phaseName(t.phase)}});
  j["touches"] = touches;
  const iron::UiSystem::Insets& safe = g_game->run->engine().ui().safeInset;
  j["safeInset"] = {{"left", safe.left}, {"bottom", safe.bottom}, {"right", safe.right}, {"top", safe.top}};
  if (iron::GlRenderer* r = iron::rendererOf(g_game->run->backend())) j["viewScale"] = r->viewScale();
  g_game->stateText = j.dump();
  return g_game->stateText.c_str();
}

// Stores a preference as the game's own writes do (synced to IndexedDB at once), for the page's
// tests and for trying a level out of order.
EMSCRIPTEN_KEEPALIVE void ironshift_set_pref(const char* key, int value) {
  if (g_game && g_game->run && key) g_game->run->prefs().set(key, value);
}

// Cheap looks for the page's tests, between frames: the scene's index, and whether the object
// at `path` is running (1), present but not running (0) or missing (-1).
EMSCRIPTEN_KEEPALIVE int ironshift_scene() { return g_game && g_game->run ? g_game->run->engine().sceneIndex() : -1; }
EMSCRIPTEN_KEEPALIVE int ironshift_active(const char* path) {
  if (!g_game || !g_game->run || !g_game->run->engine().hasScene() || !path) return -1;
  iron::GameObject* o = g_game->run->engine().scene().findByPath(path);
  return o ? (o->activeInHierarchy() ? 1 : 0) : -1;
}

// One object's place, cheaply: {"active", "position", "euler"}, or null when it is missing.
EMSCRIPTEN_KEEPALIVE const char* ironshift_object(const char* path) {
  static std::string text;
  iron::GameObject* o = g_game && g_game->run && g_game->run->engine().hasScene() && path
                            ? g_game->run->engine().scene().findByPath(path)
                            : nullptr;
  if (!o) return "null";
  const iron::vec3 p = o->transform.position(), e = o->transform.eulerAngles();
  text = nlohmann::ordered_json{{"active", o->activeInHierarchy()}, {"position", {p.x, p.y, p.z}}, {"euler", {e.x, e.y, e.z}}}.dump();
  return text.c_str();
}

// The screen elements laid out in the last frame, as JSON: [{"path", "rect": [x0, y0, x1, y1],
// "screenSpace", "drawn"}] in pixels from the bottom-left, in draw order; "drawn" is false for an
// area that only takes fingers (for the page's tests).
EMSCRIPTEN_KEEPALIVE const char* ironshift_layout() {
  static std::string text;
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  if (g_game && g_game->run && g_game->run->engine().hasScene()) {
    for (const iron::UIRect* r : g_game->run->engine().ui().drawList()) {
      const iron::GameObject& o = *r->gameObject;
      const bool drawn = o.get<iron::Image>() || o.get<iron::Text>() || o.get<iron::TextureView>();
      list.push_back({{"path", o.path()},
                      {"rect", {r->rect.min.x, r->rect.min.y, r->rect.max.x, r->rect.max.y}},
                      {"screenSpace", r->screenSpace},
                      {"drawn", drawn}});
    }
  }
  text = list.dump();
  return text.c_str();
}

// The screen's safe-area insets in CSS pixels, and the canvas's CSS width, from the page.
EMSCRIPTEN_KEEPALIVE void ironshift_safe_area(float left, float top, float right, float bottom, float cssWidth) {
  if (!g_game) return;
  auto clean = [](float v) { return std::isfinite(v) && v > 0 ? v : 0.0f; };
  g_game->safeCss = {clean(left), clean(bottom), clean(right), clean(top)};
  g_game->cssWidth = clean(cssWidth);
}

// The 3D view's resolution against the screen's in the last frame (the dynamic resolution's).
EMSCRIPTEN_KEEPALIVE float ironshift_view_scale() {
  iron::GlRenderer* r = g_game && g_game->run ? iron::rendererOf(g_game->run->backend()) : nullptr;
  return r ? r->viewScale() : 1;
}

// The most fingers the game has seen down at once.
EMSCRIPTEN_KEEPALIVE int ironshift_touch_count() { return g_game ? g_game->touchesSeen : 0; }

// Frames the game has run, for the frame rate the page's tests report.
EMSCRIPTEN_KEEPALIVE int ironshift_frames() {
  return g_game && g_game->run ? static_cast<int>(g_game->run->engine().time.frame) : 0;
}

// The page went to the background (1) or came back (0), or holds the game as if it had (the
// phone held upright, the page waiting for its first tap): no frames run meanwhile. A level in
// play shows its pause panel; a briefing or a cut-in goes on from where it stopped.
EMSCRIPTEN_KEEPALIVE void ironshift_page_hidden(int hidden) {
  if (!g_game || !g_game->run || g_game->hidden == (hidden != 0)) return;
  WebGame& g = *g_game;
  g.hidden = hidden != 0;
  g.run->setBackground(g.hidden);
  if (!g.hidden) g.lastWall = g.run->backend().now();  // the time away is no frame time
}

}  // extern "C"

