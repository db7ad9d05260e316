#include "iron/engine.h"

#include <algorithm>
#include <cstdio>

#include "iron/content.h"
#include "iron/object.h"
#include "iron/scene.h"
#include "iron/ui.h"

namespace iron {

namespace {
AudioDevice gSilence;
Device gNoDevice;
}  // namespace

Engine::Engine(EngineConfig config, std::shared_ptr<const Catalogue> catalogue, Services services, StaticList statics)
    : random(config.seed),
      config_(std::move(config)),
      catalogue_(std::move(catalogue)),
      prefs_(services.prefs),
      statics_(std::move(statics)),
      ui_(std::make_unique<UiSystem>(*this)),
      audio_(services.audio ? services.audio : &gSilence),
      device_(services.device ? services.device : &gNoDevice),
      settingsStore_(services.settings) {
  input.screenWidth = config_.width;
  input.screenHeight = config_.height;
  if (settingsStore_) {
    settings = settingsStore_->loaded();
    audio_->setVolumes(settings.musicVolume, settings.soundVolume);
  }
}

void Engine::addSystem(std::unique_ptr<System> s) {
  systemTypes_.push_back(&typeid(*s));
  systems_.push_back(std::move(s));
}

Engine::~Engine() {
  if (scene_)
    for (auto& s : systems_) s->sceneUnloading(*scene_);
  scheduler.clear();
  scene_.reset();
  systems_.clear();
}

int Engine::sceneIndex() const { return scene_ ? scene_->index() : -1; }

void Engine::loadScene(int index, bool reset) {
  pendingLoad_ = index;
  pendingReset_ = pendingReset_ || reset;
}

void Engine::prepareScene(int index) {
  if (index < 0 || static_cast<size_t>(index) >= catalogue_->scenes.size()) return;
  std::vector<std::string> errors;
  prepared_ = iron::compileScene(*this, index, errors);
}

void Engine::keepScreenAwake(bool on) { device_->setScreenAwake(on); }

void Engine::openUrl(const std::string& url) {
  // Only web addresses, and only through the platform's own call.
  if (url.rfind("https://", 0) != 0 && url.rfind("http://", 0) != 0) {
    warn("refused to open a page that is not an http or https address: " + url);
    return;
  }
  device_->openUrl(url);
}

void Engine::debugLog(const std::string& text) {
  log_.push_back({time.frame, "debug", text});
  std::fprintf(stdout, "%s\n", text.c_str());
}

void Engine::warn(const std::string& text) {
  log_.push_back({time.frame, "warning", text});
  std::fprintf(stderr, "ironshift: warning: %s\n", text.c_str());
}

void Engine::contentFault(const std::string& text, const std::string& onceKey) {
  if (!onceKey.empty() && !faultsSeen_.insert(std::to_string(sceneLoads_) + "|" + onceKey).second) return;
  log_.push_back({time.frame, "fault", text});
  std::fprintf(stderr, "ironshift: content fault: %s\n", text.c_str());
}

void Engine::playSound(const std::string& name, float volume, bool loop, int channel, double seconds, float pitch) {
  if (loop && channel >= 0) std::erase_if(sounds_, [&](const SoundPlayed& s) { return s.channel == channel; });
  sounds_.push_back({time.frame, name, loop ? channel : -1, audioClock_ + (seconds > 0 ? seconds : 0), pitch});
  audio_->play(name, volume, loop, channel, pitch);
}

void Engine::setEngineHum(bool on, float pitch, float volume) {
  auto hum = std::find_if(sounds_.begin(), sounds_.end(), [](const SoundPlayed& s) { return s.channel == kHumChannel; });
  if (!on && hum != sounds_.end()) sounds_.erase(hum);
  else if (on && hum != sounds_.end()) hum->pitch = pitch;
  else if (on) sounds_.push_back({time.frame, "engine", kHumChannel, 0, pitch});
  audio_->setEngineHum(on, pitch, volume);
}

void Engine::stopSound(int channel) {
  if (channel < 0) return;
  std::erase_if(sounds_, [&](const SoundPlayed& s) { return s.channel == channel; });
  audio_->stopChannel(channel);
}

void Engine::pauseAudio() {
  audioPaused_ = true;
  audio_->pauseAll();
}

void Engine::resumeAudio() {
  audioPaused_ = false;
  audio_->resumeAll();
}

void Engine::suspend() {
  // Progress is committed at each write; nothing is buffered to flush. A level comes back paused.
  pauseAudio();
  requestPause();
}

void Engine::enterBackground() {
  if (away_) return;
  away_ = true;
  audioPausedBeforeAway_ = audioPaused_;
  if (hasScene() && ui_->pauseOffered()) {
    suspend();
    return;
  }
  frozen_ = true;
  audio_->pauseAll();
}

void Engine::leaveBackground() {
  if (!away_) return;
  away_ = false;
  if (frozen_) {
    frozen_ = false;
    if (!audioPaused_) audio_->resumeAll();
    return;
  }
  // Sound plays again unless the game had paused it itself, before or since (a level that shows
  // its pause panel stops time).
  if (!audioPausedBeforeAway_ && time.timeScale != 0) resumeAudio();
}

void Engine::applySettings() {
  audio_->setVolumes(settings.musicVolume, settings.soundVolume);
  if (settingsStore_) settingsStore_->save(settings);
}

void Engine::vibrate(float strength, float seconds) {
  if (!settings.vibration || !(strength > 0) || !(seconds > 0)) return;
  strength = strength > 1 ? 1.0f : strength;
  seconds = seconds > 2 ? 2.0f : seconds;
  device_->vibrate(strength, seconds);
}

void DeviceLog::openUrl(const std::string& url) {
  openedUrls_.push_back(url);
  if (inner_) inner_->openUrl(url);
}

void DeviceLog::setScreenAwake(bool on) {
  screenAwake_ = on;
  if (inner_) inner_->setScreenAwake(on);
}

void DeviceLog::vibrate(float strength, float seconds) {
  vibrations_.push_back({frame_ ? *frame_ : 0, strength, seconds});
  if (inner_) inner_->vibrate(strength, seconds);
}

bool Engine::start(int index) {
  if (index < 0 || static_cast<size_t>(index) >= catalogue_->scenes.size()) {
    error_ = "scene " + std::to_string(index) + " is not in the catalogue (0 to " +
             std::to_string(static_cast<int>(catalogue_->scenes.size()) - 1) + ")";
    return false;
  }
  pendingLoad_ = index;
  return applyLoad();
}

bool Engine::applyLoad() {
  const int index = pendingLoad_;
  const bool reset = pendingReset_;
  pendingLoad_ = -1;
  pendingReset_ = false;
  if (index < 0 || static_cast<size_t>(index) >= catalogue_->scenes.size()) {
    error_ = "a scene load asked for scene " + std::to_string(index) + ", which is not in the catalogue";
    contentFault(error_);
    return false;
  }
  // The old scene ends: its objects, sequences, pending calls and held presses.
  if (scene_) {
    for (auto& s : systems_) s->sceneUnloading(*scene_);
    ui_->sceneUnloading();
  }
  scheduler.clear();
  scene_.reset();
  sounds_.clear();  // the loops stopped with their objects; the one-shots belonged to the scene left
  ++sceneLoads_;
  LoadResult r = iron::loadScene(*this, index, prepared_.get());
  prepared_.reset();
  if (!r.scene) {
    error_.clear();
    for (auto& e : r.errors) {
      contentFault(e);
      error_ += (error_.empty() ? "" : "\n") + e;
    }
    return false;
  }
  scene_ = std::move(r.scene);
  if (reset) {
    time.timeScale = 1;
    resumeAudio();
  }
  for (auto& s : systems_) s->sceneLoaded(*scene_);
  scene_->start();
  return true;
}

bool Engine::frame(const std::vector<InputEvent>& events, double realDt) {
  if (!scene_) return false;
  // 1. Time and input, fixed for the whole frame. A frame after a stall does not jump.
  if (realDt > 0.5) realDt = 0.5;
  if (realDt < 0) realDt = 0;
  time.frame += 1;
  time.unscaledDeltaTime = static_cast<float>(realDt);
  time.deltaTime = static_cast<float>(realDt * time.timeScale);
  time.clock += realDt * time.timeScale;
  time.realTime += realDt;
  if (!audioPaused_) audioClock_ += realDt;
  scheduler.frame = time.frame;
  scheduler.clock = time.clock;
  input.beginFrame(events, static_cast<float>(realDt));

  // 2. Creation steps of behaviours that became active and enabled since the last frame.
  scene_->runCreation();

  // 3. UI dispatch: fingers, the mouse and key bindings reach buttons and kits.
  ui_->dispatch(events);

  // 4. Fixed steps.
  accumulator_ += realDt * time.timeScale;
  const double step = time.fixedDeltaTime;
  int steps = 0;
  while (accumulator_ + 1e-9 >= step && steps < 25) {
    time.inFixedStep = true;
    scene_->runPhysics();
    for (auto& s : systems_) s->fixedStep(time.fixedDeltaTime);
    time.inFixedStep = false;
    accumulator_ -= step;
    ++steps;
  }
  if (steps == 25 && accumulator_ > step) accumulator_ = 0;
  if (accumulator_ < 0) accumulator_ = 0;
  for (auto& s : systems_) s->afterFixedSteps(static_cast<float>(accumulator_ / step));

  // 5. Per-frame steps.
  scene_->runUpdate();
  for (auto& s : systems_) s->afterUpdate();

  // 6. Timed sequences, delayed and repeating calls.
  scheduler.tick();

  // 7. Animation by the scaled frame time.
  scene_->runAnimate(time.deltaTime);

  // 8. Late steps, then what the frame shows (the camera views).
  scene_->runLate();
  for (auto& s : systems_) s->afterLate();

  // 9. End of frame: a quit ends the run here; then destruction; then the screen's layout, after
  // the destruction, since the renderer walks the draw list once the frame is over and must find
  // no element freed in it; then a requested load.
  pauseRequested_ = false;
  std::erase_if(sounds_, [&](const SoundPlayed& s) { return s.channel < 0 && s.ends <= audioClock_; });
  if (quitRequested_) {
    ui_->layout();
    return false;
  }
  scene_->endFrame();
  ui_->advanceLeaving(time.unscaledDeltaTime);
  ui_->layout();
  if (pendingLoad_ >= 0 && !applyLoad()) return false;
  return true;
}

}  // namespace iron
