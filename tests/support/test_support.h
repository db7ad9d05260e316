// Small fixtures for tests: a content folder written from inline JSON and an engine on it
// (support/run_game.h runs the game executable and reads its state file).
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "iron/content.h"
#include "iron/engine.h"
#include "iron/input.h"
#include "iron/object.h"
#include "iron/scene.h"
#include "iron/settings.h"
#include "platform/prefs_sqlite.h"

namespace testing_support {

// A temporary content folder: catalogue, settings and scene files from strings.
class TempContent {
 public:
  TempContent();
  ~TempContent();
  // Scene `index` of the catalogue; scenes are listed in index order.
  void scene(int index, const std::string& json);
  void file(const std::string& relative, const std::string& text);
  void settings(const std::string& json);
  // Copies a file or folder of the game's own content (prefabs, clips, fonts...) in; the game's
  // settings file counts as settings given.
  void copyFromGame(const std::string& relative);
  const std::string& root() const { return root_; }
  void writeCatalogue();

 private:
  std::string root_;
  std::map<int, std::string> scenes_;
  bool settingsWritten_ = false;
};

// The services a test's engine is built with: sound that a test may send on to a device of its
// own once the engine is built, the device's log (passed on to a device of the test's, if any)
// and the settings store's writes.
struct TestServices {
  struct Audio : iron::AudioDevice {
    iron::AudioDevice* to = nullptr;
    void play(const std::string& s, float v, bool loop, int ch, float pitch) override {
      if (to) to->play(s, v, loop, ch, pitch);
    }
    void stopChannel(int ch) override {
      if (to) to->stopChannel(ch);
    }
    void pauseAll() override {
      if (to) to->pauseAll();
    }
    void resumeAll() override {
      if (to) to->resumeAll();
    }
    void setEngineHum(bool on, float pitch, float volume) override {
      if (to) to->setEngineHum(on, pitch, volume);
    }
    void setVolumes(float music, float sound) override {
      if (to) to->setVolumes(music, sound);
    }
  };
  struct Store : iron::SettingsStore {
    iron::Settings settings;
    std::vector<iron::Settings> saved;
    const iron::Settings& loaded() const override { return settings; }
    bool save(const iron::Settings& s) override {
      saved.push_back(s);
      return true;
    }
  };
  Audio audio;
  iron::DeviceLog device;
  Store settings;
  iron::Services with(iron::Prefs* prefs) {
    iron::Services s(prefs);
    s.audio = &audio;
    s.device = &device;
    s.settings = &settings;
    return s;
  }
};

// An engine on a temporary content folder with every game type registered and a memory
// preferences store; statics are reset first.
class TestGame {
 public:
  explicit TestGame(TempContent& content, iron::EngineConfig cfg = {});
  ~TestGame();
  bool start(int scene);
  // One frame of 1/60 s (or dt) with these events.
  bool frame(const std::vector<iron::InputEvent>& events = {}, double dt = 1.0 / 60.0);
  // Frames for `seconds` of real time.
  void run(double seconds, double dt = 1.0 / 60.0);
  iron::Engine& engine() { return *engine_; }
  iron::Scene& scene() { return engine_->scene(); }
  iron::GameObject* find(const std::string& path) { return engine_->scene().findByPath(path); }
  // Presses and releases a screen element the way a script's tap does.
  void tap(const std::string& path);
  std::vector<std::string> faults() const;

  iron::SqlitePrefs prefs{":memory:"};
  TestServices services;

 private:
  std::shared_ptr<iron::Catalogue> catalogue_;
  std::unique_ptr<iron::Engine> engine_;
};

void registerAllTypes();


std::string tempPath(const std::string& name);

// Forks a writer that stores value after value until it is killed, calling `report(v)` each time
// a store of `v` has returned; kills it after `delay` and returns the last value it reported, or
// `none` when it reported none; `killed` is false when the writer ended by itself (or never ran).
using Report = std::function<void(long)>;
struct KilledWriter {
  long reported;
  bool killed;
};
KilledWriter killWriterAfter(std::chrono::microseconds delay, long none,
                             const std::function<void(const Report&)>& writeForever);
std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& text);

// A touch event of one finger at a point of the screen.
inline iron::InputEvent touch(iron::InputEvent::Kind kind, int64_t finger, iron::vec2 px) {
  iron::InputEvent e{kind};
  e.finger = finger;
  e.pos = px;
  return e;
}

}  // namespace testing_support
