/*
 * Puts a script's events into the frames they are due in, and writes a run's recording and its
 * digest as it goes. A pass of the loop calls releaseTaps before feed, so a tap fed in one pass
 * lifts in the next. The recorder and the digest writer both write through RunFile; given an empty
 * path they leave it closed, and their later calls then do nothing.
 */
#include "app/run_log.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/game_run.h"
#include "app/options.h"
#include "app/state_dump.h"
#include "iron/engine.h"

namespace app {

void ScriptFeeder::releaseTaps(std::vector<iron::InputEvent>& events) {
  events.insert(events.end(), tapReleases_.begin(), tapReleases_.end());
  tapReleases_.clear();
}

void ScriptFeeder::feed(double time, std::vector<iron::InputEvent>& events, GameRun& run) {
  // The slack of 1e-9 absorbs rounding in the summed frame times: eight frames of 0.1 add up to
  // 0.7999999999999999, and an event at 0.8 must still go into that frame.
  while (next_ < script_.events.size() && script_.events[next_].time <= time + 1e-9) {
    const ScriptEvent& se = script_.events[next_++];
    if (se.app != 0) {
      run.setBackground(se.app > 0);
      continue;
    }
    events.push_back(se.event);
    if (se.tap) {
      iron::InputEvent up = se.event;
      up.kind = iron::InputEvent::Release;
      tapReleases_.push_back(up);
    }
  }
}

bool RunFile::open(const char* option, const std::string& path) {
  option_ = option;
  path_ = path;
  out_.open(path);
  if (out_.is_open()) return true;
  std::fprintf(stderr, "ironshift: %s %s: cannot be written (%s)\n", option, path.c_str(), std::strerror(errno));
  return false;
}

bool RunFile::close() {
  if (!out_.is_open()) return true;
  out_.close();
  // The stream remembers an earlier write that failed, so this one test after the last flush
  // answers for the whole run.
  if (out_) return true;
  std::fprintf(stderr, "ironshift: %s %s: could not be written whole\n", option_.c_str(), path_.c_str());
  return false;
}

bool InputRecorder::open(const std::string& path, const Options& o) {
  if (path.empty()) return true;
  if (!file_.open("--record", path)) return false;
  std::ofstream& out = file_.out();
  out << "#! seed " << o.seed << "\n#! platform " << o.platform << "\n#! size " << o.width << "x" << o.height
      << "\n#! scene " << o.scene << "\n#! hero " << (o.heroGiven || o.sceneGiven ? o.hero : 0) << "\n";
  for (auto& kv : o.prefSeeds) out << "#! pref " << kv << "\n";
  return true;
}

void InputRecorder::frame(double dt, const std::vector<bool>& appChanges, const std::vector<iron::InputEvent>& events) {
  if (!file_.isOpen()) return;
  std::ofstream& out = file_.out();
  out << "frame " << formatDouble(dt) << "\n";
  for (bool away : appChanges) out << formatDouble(clock_) << (away ? " background\n" : " foreground\n");
  for (auto& e : events) out << formatEvent(clock_, e) << "\n";
  clock_ += dt;
}

bool DigestWriter::open(const std::string& path) { return path.empty() || file_.open("--digest", path); }

void DigestWriter::frame(iron::Engine& engine) {
  // std::dec puts the stream back, or the next frame number would come out in hexadecimal.
  if (file_.isOpen()) file_.out() << engine.time.frame << " " << std::hex << stateDigest(engine) << std::dec << "\n";
}

}  // namespace app
