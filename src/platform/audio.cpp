#include "iron/audio.h"

#include <cstdint>
#include <map>

#include "iron/content.h"
#include "iron/engine.h"

namespace iron {

namespace {

uint32_t le32(const std::string& b, size_t at) {
  return static_cast<uint32_t>(static_cast<uint8_t>(b[at])) | static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(b[at + 2])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
}
uint16_t le16(const std::string& b, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8);
}

// Sound files already found readable, by full path (many objects share one sound), with their
// lengths in seconds.
std::map<std::string, double>& checkedSounds() {
  static std::map<std::string, double> s;
  return s;
}

int g_nextLoopChannel = 0;

}  // namespace

bool checkWav(const std::string& b, std::string& why, double* seconds) {
  if (b.size() < 12 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 4, "WAVE") != 0) {
    why = "it does not start with a RIFF/WAVE header";
    return false;
  }
  bool fmt = false;
  double bytesPerSecond = 0;
  size_t at = 12;
  while (at + 8 <= b.size()) {
    const std::string id = b.substr(at, 4);
    const uint64_t size = le32(b, at + 4);
    const size_t body = at + 8;
    if (body + size > b.size()) {
      why = "its \"" + id + "\" chunk runs past the end of the file";
      return false;
    }
    if (id == "fmt ") {
      if (size < 16) {
        why = "its \"fmt \" chunk is too short";
        return false;
      }
      const uint16_t format = le16(b, body), channels = le16(b, body + 2), bits = le16(b, body + 14);
      const uint32_t rate = le32(b, body + 4);
      if (format != 1 && format != 3 && format != 0xFFFE) {
        why = "its samples are compressed (format " + std::to_string(format) + "); expected PCM or float";
        return false;
      }
      if (channels < 1 || channels > 8 || rate < 1000 || rate > 192000 ||
          (bits != 8 && bits != 16 && bits != 24 && bits != 32)) {
        why = "its format is not one the mixer plays (" + std::to_string(channels) + " channels, " +
              std::to_string(rate) + " Hz, " + std::to_string(bits) + " bits)";
        return false;
      }
      fmt = true;
      bytesPerSecond = static_cast<double>(rate) * channels * (bits / 8);
    } else if (id == "data") {
      if (!fmt) {
        why = "its \"data\" chunk comes before the \"fmt \" chunk";
        return false;
      }
      if (size == 0) {
        why = "it holds no samples";
        return false;
      }
      if (seconds) *seconds = static_cast<double>(size) / bytesPerSecond;
      return true;
    }
    at = body + size + (size & 1);
  }
  why = fmt ? "it has no \"data\" chunk" : "it has no \"fmt \" chunk";
  return false;
}

void AudioSource::describe(Fields<AudioSource>& f) {
  // The named sound must exist and be readable, or the scene does not load.
  f.custom("clip", FieldKind::String, [](AudioSource& a, const Json& v, LoadContext& ctx) {
     if (!readString(v, ctx, a.clip) || a.clip.empty()) return;
     const std::string rel = "sounds/" + a.clip + ".wav";
     const std::string who = a.gameObject->path() + ": AudioSource: ";
     if (!safeContentPath(rel)) {
       contentError(ctx, who + "expected a sound name (\"punch\" for content/sounds/punch.wav), got \"" + a.clip + "\"");
       return;
     }
     const std::string& root = contextScene(ctx).engine()->config().contentRoot;
     const std::string full = root + "/" + rel;
     if (auto it = checkedSounds().find(full); it != checkedSounds().end()) {
       a.seconds_ = it->second;
       return;
     }
     auto bytes = readContentFile(root, rel);
     if (!bytes) {
       contentError(ctx, who + "the sound file " + rel + " is missing");
       return;
     }
     std::string why;
     if (!checkWav(*bytes, why, &a.seconds_)) {
       contentError(ctx, who + "the sound file " + rel + " is not a readable WAV file: " + why);
       return;
     }
     checkedSounds()[full] = a.seconds_;
   })
      .num("volume", &AudioSource::volume)
      .flag("loop", &AudioSource::loop)
      .flag("playOnActivate", &AudioSource::playOnActivate)
      .handler("Click", &AudioSource::Click);
}

void AudioSource::play() {
  if (clip.empty()) {
    engine().contentFault(scene().file() + ": " + gameObject->path() + ": AudioSource has no clip to play",
                          "audio-noclip|" + gameObject->path());
    return;
  }
  if (loop && channel < 0) channel = g_nextLoopChannel++ % kLoopChannels;
  engine().playSound(clip, volume, loop, loop ? channel : -1, seconds_);
}

void AudioSource::Click() {
  // Off and on again, so that a sound object already left active clicks on this press too.
  gameObject->setActive(false);
  gameObject->setActive(true);
  if (!playOnActivate) play();
}

void AudioSource::stop() {
  if (channel >= 0) engine().stopSound(channel);
}

void AudioSource::onEnabled() {
  if (playOnActivate) play();
}

void AudioSource::onDisabled() {
  if (loop) stop();
}

AudioSource::~AudioSource() {
  // A scene that unloads takes its music with it.
  if (loop && channel >= 0 && gameObject && gameObject->scene() && gameObject->scene()->engine()) stop();
}

void registerAudioTypes(TypeRegistry& r) { r.add<AudioSource>("AudioSource"); }

}  // namespace iron
