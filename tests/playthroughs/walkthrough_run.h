// The shipped levels played in this process by their touch walkthroughs
// (tools/levels/walkthroughs/), frame by frame as the headless game plays a script, with a look
// at the engine after every frame.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/game_run.h"
#include "app/run_log.h"
#include "app/script.h"
#include "iron/content.h"
#include "iron/engine.h"
#include "platform/prefs_sqlite.h"
#include "support/test_support.h"

namespace walkthroughs {

struct Walkthrough {
  const char* file;  // in tools/levels/walkthroughs/
  int scene;
  int hero;
  // Reached through the menu, as the level tests reach it and as it was recorded: a chase's script
  // steers by what it saw, so it holds only where the level meets the physics steps as it did then.
  bool viaMenu = false;
  const char* script = nullptr;  // the script's text, in place of the file's
};

inline const Walkthrough kAll[] = {
    {"level01.txt", 2, 2},        {"level01_female.txt", 2, 3}, {"level02.txt", 3, 2},
    {"level03.txt", 4, 2, true},  {"level04.txt", 5, 2, true},  {"level05.txt", 6, 2, true},
    {"level06.txt", 7, 2, true},  {"level07.txt", 8, 2, true},  {"level08.txt", 9, 2, true},
    {"level09.txt", 10, 2},       {"level09_female.txt", 10, 3}, {"level10.txt", 11, 2, true},
};

// The menu walk of the level tests: the story, Play, the male panther and the level's button;
// the level's first frame is frame 194.
inline constexpr double kMenuLevelStart = 194.0 / 60.0;
inline std::string menuWalk(int level) {
  return "0.6 tap Canvas/Story/NextPage\n0.7 tap Canvas/Story/NextPage\n0.8 tap Canvas/Story/Continue\n"
         "1.0 tap Canvas/StartPanel/Play\n1.1 tap Canvas/SelectPlayer/Playbtn\n1.2 tap Canvas/LevelSelect/Level" +
         std::to_string(level) + "\n";
}

// Script lines moved `by` seconds later (comments dropped), as the level tests shift them.
inline std::string shiftedBy(const std::string& text, double by) {
  std::istringstream in(text);
  std::ostringstream out;
  std::string line;
  char buf[32];
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    const size_t space = line.find(' ');
    std::snprintf(buf, sizeof buf, "%.4f", std::stod(line.substr(0, space)) + by);
    out << buf << line.substr(space) << "\n";
  }
  return out.str();
}

inline std::string nameOf(const Walkthrough& w) {
  std::string n = w.file;
  return n.substr(0, n.find('.'));
}

// A run on the game's own content and catalogue, started in the walkthrough's scene with its
// hero as the command line's --scene and --hero leave them, and fed the script as the headless
// game feeds it.
class Player {
 public:
  explicit Player(const Walkthrough& w, int width = 1280, int height = 720) : w_(w) {
    testing_support::registerAllTypes();
    std::string err;
    app::RunDescription d;
    d.catalogue = iron::Catalogue::load(IRONSHIFT_TEST_DIR "/../content", err);
    if (!d.catalogue) throw std::runtime_error(err);
    d.prefs = std::make_unique<iron::SqlitePrefs>(":memory:");
    d.engine.width = width;
    d.engine.height = height;
    std::string text = w.script ? std::string(w.script)
                                : testing_support::readFile(IRONSHIFT_TEST_DIR "/../tools/levels/walkthroughs/" +
                                                            std::string(w.file));
    if (w.viaMenu) {
      const int level = w.scene - 1;
      d.prefSeeds.emplace_back("levelunlock" + std::to_string(level), level);
      d.scene = 1;
      text = menuWalk(level) + shiftedBy(text, kMenuLevelStart);
    } else {
      d.scene = w.scene;
      d.hero = w.hero;
    }
    run_ = std::make_unique<app::GameRun>(std::move(d));
    engine = &run_->engine();
    if (!app::parseScript(text, script_, err)) throw std::runtime_error(std::string(w.file) + ": " + err);
  }

  // Plays the script and `after` seconds more (the walkthrough checker's margin), calling `each`
  // after every frame of the walkthrough's level (not of a menu walk before it); with `upTo`, only
  // that many seconds of the run. False if the scene could not be started or a frame failed.
  bool play(const std::function<void(iron::Engine&)>& each, double after = 8, double upTo = 0) {
    if (!run_->start()) return false;
    const double last = script_.events.empty() ? 0 : script_.events.back().time;
    const long long frames = std::llround((upTo > 0 ? std::min(upTo, last + after) : last + after) * 60.0);
    app::ScriptFeeder feeder(script_);
    std::vector<iron::InputEvent> events;
    for (long long n = 0; n < frames; ++n) {
      events.clear();
      feeder.releaseTaps(events);
      feeder.feed(static_cast<double>(n) / 60.0, events, *run_);
      if (!run_->step(events, 1.0 / 60.0)) return false;
      if (engine->sceneIndex() == w_.scene) each(*engine);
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
  const iron::DeviceLog& device() const { return run_->deviceLog(); }

 private:
  Walkthrough w_;
  app::Script script_;
  std::unique_ptr<app::GameRun> run_;

 public:
  iron::Engine* engine = nullptr;  // the run's
};

}  // namespace walkthroughs
