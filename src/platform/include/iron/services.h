// What the engine is given by the app that runs it: the preferences store, sound output, the
// device (web pages, the screen's sleep, vibration) and the settings store, each behind an
// interface, with a recording device for headless runs and tests. Also the engine's log lines
// and random numbers.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace iron {

enum class PlatformKind { Desktop, Phone };

struct LogLine {
  uint64_t frame;
  std::string kind;  // "fault" (content fault), "debug", "warning"
  std::string text;
};

// A sound playing now: `frame` is when it started.
struct SoundPlayed {
  uint64_t frame;
  std::string name;
  int channel = -1;  // a looping sound's channel; -1 for a one-shot
  double ends = 0;   // a one-shot's end on the engine's audio clock (seconds)
  float pitch = 1;   // 1 as recorded
};

// The sounds list's channel for the car's engine hum, which the audio device synthesises.
inline constexpr int kHumChannel = 1 << 20;

// Uniform random numbers from a seeded generator (PCG32), the same on every platform.
class Random {
 public:
  explicit Random(uint64_t seed = 1) { reseed(seed); }
  void reseed(uint64_t seed);
  uint32_t next();
  // A float in [lo, hi], both ends possible.
  float range(float lo, float hi);
  // An int in [lo, hi).
  int range(int lo, int hi);

 private:
  uint64_t state_ = 0, inc_ = 0;
};

// Integers by string key, persistent across runs; a missing key reads 0.
class Prefs {
 public:
  virtual ~Prefs() = default;
  virtual int get(const std::string& key) = 0;
  virtual void set(const std::string& key, int value) = 0;
  virtual std::vector<std::pair<std::string, int>> all() = 0;
  // Told when a write in the middle of the session is refused (the store goes on in memory).
  virtual void onRefused(std::function<void(const std::string&)> tell) {}
};

// Sound output; the engine records what was started whatever the device.
class AudioDevice {
 public:
  virtual ~AudioDevice() = default;
  // `pitch` 1 as recorded; 1.08 plays it 8% higher and shorter.
  virtual void play(const std::string& sound, float volume, bool loop, int channelHint, float pitch = 1) {}
  virtual void stopChannel(int channel) {}
  virtual void pauseAll() {}
  virtual void resumeAll() {}
  // The engine hum: a looping tone whose pitch follows `pitch` (1 = base).
  virtual void setEngineHum(bool on, float pitch, float volume) {}
  // The player's volumes, 0..1: music (sounds whose name starts with "music") and the rest.
  virtual void setVolumes(float music, float sound) {}
};

// What the device does for the game beyond drawing and sound.
class Device {
 public:
  virtual ~Device() = default;
  virtual void openUrl(const std::string& url) {}
  virtual void setScreenAwake(bool on) {}
  // A short rumble or buzz: strength 0..1, seconds.
  virtual void vibrate(float strength, float seconds) {}
};

struct Settings;

// Where the player's settings are kept between runs.
class SettingsStore {
 public:
  virtual ~SettingsStore() = default;
  virtual const Settings& loaded() const = 0;
  virtual bool save(const Settings& s) = 0;
};

// A vibration the game asked for (strength 0..1, seconds), as the state file lists it.
struct VibrationPlayed {
  uint64_t frame;
  float strength, seconds;
};

// Records what the game asked of the device, with the frame it asked in, and passes it on to
// the real device if there is one: the state file and the tests read it.
class DeviceLog : public Device {
 public:
  explicit DeviceLog(Device* inner = nullptr) : inner_(inner) {}
  void passTo(Device* inner) { inner_ = inner; }
  // The frame counter the entries are stamped with (the engine's).
  void stampWith(const uint64_t* frame) { frame_ = frame; }
  void openUrl(const std::string& url) override;
  void setScreenAwake(bool on) override;
  void vibrate(float strength, float seconds) override;

  const std::vector<std::string>& openedUrls() const { return openedUrls_; }
  bool screenAwake() const { return screenAwake_; }
  const std::vector<VibrationPlayed>& vibrations() const { return vibrations_; }

 private:
  Device* inner_;
  const uint64_t* frame_ = nullptr;
  std::vector<std::string> openedUrls_;
  bool screenAwake_ = false;
  std::vector<VibrationPlayed> vibrations_;
};

// The services an engine is built with; it owns none of them, and stands in a silent one for
// each that is missing.
struct Services {
  Services(Prefs* p = nullptr) : prefs(p) {}  // a store alone, as most tests give
  Prefs* prefs = nullptr;
  AudioDevice* audio = nullptr;
  Device* device = nullptr;
  SettingsStore* settings = nullptr;
};

}  // namespace iron
