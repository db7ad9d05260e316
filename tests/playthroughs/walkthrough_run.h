// The shipped levels played in this process by their touch walkthroughs
// (tools/levels/walkthroughs/), frame by frame as the headless game plays a script, with a look
// at the engine after every frame.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/script.h"
#include "iron/content.h"
#include "iron/engine.h"
#include "iron/kits.h"
#include "platform/prefs_sqlite.h"
#include "platform/systems.h"
#include "shell/game_state.h"
#include "shell/main_menu.h"
#include "support/test_support.h"

namespace walkthroughs {

struct Walkthrough {
  const char* file;  // in tools/levels/walkthroughs/
  int scene;
  int hero;
};

inline const Walkthrough kAll[] = {
    {"level01.txt", 2, 2},  {"level01_female.txt", 2, 3}, {"level02.txt", 3, 2},  {"level03.txt", 4, 2},
    {"level04.txt", 5, 2},  {"level05.txt", 6, 2},        {"level06.txt", 7, 2},  {"level07.txt", 8, 2},
    {"level08.txt", 9, 2},  {"level09.txt", 10, 2},       {"level09_female.txt", 10, 3}, {"level10.txt", 11, 2},
};

inline std::string nameOf(const Walkthrough& w) {
  std::string n = w.file;
  return n.substr(0, n.find('.'));
}

// An engine on the game's own content and catalogue, started in the walkthrough's scene with its
// hero as the command line's --scene and --hero leave them.
class Player {
 public:
  explicit Player(const Walkthrough& w) : w_(w) {
    testing_support::registerAllTypes();
    game::resetSharedStatics();
    const std::string content = IRONSHIFT_TEST_DIR "/../content";
    std::string err;
    catalogue_ = iron::Catalogue::load(content, err);
    if (!catalogue_) throw std::runtime_error(err);
    iron::EngineConfig cfg;
    cfg.contentRoot = content;
    engine = std::make_unique<iron::Engine>(cfg, catalogue_, &prefs_, game::sharedStatics());
    iron::attachCoreSystems(*engine);
    game::MainMenu::counter = w.hero;
    if (w.hero == 2 || w.hero == 3) iron::Minimap::i = w.hero;
    const std::string text = testing_support::readFile(IRONSHIFT_TEST_DIR "/../tools/levels/walkthroughs/" +
                                                       std::string(w.file));
    if (!app::parseScript(text, script_, err)) throw std::runtime_error(std::string(w.file) + ": " + err);
  }

  // Plays the script and `after` seconds more (the walkthrough checker's margin), calling `each`
  // after every frame. False if the scene could not be started or a frame failed.
  bool play(const std::function<void(iron::Engine&)>& each, double after = 8) {
    if (!engine->start(w_.scene)) return false;
    const double last = script_.events.empty() ? 0 : script_.events.back().time;
    const long long frames = std::llround((last + after) * 60.0);
    size_t next = 0;
    std::vector<iron::InputEvent> events, releases;
    for (long long n = 0; n < frames; ++n) {
      const double start = static_cast<double>(n) / 60.0;
      events.swap(releases);
      releases.clear();
      while (next < script_.events.size() && script_.events[next].time <= start + 1e-9) {
        const app::ScriptEvent& se = script_.events[next++];
        events.push_back(se.event);
        if (se.tap) {
          iron::InputEvent up = se.event;
          up.kind = iron::InputEvent::Release;
          releases.push_back(up);
        }
      }
      if (!engine->frame(events, 1.0 / 60.0)) return false;
      events.clear();
      each(*engine);
    }
    return true;
  }

  // The content faults logged so far.
  std::vector<std::string> faults() const {
    std::vector<std::string> out;
    for (const auto& l : engine->log())
      if (l.kind == "fault") out.push_back(l.text);
    return out;
  }

 private:
  Walkthrough w_;
  app::Script script_;
  iron::SqlitePrefs prefs_{":memory:"};
  std::shared_ptr<iron::Catalogue> catalogue_;

 public:
  std::unique_ptr<iron::Engine> engine;  // last, so it goes before the store and the catalogue
};

}  // namespace walkthroughs
