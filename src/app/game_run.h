// One run of the game, whatever drives it: the native loop, the browser's animation frames, the
// tests and the benchmarks build a GameRun from a description and step it by (events, dt).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "iron/engine.h"
#include "platform/backend.h"

namespace iron {
class Catalogue;
}

namespace app {

// What a run is made of. The front end builds the pieces that differ between platforms (the
// window or its stand-in, the sound, the stores and the device); the run wires them to an engine.
struct RunDescription {
  std::shared_ptr<iron::Catalogue> catalogue;
  iron::EngineConfig engine;  // the content root is the catalogue's
  std::unique_ptr<iron::Backend> backend;  // null: the headless stand-in
  std::unique_ptr<iron::AudioDevice> audio;  // null: silence
  std::unique_ptr<iron::Prefs> prefs;  // the progress store
  std::unique_ptr<iron::SettingsStore> settings;  // null: the defaults, kept in memory
  std::unique_ptr<iron::Device> device;  // the real device behind the run's log; null: none
  std::vector<std::string> warnings;  // what opening the stores had to say, for the game's log
  std::vector<std::pair<std::string, int>> prefSeeds;  // stored before the first scene
  std::vector<std::string> removeAtEnd;  // temporary files, removed once the stores are closed
  std::optional<int> hero;  // a hero picked before the game starts, as the menu would leave it
  int scene = 0;  // the first scene
  bool rendered = false;  // each frame drawn to the window
};

class GameRun {
 public:
  explicit GameRun(RunDescription description);
  ~GameRun();
  GameRun(const GameRun&) = delete;

  // Loads the first scene; false with the reason in error().
  bool start();
  // Adds the window's events of this frame and follows the app to the background and back;
  // false once the window was closed (the game then quits at its next frame).
  bool pollWindow(std::vector<iron::InputEvent>& events);
  // The app went to the background (true) or came back (false).
  void setBackground(bool away);
  // The trips to the background and back since the last frame ran, in order (true: away), which
  // a recording writes down with that frame's events.
  const std::vector<bool>& appChanges() const { return appChanges_; }
  // One frame of `dt` real seconds with these events, drawn when the run is rendered. While the
  // game is frozen in the background no frame runs. False when the run must end.
  bool step(const std::vector<iron::InputEvent>& events, double dt);
  bool frozen() const { return engine_->frozen(); }

  iron::Engine& engine() { return *engine_; }
  iron::Backend& backend() { return *description_.backend; }
  iron::Prefs& prefs() { return *description_.prefs; }
  const iron::DeviceLog& deviceLog() const { return log_; }
  bool failed() const { return engine_->failed() || !error_.empty(); }
  const std::string& error() const { return error_.empty() ? engine_->error() : error_; }

 private:
  RunDescription description_;
  iron::DeviceLog log_;
  std::unique_ptr<iron::Engine> engine_;
  std::string error_;
  bool away_ = false;
  std::vector<bool> appChanges_;
};

}  // namespace app
