// Application services the behaviours call: quitting, the screen-awake setting, web pages, the
// platform kind, the debug log, random numbers, sound output and the preferences store.
#pragma once

#include <cstdint>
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

}  // namespace iron
