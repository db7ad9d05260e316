// The monkey: the real game's content played in-process by a seeded random player that touches,
// drags, taps the buttons on screen and presses keys, scene after scene of the catalogue.
#pragma once

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "iron/content.h"
#include "iron/engine.h"
#include "platform/prefs_sqlite.h"

namespace monkey {

// Resident memory of this process in KiB (VmRSS of /proc/self/status), 0 if unknown.
long residentKiB();
// Bytes the allocator holds for live blocks right now.
size_t heapInUse();

struct Counts {
  uint64_t frames = 0, touches = 0, taps = 0, keys = 0, loads = 0, restarts = 0, quits = 0;
};

class Monkey {
 public:
  // The game's own content folder and catalogue.
  Monkey(uint64_t seed, std::string contentRoot);
  ~Monkey();

  int sceneCount() const { return static_cast<int>(catalogue_->scenes.size()); }
  // A fresh engine (statics reset, as the game starts) showing `scene`, with this menu hero.
  // False if the scene cannot be loaded.
  bool restart(int scene, int hero);
  // Asks the game to load `scene` at the end of the next frame, as a level's buttons do.
  void load(int scene);
  // One frame of `dt` seconds: with random input when `wild`, none otherwise. A quit (the exit
  // dialog) restarts the engine on the same scene. False if the game failed (error() says why).
  bool frame(double dt, bool wild);
  iron::Engine& engine() { return *engine_; }
  const iron::DeviceLog& device() const { return *device_; }
  const std::string& error() const { return error_; }
  // Content faults of every engine of this run, with the scene they were logged in.
  const std::vector<std::string>& faults() const { return faults_; }
  const Counts& counts() const { return counts_; }

 private:
  struct Finger {
    int64_t id;
    iron::vec2 pos;
    int framesLeft;
  };
  struct Held {
    int code;
    int framesLeft;
  };
  struct Pressed {
    std::string path;
    int framesLeft;
  };
  std::vector<iron::InputEvent> randomInput();
  void collectFaults();
  float uniform(float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng_); }
  int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  bool chance(double p) { return std::bernoulli_distribution(p)(rng_); }

  std::string root_;
  std::shared_ptr<const iron::Catalogue> catalogue_;
  std::unique_ptr<iron::SqlitePrefs> prefs_;
  std::unique_ptr<iron::DeviceLog> device_;  // what the engine asked of the device
  std::unique_ptr<iron::Engine> engine_;
  std::mt19937_64 rng_;
  uint64_t seed_;
  int hero_ = 2;
  size_t logSeen_ = 0;
  std::vector<Finger> fingers_;
  std::vector<Held> keys_;
  std::vector<Pressed> presses_;
  int64_t nextFinger_ = 1;
  std::vector<std::string> faults_;
  std::string error_;
  Counts counts_;
};

}  // namespace monkey
