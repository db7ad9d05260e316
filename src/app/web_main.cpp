// The game in a phone's (or a desktop's) browser: the same engine, content and SDL backend as
// the desktop game, the frame driven by the browser's animation frames, progress in SQLite and the
// player's settings in their file, both on an IndexedDB-backed folder that the page mounts at
// /saves. Built only for the web.
#include <emscripten.h>
#include <emscripten/html5.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/state_dump.h"
#include "platform/backend.h"
#include "iron/content.h"
#include "iron/engine.h"
#include "platform/prefs_sqlite.h"
#include "platform/sdl/sdl_backend.h"
#include "iron/settings.h"
#include "iron/typewriter.h"
#include "shell/game_state.h"

namespace {

// --- the page -----------------------------------------------------------------------------------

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
  iron::SqlitePrefs& store() { return store_; }

 private:
  iron::SqlitePrefs store_;
};

struct WebGame {
  std::shared_ptr<iron::Catalogue> catalogue;
  std::unique_ptr<iron::Backend> backend;
  std::unique_ptr<SyncedPrefs> prefs;
  std::unique_ptr<iron::SettingsFile> settings;
  std::unique_ptr<iron::Engine> engine;
  std::vector<iron::InputEvent> events;
  double lastWall = 0;
  int lastScene = -1;
  bool hidden = false;
  int touchesSeen = 0;  // the most touches held at once, for the page's tests
  std::string stateText;
};

WebGame* g_game = nullptr;

void stop(const std::string& why) {
  emscripten_cancel_main_loop();
  pageGameEnded(why.c_str());
}

void frame(void*) {
  WebGame& g = *g_game;
  if (g.hidden) return;
  const double now = g.backend->now();
  const double dt = now - g.lastWall;
  g.lastWall = now;
  g.events.clear();
  const bool open = g.backend->pollEvents(g.events);
  if (!open) g.engine->quit();
  const bool goOn = g.engine->frame(g.events, dt);
  g.touchesSeen = std::max(g.touchesSeen, g.engine->input.touchCount());
  if (g.engine->sceneIndex() != g.lastScene) {
    g.lastScene = g.engine->sceneIndex();
    pageSceneStarted(g.lastScene);
  }
  if (!goOn) {
    stop(g.engine->failed() ? g.engine->error() : "");
    return;
  }
  g.backend->render(*g.engine, true);
}

}  // namespace

extern "C" {

// The state file's contents now, as JSON text (for the page's tests and for debugging).
EMSCRIPTEN_KEEPALIVE const char* ironshift_state() {
  if (!g_game || !g_game->engine) return "{}";
  nlohmann::ordered_json j = app::stateJson(*g_game->engine);
  j["screen"] = {g_game->engine->input.screenWidth, g_game->engine->input.screenHeight};
  j["platformPhone"] = g_game->engine->platform() == iron::PlatformKind::Phone;
  j["mostTouches"] = g_game->touchesSeen;
  nlohmann::ordered_json touches = nlohmann::ordered_json::array();
  for (const iron::Touch& t : g_game->engine->input.touches())
    touches.push_back({{"finger", t.fingerId}, {"x", t.position.x}, {"y", t.position.y}, {"phase", iron::phaseName(t.phase)}});
  j["touches"] = touches;
  g_game->stateText = j.dump();
  return g_game->stateText.c_str();
}

// Stores a preference as the game's own writes do (synced to IndexedDB at once), for the page's
// tests and for trying a level out of order.
EMSCRIPTEN_KEEPALIVE void ironshift_set_pref(const char* key, int value) {
  if (g_game && g_game->prefs && key) g_game->prefs->set(key, value);
}

// Cheap looks for the page's tests, between frames: the scene's index, and whether the object
// at `path` is running (1), present but not running (0) or missing (-1).
EMSCRIPTEN_KEEPALIVE int ironshift_scene() { return g_game && g_game->engine ? g_game->engine->sceneIndex() : -1; }
EMSCRIPTEN_KEEPALIVE int ironshift_active(const char* path) {
  if (!g_game || !g_game->engine || !g_game->engine->hasScene() || !path) return -1;
  iron::GameObject* o = g_game->engine->scene().findByPath(path);
  return o ? (o->activeInHierarchy() ? 1 : 0) : -1;
}

// One object's place, cheaply: {"active", "position", "euler"}, or null when it is missing.
EMSCRIPTEN_KEEPALIVE const char* ironshift_object(const char* path) {
  static std::string text;
  iron::GameObject* o = g_game && g_game->engine && g_game->engine->hasScene() && path
                            ? g_game->engine->scene().findByPath(path)
                            : nullptr;
  if (!o) return "null";
  const iron::vec3 p = o->transform.position(), e = o->transform.eulerAngles();
  text = nlohmann::ordered_json{{"active", o->activeInHierarchy()}, {"position", {p.x, p.y, p.z}}, {"euler", {e.x, e.y, e.z}}}.dump();
  return text.c_str();
}

// The most fingers the game has seen down at once.
EMSCRIPTEN_KEEPALIVE int ironshift_touch_count() { return g_game ? g_game->touchesSeen : 0; }

// Frames the game has run, for the frame rate the page's tests report.
EMSCRIPTEN_KEEPALIVE int ironshift_frames() {
  return g_game && g_game->engine ? static_cast<int>(g_game->engine->time.frame) : 0;
}

// The page went to the background (1) or came back (0): no frames run while it is hidden. A
// level in play shows its pause panel; a briefing or a cut-in goes on from where it stopped.
EMSCRIPTEN_KEEPALIVE void ironshift_page_hidden(int hidden) {
  if (!g_game || !g_game->engine || g_game->hidden == (hidden != 0)) return;
  WebGame& g = *g_game;
  g.hidden = hidden != 0;
  if (g.hidden) {
    g.engine->enterBackground();
  } else {
    g.engine->leaveBackground();
    g.lastWall = g.backend->now();  // the time away is no frame time
  }
}

}  // extern "C"

