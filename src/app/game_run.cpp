/*
 * Builds an engine from a run description, feeds it input frame by frame and takes it all down in
 * order. The constructor wires stores, sound and device log to the engine; start loads the first
 * scene, after which a front end with a window calls pollWindow and then step for each frame.
 * Trips to the background gather in appChanges_ until a frame runs.
 */
#include "app/game_run.h"

#include <filesystem>

#include "iron/content.h"
#include "platform/systems.h"
#include "shell/game_state.h"

namespace app {

GameRun::GameRun(RunDescription description) : description_(std::move(description)), log_(description_.device.get()) {
  RunDescription& d = description_;
  if (!d.backend) d.backend = std::make_unique<iron::Backend>();
  // Seeds are stored before the engine is built on these prefs.
  for (auto& [key, value] : d.prefSeeds) d.prefs->set(key, value);
  iron::EngineConfig cfg = d.engine;
  cfg.contentRoot = d.catalogue->root;
  iron::Services services(d.prefs.get());
  services.audio = d.audio.get();
  services.device = &log_;
  services.settings = d.settings.get();
  game::resetSharedStatics();
  engine_ = std::make_unique<iron::Engine>(cfg, d.catalogue, services, game::sharedStatics());
  log_.stampWith(&engine_->time.frame);
  for (const std::string& w : d.warnings) engine_->warn(w);
  // A progress write refused later in the session is told as the start-up ones are.
  d.prefs->onRefused([e = engine_.get()](const std::string& w) { e->warn(w); });
  iron::attachCoreSystems(*engine_);
  if (d.hero) game::preselectHero(*d.hero);
  for (int code : d.backend->keysHeldAtStart()) engine_->input.setInitiallyHeld(code);
}

GameRun::~GameRun() {
  // The callback holds a raw engine pointer, so it goes before the engine. The stores outlive the
  // engine, which was given raw pointers to them, and close before their files are removed.
  description_.prefs->onRefused(nullptr);
  engine_.reset();
  description_.prefs.reset();
  description_.settings.reset();
  for (const std::string& path : description_.removeAtEnd) {
    std::error_code ec;
    std::filesystem::remove(path, ec);
  }
}

bool GameRun::start() { return engine_->start(description_.scene); }

bool GameRun::pollWindow(std::vector<iron::InputEvent>& events) {
  const bool open = backend().pollEvents(events);
  if (!open) {
    setBackground(false);  // a window closed while away still ends the run
    engine_->quit();
  }
  bool away = false;
  if (backend().backgroundChanged(away)) setBackground(away);
  return open;
}

void GameRun::setBackground(bool away) {
  // A repeated report is dropped, so appChanges_ alternates between true and false.
  if (away == away_) return;
  away_ = away;
  appChanges_.push_back(away);
  away ? engine_->enterBackground() : engine_->leaveBackground();
}

bool GameRun::step(const std::vector<iron::InputEvent>& events, double dt) {
  // Returning before the clear keeps the recorded trips for the next frame that runs.
  if (engine_->frozen()) return true;
  appChanges_.clear();
  const bool goOn = engine_->frame(events, dt);
  if (description_.rendered) backend().render(*engine_, true);
  return goOn;
}

}  // namespace app
