// The engine: time, input, the scheduler, the current scene and its systems, and the frame in
// the one order that every run follows.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <typeinfo>
#include <vector>

#include "iron/input.h"
#include "iron/object_fwd.h"
#include "iron/scheduler.h"
#include "iron/services.h"
#include "iron/settings.h"
#include "iron/statics.h"
#include "iron/time.h"

namespace iron {

struct CompiledScene;

class UiSystem;
class Catalogue;

// A service that lives beside the scene (physics, navigation, rendering state) and is told
// about loads and fixed steps.
class System {
 public:
  virtual ~System() = default;
  virtual void sceneLoaded(Scene& scene) {}
  virtual void sceneUnloading(Scene& scene) {}
  // After every behaviour's physics step: the physics world steps and dispatches triggers.
  virtual void fixedStep(float dt) {}
  // After the frame's fixed steps; alpha is the fraction of a step left in the accumulator.
  virtual void afterFixedSteps(float alpha) {}
  // After the per-frame steps and before the late steps.
  virtual void afterUpdate() {}
  // After the late steps: what the frame shows is placed (the camera views).
  virtual void afterLate() {}
};

struct EngineConfig {
  std::string contentRoot;
  PlatformKind platform = PlatformKind::Desktop;
  int width = 1280, height = 720;
  uint64_t seed = 1;
  bool headless = true;
  // The 3D view at the render scale setting whatever the frame rate (benchmarks); headless runs
  // keep it so too.
  bool fixedResolution = false;
};

class Engine {
 public:
  Engine(EngineConfig config, std::shared_ptr<const Catalogue> catalogue, Services services, StaticList statics);
  ~Engine();
  Engine(const Engine&) = delete;

  // --- services for behaviours -------------------------------------------------------------
  Time time;
  InputState input;
  Scheduler scheduler;
  Random random;
  Prefs& prefs() { return *prefs_; }
  Scene& scene() { return *scene_; }
  bool hasScene() const { return scene_ != nullptr; }
  int sceneIndex() const;
  PlatformKind platform() const { return config_.platform; }
  const EngineConfig& config() const { return config_; }
  UiSystem& ui() { return *ui_; }
  const Catalogue& catalogue() const { return *catalogue_; }

  // Requests a scene load at the end of this frame. "Reset" loads also set time scale 1 and
  // resume audio as they take effect.
  void loadScene(int index, bool reset = false);
  // Reads and compiles scene `index` now, so that its load later only builds it (a scene to come
  // prepared while the one shown waits). Nothing changes if it has faults: the load tells them.
  void prepareScene(int index);
  void quit() { quitRequested_ = true; }
  bool quitRequested() const { return quitRequested_; }
  void keepScreenAwake(bool on);
  // Opens a web page through the device (http and https addresses only).
  void openUrl(const std::string& url);
  void debugLog(const std::string& text);
  void warn(const std::string& text);
  // A content fault: logged with its frame; `onceKey` logs it only the first time.
  void contentFault(const std::string& text, const std::string& onceKey = {});
  const std::vector<LogLine>& log() const { return log_; }

  // Starts a sound; a one-shot lasts `seconds`, a loop plays on `channel` until stopSound().
  // `pitch` 1 plays it as recorded (1.08: 8% higher and shorter).
  void playSound(const std::string& name, float volume = 1, bool loop = false, int channel = -1, double seconds = 0,
                 float pitch = 1);
  // The car's engine hum at `pitch` (1 = as recorded); listed among the sounds as "engine" while on.
  void setEngineHum(bool on, float pitch, float volume);
  void stopSound(int channel);
  void pauseAudio();
  void resumeAudio();
  bool audioPaused() const { return audioPaused_; }
  // The sounds playing now, in the order they started: a one-shot until it has played out, a
  // loop until it is stopped; leaving a scene ends the list of its sounds.
  const std::vector<SoundPlayed>& sounds() const { return sounds_; }
  AudioDevice& audio() { return *audio_; }

  // The player's settings (read from the settings store at construction). After changing them,
  // applySettings() puts the volumes through to the audio device and stores them.
  Settings settings;
  void applySettings();
  // A short rumble or buzz through the device, if the player's vibration setting is on.
  void vibrate(float strength, float seconds);
  // A level should show its pause panel: the app went to the background in this frame. Holds
  // for the rest of the frame in which it was asked.
  void requestPause() { pauseRequested_ = true; }
  bool pauseRequested() const { return pauseRequested_; }

  const StaticList& statics() const { return statics_; }

  // The system of exactly this type, or null: found by its type, without a cast.
  template <class T>
  T* system() const {
    for (size_t i = 0; i < systems_.size(); ++i)
      if (*systemTypes_[i] == typeid(T)) return static_cast<T*>(systems_[i].get());
    return nullptr;
  }
  void addSystem(std::unique_ptr<System> s);

  // --- running ----------------------------------------------------------------------------
  // Loads the first scene now; false (with the reason in error()) if it cannot be loaded.
  bool start(int sceneIndex);
  // One frame of `realDt` seconds with these input events. False when the run must end: the
  // game quit, or a scene could not be loaded (error() says why).
  bool frame(const std::vector<InputEvent>& events, double realDt);
  const std::string& error() const { return error_; }
  bool failed() const { return !error_.empty(); }
  uint64_t sceneLoads() const { return sceneLoads_; }
  // Called when the app goes to the background: the clock stops, progress is on disk.
  void suspend();
  // The app went to the background or came back. Where the screen offers a pause (a pause
  // button is shown), sound pauses and the level shows its pause panel in its next frame, as
  // suspend() asks. Anywhere else (a briefing, a cut-in, the kill camera, a menu) the game stands
  // still where it is: the loop runs no frame while frozen(), the platform holds the sound
  // without the game's pause flag, and coming back the game goes on from the very frame it left.
  void enterBackground();
  void leaveBackground();
  bool frozen() const { return frozen_; }

 private:
  bool applyLoad();

  EngineConfig config_;
  std::shared_ptr<const Catalogue> catalogue_;
  Prefs* prefs_;
  StaticList statics_;
  std::unique_ptr<Scene> scene_;
  std::unique_ptr<UiSystem> ui_;
  AudioDevice* audio_;
  Device* device_;
  SettingsStore* settingsStore_;
  std::vector<std::unique_ptr<System>> systems_;
  std::vector<const std::type_info*> systemTypes_;  // each system's own type, side by side
  double accumulator_ = 0;
  int pendingLoad_ = -1;
  std::shared_ptr<const CompiledScene> prepared_;
  bool pendingReset_ = false;
  bool quitRequested_ = false;
  bool audioPaused_ = false;
  std::vector<LogLine> log_;
  std::set<std::string> faultsSeen_;
  std::vector<SoundPlayed> sounds_;
  double audioClock_ = 0;  // real seconds of unpaused audio, for the one-shots' ends
  bool pauseRequested_ = false;
  bool away_ = false, frozen_ = false;
  bool audioPausedBeforeAway_ = false;
  std::string error_;
  uint64_t sceneLoads_ = 0;
};

}  // namespace iron