int main() {
  iron::registerPlatformTypes(iron::TypeRegistry::global());
  game::registerGameTypes(iron::TypeRegistry::global());
  auto* g = new WebGame;
  g_game = g;

  std::string err;
  g->catalogue = iron::Catalogue::load("/content", err);
  if (!g->catalogue) {
    stop(err);
    return 1;
  }
  int w = 1280, h = 720;
  pageCssSize(&w, &h);
  g->backend = iron::makeSdlBackend(false, w, h, false, err);
  if (!g->backend) {
    stop(err);
    return 1;
  }
  std::string warning;
  g->prefs = std::make_unique<SyncedPrefs>("/saves/progress.db", &warning);
  // The player's settings beside the progress, as natively; a damaged file is moved aside, and
  // the move is stored too.
  std::string settingsWarning;
  g->settings = std::make_unique<iron::SettingsFile>("/saves/settings.json", &settingsWarning);
  if (!settingsWarning.empty()) pageSyncSaves();

  iron::EngineConfig cfg;
  cfg.contentRoot = g->catalogue->root;
  // With a touch screen the game plays as on a phone (the knob heroes track fingers).
  cfg.platform = pageHasTouch() ? iron::PlatformKind::Phone : iron::PlatformKind::Desktop;
  cfg.width = g->backend->width();
  cfg.height = g->backend->height();
  cfg.headless = false;
  game::resetSharedStatics();
  g->engine = std::make_unique<iron::Engine>(cfg, g->catalogue, g->prefs.get(), game::sharedStatics());
  if (!warning.empty()) g->engine->warn(warning);
  if (!settingsWarning.empty()) g->engine->warn(settingsWarning);
  // A write the browser's storage refuses mid-session is told in the game's log, as natively.
  g->prefs->store().onRefused = [e = g->engine.get()](const std::string& w) { e->warn(w); };
  g->engine->settings = g->settings->loaded();
  g->engine->settingsSaver = [file = g->settings.get()](const iron::Settings& s) {
    if (file->save(s)) pageSyncSaves();
  };
  iron::attachSystems(*g->engine, *g->backend);
  g->engine->audio().setVolumes(g->engine->settings.musicVolume, g->engine->settings.soundVolume);
  g->engine->urlOpener = [](const std::string& url) { pageOpenUrl(url.c_str()); };
  g->engine->awakeSetter = [](bool on) { pageScreenAwake(on ? 1 : 0); };
  if (!g->engine->start(0)) {
    stop(g->engine->error());
    return 1;
  }
  g->lastScene = g->engine->sceneIndex();
  pageSceneStarted(g->lastScene);
  g->lastWall = g->backend->now();
  // The browser calls frame() before each repaint; main returns and the page lives on.
  emscripten_set_main_loop_arg(frame, nullptr, 0, false);
  return 0;
}
