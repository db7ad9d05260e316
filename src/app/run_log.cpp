#include "app/run_log.h"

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

void InputRecorder::open(const std::string& path, const Options& o) {
  if (path.empty()) return;
  out_.open(path);
  out_ << "#! seed " << o.seed << "\n#! platform " << o.platform << "\n#! size " << o.width << "x" << o.height
       << "\n#! scene " << o.scene << "\n#! hero " << (o.heroGiven || o.sceneGiven ? o.hero : 0) << "\n";
  for (auto& kv : o.prefSeeds) out_ << "#! pref " << kv << "\n";
}

void InputRecorder::frame(double dt, double start, const std::vector<iron::InputEvent>& events) {
  if (!out_.is_open()) return;
  out_ << "frame " << formatDouble(dt) << "\n";
  for (auto& e : events) out_ << formatEvent(start, e) << "\n";
}

void DigestWriter::open(const std::string& path) {
  if (!path.empty()) out_.open(path);
}

void DigestWriter::frame(iron::Engine& engine) {
  if (out_.is_open()) out_ << engine.time.frame << " " << std::hex << stateDigest(engine) << std::dec << "\n";
}

}  // namespace app
