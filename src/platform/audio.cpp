/*
 * Checks WAV and Ogg Vorbis files while a scene is being read, then starts and stops them as
 * objects become active or inactive. Reading a component's "clip" loads the file, runs the
 * matching checker over its bytes and stores the length in seconds, which play() later hands to
 * the engine. Names that pass go into a process-wide cache, so a sound shared by many objects is
 * parsed once. Looping sources also draw a mixer channel from a shared counter on their first play
 * and keep it, which is how stop() knows what to silence.
 */
#include "iron/audio.h"

#include <array>
#include <cstdint>
#include <map>

#include "iron/content.h"
#include "iron/engine.h"
#include "iron/object.h"
#include "iron/scene.h"
#include "platform/files.h"

namespace iron {

namespace {

// Reads four bytes, lowest first: 10 27 00 00 gives 0x2710, or 10000. Each char goes through
// uint8_t first, because a signed char of 0x80 or above would otherwise spread its sign over the
// higher bits. The caller must make sure that at + 3 is inside the string.
uint32_t le32(const std::string& b, size_t at) {
  return static_cast<uint32_t>(static_cast<uint8_t>(b[at])) | static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(b[at + 2])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
}
uint16_t le16(const std::string& b, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8);
}

uint64_t le64(const std::string& b, size_t at) { return le32(b, at) | static_cast<uint64_t>(le32(b, at + 4)) << 32; }

// The checksum of an Ogg page of n bytes at `at`, its own checksum field counted as zeros.
uint32_t oggChecksum(const std::string& b, size_t at, size_t n) {
  // Built on the first call and kept: entry i is the remainder of byte i, fed in from the top bit,
  // under the polynomial 0x04C11DB7. The loop below must shift the same way, with a start value of
  // 0 and no final inversion, or no page would match.
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t r = i << 24;
      for (int k = 0; k < 8; ++k) r = (r & 0x80000000u) ? (r << 1) ^ 0x04C11DB7u : r << 1;
      t[i] = r;
    }
    return t;
  }();
  uint32_t crc = 0;
  for (size_t i = 0; i < n; ++i) {
    const uint8_t c = i >= 22 && i < 26 ? 0 : static_cast<uint8_t>(b[at + i]);
    crc = (crc << 8) ^ table[((crc >> 24) ^ c) & 0xFF];
  }
  return crc;
}

// Sounds already found readable, by content root and name (many objects share one sound), with
// their lengths in seconds.
std::map<std::string, double>& checkedSounds() {
  static std::map<std::string, double> s;
  return s;
}

// Counts up for every looping source that plays for the first time; play() takes it modulo
// kLoopChannels, so once more sources than that have looped, channels are shared.
int g_nextLoopChannel = 0;

}  // namespace

// Walks the RIFF chunks until it reaches "data", skipping the ones it doesn't know. On failure
// `why` completes a sentence about the file; `seconds` may be null and is written only on success.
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
    // Held in 64 bits so that adding a size near 4 GB to the offset can't wrap round and slip past
    // the bounds check.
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
      // Worked out from the checked fields: 44100 Hz, 2 channels and 16 bits give 176400, so a
      // "data" chunk of 352800 bytes lasts 2 seconds. The range checks above keep it from being
      // zero.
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
    // Chunks start on even offsets, so an odd size is followed by a pad byte: a body at 20 with
    // size 5 puts the next chunk at 26.
    at = body + size + (size & 1);
  }
  why = fmt ? "it has no \"data\" chunk" : "it has no \"fmt \" chunk";
  return false;
}

