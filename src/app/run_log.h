// The small objects beside a GameRun in the native loop: the script feeder that puts a script's
// events into the frames they are due in, the recorder that writes a run as a script that replays
// it, and the digest writer that hashes the state after every frame.
#pragma once

#include <fstream>
#include <string>
#include <vector>

#include "app/script.h"
#include "iron/input.h"

namespace iron {
class Engine;
}

namespace app {

class GameRun;
struct Options;

class ScriptFeeder {
 public:
  explicit ScriptFeeder(const Script& script) : script_(script) {}
  // Taps lift one frame after they went down: the last frame's taps, released.
  void releaseTaps(std::vector<iron::InputEvent>& events);
  // The events due by `time` (real seconds from the run's start); the app's going to the
  // background and coming back go to the run.
  void feed(double time, std::vector<iron::InputEvent>& events, GameRun& run);

 private:
  const Script& script_;
  size_t next_ = 0;
  std::vector<iron::InputEvent> tapReleases_;
};

// A file written through the run: false, told on stderr, when it cannot be opened or when any of
// it did not reach the disk by its close.
class RunFile {
 public:
  bool open(const char* option, const std::string& path);
  bool close();
  bool isOpen() const { return out_.is_open(); }
  std::ofstream& out() { return out_; }

 private:
  std::ofstream out_;
  std::string option_, path_;
};

// Writes the run's settings as a recording's header, then each frame's time, the app's trips to
// the background and back since the frame before, and the frame's events. Everything is written
// at the frame's start on the replay's clock, the sum of the frames' times before it: a replay
// feeds each line to the very frame it came in, whatever time passed while no frame ran (the
// game frozen in the background), and a trip that froze the game replays within one frame.
class InputRecorder {
 public:
  bool open(const std::string& path, const Options& o);
  void frame(double dt, const std::vector<bool>& appChanges, const std::vector<iron::InputEvent>& events);
  bool close() { return file_.close(); }

 private:
  RunFile file_;
  double clock_ = 0;
};

// One line a frame: the frame's number and the state's digest.
class DigestWriter {
 public:
  bool open(const std::string& path);
  void frame(iron::Engine& engine);
  bool close() { return file_.close(); }

 private:
  RunFile file_;
};

}  // namespace app
