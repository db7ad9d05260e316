// An engine on the game's own content folder with the level tests' catalogue: the real menu
// scene and the fixture levels under content/test/level/. Statics are reset first.
#pragma once

#include <cmath>
#include <memory>
#include <string>

#include "iron/content.h"
#include "iron/engine.h"
#include "platform/prefs_sqlite.h"
#include "platform/systems.h"
#include "iron/ui.h"
#include "shell/game_state.h"
#include "support/test_support.h"

namespace level_tests {

inline const std::string kContent = IRONSHIFT_TEST_DIR "/../content";
inline const std::string kCatalogue = "test/level_catalogue.json";

// Scenes of the level tests' catalogue.
inline constexpr int kMenu = 1;
inline constexpr int kTimedLevel = 5;  // level 4, with a briefing and a countdown
inline constexpr int kDefeatScene = 13;

class ContentGame {
 public:
  // `prefs` may be a file path (kept across games) or ":memory:".
  explicit ContentGame(const std::string& prefsPath = ":memory:")
      : ownPrefs_(std::make_unique<iron::SqlitePrefs>(prefsPath)) {
    init(ownPrefs_.get());
  }
  explicit ContentGame(iron::Prefs* prefs) { init(prefs); }

  bool start(int scene) { return engine->start(scene); }
  bool frame(const std::vector<iron::InputEvent>& events = {}, double dt = 1.0 / 60.0) {
    return engine->frame(events, dt);
  }
  // Frames of 1/60 s for `seconds` of real time.
  void run(double seconds) {
    const long long n = std::llround(seconds * 60.0);
    for (long long i = 0; i < n; ++i)
      if (!frame()) return;
  }
  // A press in one frame and its release in the next, as a script's tap.
  void tap(const std::string& path) {
    iron::InputEvent press{iron::InputEvent::Press};
    press.path = path;
    frame({press});
    iron::InputEvent release{iron::InputEvent::Release};
    release.path = path;
    frame({release});
  }
  void key(const char* name, bool down) {
    iron::InputEvent e{down ? iron::InputEvent::KeyDown : iron::InputEvent::KeyUp};
    e.code = iron::keyCode(name);
    frame({e});
  }
  iron::GameObject* find(const std::string& path) { return engine->scene().findByPath(path); }
  bool active(const std::string& path) {
    iron::GameObject* o = find(path);
    return o && o->activeInHierarchy();
  }
  template <class T>
  T* get(const std::string& path) {
    iron::GameObject* o = find(path);
    return o ? o->get<T>() : nullptr;
  }
  int scene() const { return engine->sceneIndex(); }
  float timeScale() const { return engine->time.timeScale; }
  size_t misses() const { return engine->ui().misses().size(); }
  std::vector<std::string> faults() const {
    std::vector<std::string> out;
    for (auto& l : engine->log())
      if (l.kind == "fault") out.push_back(l.text);
    return out;
  }

 private:
  std::unique_ptr<iron::SqlitePrefs> ownPrefs_;  // declared first: the store outlives the engine
  std::shared_ptr<iron::Catalogue> catalogue_;

 public:
  iron::Prefs* prefs = nullptr;
  testing_support::TestServices services;
  std::unique_ptr<iron::Engine> engine;

 private:
  void init(iron::Prefs* p) {
    testing_support::registerAllTypes();
    game::resetSharedStatics();
    prefs = p;
    std::string err;
    catalogue_ = iron::Catalogue::load(kContent, err, kCatalogue);
    if (!catalogue_) throw std::runtime_error(err);
    iron::EngineConfig cfg;
    cfg.contentRoot = kContent;
    engine = std::make_unique<iron::Engine>(cfg, catalogue_, services.with(prefs), game::sharedStatics());
    services.device.stampWith(&engine->time.frame);
    iron::attachCoreSystems(*engine);
  }
};

}  // namespace level_tests