// Goes through the file page by page, verifying each checksum, and accepts a single Vorbis stream
// that ends with its end-of-stream page. The audio itself isn't decoded.
bool checkOgg(const std::string& b, std::string& why, double* seconds) {
  size_t at = 0;
  int pages = 0;
  uint32_t serial = 0, rate = 0;
  int64_t samples = -1;
  bool last = false;
  while (at < b.size()) {
    const std::string page = "page " + std::to_string(pages + 1);
    if (b.size() - at < 27 || b.compare(at, 4, "OggS") != 0 || b[at + 4] != 0) {
      why = pages ? "its " + page + " is not an Ogg page" : "it does not start with an Ogg page";
      return false;
    }
    const size_t segments = static_cast<uint8_t>(b[at + 26]);
    size_t size = 27 + segments;
    // A page is 27 header bytes, the segment table and the sum of that table's entries: one
    // segment of 30 bytes makes 58. If the file ends inside the table, the size still exceeds what
    // is left and the next check rejects it.
    for (size_t i = 0; i < segments && at + 27 + i < b.size(); ++i) size += static_cast<uint8_t>(b[at + 27 + i]);
    if (b.size() - at < size) {
      why = "its " + page + " runs past the end of the file";
      return false;
    }
    if (oggChecksum(b, at, size) != le32(b, at + 22)) {
      why = "its " + page + " is damaged (its checksum does not match)";
      return false;
    }
    const uint8_t flags = static_cast<uint8_t>(b[at + 5]);
    if (pages == 0) {
      // The Vorbis identification header: type 1, "vorbis", version, channels, rate, ...
      const size_t p = at + 27 + segments;
      if (!(flags & 2) || size - 27 - segments < 30 || b[p] != 1 || b.compare(p + 1, 6, "vorbis") != 0) {
        why = "its stream is not Vorbis";
        return false;
      }
      serial = le32(b, at + 14);
      const int channels = static_cast<uint8_t>(b[p + 11]);
      rate = le32(b, p + 12);
      if (channels < 1 || channels > 8 || rate < 1000 || rate > 192000) {
        why = "its format is not one the mixer plays (" + std::to_string(channels) + " channels, " +
              std::to_string(rate) + " Hz)";
        return false;
      }
    } else if (le32(b, at + 14) != serial || (flags & 2)) {
      why = "it holds more than one stream";
      return false;
    }
    const int64_t granule = static_cast<int64_t>(le64(b, at + 6));
    // A granule position of -1 means no packet ends on this page, so the previous count stands.
    // The final count over the rate is the length: 96000 at 48000 Hz is 2 seconds.
    if (granule != -1) samples = granule;
    // Overwritten on every page, so after the loop it tells whether the file's final page carried
    // the end-of-stream flag.
    last = flags & 4;
    ++pages;
    at += size;
  }
  if (!last) {
    why = pages ? "it ends before its last page" : "it is empty";
    return false;
  }
  if (samples <= 0) {
    why = "it holds no samples";
    return false;
  }
  if (seconds) *seconds = static_cast<double>(samples) / rate;
  return true;
}

void AudioSource::describe(Fields<AudioSource>& f) {
  // The named sound must exist and be readable, or the scene does not load.
  f.custom("clip", FieldKind::String, [](AudioSource& a, const Json& v, LoadContext& ctx) {
     if (!readString(v, ctx, a.clip) || a.clip.empty()) return;
     std::string rel = "sounds/" + a.clip + ".wav";
     const std::string who = objectPath(ctx) + ": AudioSource: ";
     if (!safeContentPath(rel)) {
       contentError(ctx, who + "expected a sound name (\"punch\" for content/sounds/punch.wav), got \"" + a.clip + "\"");
       return;
     }
     const std::string& root = contentRoot(ctx);
     const std::string key = root + "/sounds/" + a.clip;
     if (auto it = checkedSounds().find(key); it != checkedSounds().end()) {
       a.seconds_ = it->second;
       return;
     }
     // NAME.wav, or NAME.ogg when there is no WAV.
     auto bytes = readContentFile(root, rel, ContentKind::Sound);
     // The OGG is tried only when the WAV is missing; a WAV that exists but can't be read is
     // reported as an error instead of being passed over.
     const bool ogg = !bytes && fileKind(root + "/" + rel) == FileKind::Missing;
     if (ogg) {
       rel = "sounds/" + a.clip + ".ogg";
       bytes = readContentFile(root, rel, ContentKind::Sound);
     }
     if (!bytes) {
       const bool none = ogg && fileKind(root + "/" + rel) == FileKind::Missing;
       contentError(ctx, who + (none ? "the sound file sounds/" + a.clip + ".wav is missing, and so is " + rel
                                     : "the sound file " + rel + " " + bytes.why));
       return;
     }
     std::string why;
     if (!(ogg ? checkOgg : checkWav)(*bytes, why, &a.seconds_)) {
       contentError(ctx, who + "the sound file " + rel + " is not a readable " + (ogg ? "OGG Vorbis" : "WAV") + " file: " + why);
       return;
     }
     // Failures aren't stored, so each object naming a bad sound reports its own error.
     checkedSounds()[key] = a.seconds_;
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
  // The channel is picked once and reused by later plays; one-shot sounds pass -1 instead.
  if (loop && channel < 0) channel = g_nextLoopChannel++ % kLoopChannels;
  engine().playSound(clip, volume, loop, loop ? channel : -1, seconds_);
}

void AudioSource::Click() {
  // Off and on again, so that a sound object already left active clicks on this press too.
  gameObject->setActive(false);
  gameObject->setActive(true);
  // With playOnActivate set, the reactivation above already started the sound through onEnabled(),
  // and a second play() would double it.
  if (!playOnActivate) play();
}

// Does nothing for a source that never played as a loop, since its channel is still -1 unless set
// from outside.
void AudioSource::stop() {
  if (channel >= 0) engine().stopSound(channel);
}

void AudioSource::onEnabled() {
  if (playOnActivate) play();
}

// One-shot sounds are left to finish after their object is switched off.
void AudioSource::onDisabled() {
  if (loop) stop();
}

AudioSource::~AudioSource() {
  // A scene that unloads takes its music with it.
  if (loop && channel >= 0 && gameObject && gameObject->scene() && gameObject->scene()->engine()) stop();
}

void registerAudioTypes(TypeRegistry& r) { r.add<AudioSource>("AudioSource"); }

}  // namespace iron
