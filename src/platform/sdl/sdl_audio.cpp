// Sound through SDL2_mixer: every sound of content/sounds loaded once, one-shots on free
// channels, looping sources on reserved channels, and the engine hum synthesised after the mix
// (the mixer has no pitch control, so the hum resamples the engine sound at the asked pitch).
// OGG files are music: the mixer's one music stream decodes them as they play (a whole track
// decoded up front would take tens of milliseconds and megabytes each); the newest plays.
#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <vector>

#include "iron/audio.h"
#include "iron/content.h"
#include "platform/sdl/sdl_backend.h"

namespace iron {

namespace {

constexpr int kRate = 44100;
constexpr int kChannels = 32;

class SdlAudio;
SdlAudio* g_live = nullptr;  // the mixer is one per process

class SdlAudio : public AudioDevice {
 public:
  ~SdlAudio() override {
    if (!open_) return;
    Mix_SetPostMix(nullptr, nullptr);
    Mix_HaltChannel(-1);
    Mix_HaltMusic();
    for (auto& [name, p] : pitched_)
      if (p.chunk) Mix_FreeChunk(p.chunk);
    for (auto& [name, c] : chunks_)
      if (c) Mix_FreeChunk(c);
    for (auto& [name, s] : streams_)
      if (s.music) Mix_FreeMusic(s.music);
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    g_live = nullptr;
  }

  bool open(const std::string& root, bool headless, std::string& why) {
    if (g_live) {
      why = "another audio device is already open";
      return false;
    }
    root_ = root;
    // Headless runs mix into nothing unless the caller chose a driver (the disk driver in tests).
    if (headless) setenv("SDL_AUDIODRIVER", "dummy", 0);
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      why = SDL_GetError();
      return false;
    }
    if (Mix_OpenAudio(kRate, AUDIO_S16SYS, 2, 1024) != 0) {
      why = Mix_GetError();
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      return false;
    }
    open_ = true;
    g_live = this;
    Mix_QuerySpec(&freq_, &format_, &channels_);
    Mix_AllocateChannels(kChannels);
    Mix_ReserveChannels(kLoopChannels);
    // Every sound once, at start, so that a first play never stalls on the disk.
    std::error_code ec;
    std::vector<std::string> names, music;
    for (auto& e : std::filesystem::directory_iterator(root + "/sounds", ec)) {
      if (e.path().extension() == ".wav") names.push_back(e.path().stem().string());
      if (e.path().extension() == ".ogg") music.push_back(e.path().stem().string());
    }
    std::sort(names.begin(), names.end());
    for (auto& n : names) chunk(n);
    for (auto& n : music)
      if (!chunks_.count(n)) stream(n);
    buildHumWave();
    Mix_SetPostMix(&SdlAudio::postMix, this);
    return true;
  }

  void play(const std::string& sound, float volume, bool loop, int channelHint, float pitch) override {
    // Music streams at its own pitch.
    if (!chunks_.count(sound))
      if (Stream* s = stream(sound)) return playStream(*s, volume, loop, channelHint);
    Mix_Chunk* c = pitched(sound, pitch);
    if (!c) return;
    // The channel is chosen here, so its volume is right before its first sample is mixed and
    // a sound started while paused is silent until resumed.
    int ch = channelHint >= 0 && channelHint < kChannels ? channelHint : -1;
    for (int i = kLoopChannels; ch < 0 && i < kChannels; ++i)
      if (!Mix_Playing(i)) ch = i;
    if (ch < 0) return;  // every channel busy: the sound is dropped
    // The source's own volume times the player's music or sound volume.
    base_[ch] = std::isfinite(volume) ? std::clamp(volume, 0.0f, 1.0f) : 0.0f;
    music_[ch] = sound.rfind("music", 0) == 0;
    const int vol = mixVolume(ch);
    Mix_Volume(ch, paused_ ? 0 : vol);
    if (Mix_PlayChannel(ch, c, loop ? -1 : 0) < 0) return;
    if (paused_) {
      Mix_Pause(ch);
      Mix_Volume(ch, vol);
    }
  }

  void stopChannel(int channel) override {
    if (channel >= 0 && channel < kChannels) Mix_HaltChannel(channel);
    if (channel >= 0 && channel == streamOwner_) {
      Mix_HaltMusic();
      streamOwner_ = -1;
    }
  }

  void pauseAll() override {
    paused_ = true;
    humPaused_ = true;
    Mix_Pause(-1);
    Mix_PauseMusic();
  }

  void resumeAll() override {
    paused_ = false;
    humPaused_ = false;
    Mix_Resume(-1);
    Mix_ResumeMusic();
  }

  void setEngineHum(bool on, float pitch, float volume) override {
    humOn_ = on;
    humPitch_ = std::isfinite(pitch) ? std::clamp(pitch, 0.1f, 8.0f) : 1.0f;
    humVolume_ = (std::isfinite(volume) ? std::clamp(volume, 0.0f, 1.0f) : 0.0f) * soundVolume_;
    humAsked_ = std::isfinite(volume) ? std::clamp(volume, 0.0f, 1.0f) : 0.0f;
  }

  void setVolumes(float music, float sound) override {
    musicVolume_ = std::isfinite(music) ? std::clamp(music, 0.0f, 1.0f) : 1.0f;
    soundVolume_ = std::isfinite(sound) ? std::clamp(sound, 0.0f, 1.0f) : 1.0f;
    Mix_VolumeMusic(streamVolume());
    // Sounds already playing, or paused, change at once.
    for (int ch = 0; ch < kChannels; ++ch)
      if (Mix_Playing(ch)) Mix_Volume(ch, mixVolume(ch));
    humVolume_ = humAsked_ * soundVolume_;
  }

 private:
  int mixVolume(int ch) const {
    const float v = base_[ch] * (music_[ch] ? musicVolume_ : soundVolume_);
    return static_cast<int>(v * MIX_MAX_VOLUME + 0.5f);
  }

  // A music file's bytes (the stream reads them as it plays) and its stream.
  struct Stream {
    std::string bytes;
    Mix_Music* music = nullptr;
  };

  // The music stream, opened once; null when there is no such OGG file or the mixer cannot read it.
  Stream* stream(const std::string& name) {
    auto [it, fresh] = streams_.try_emplace(name);
    Stream& s = it->second;
    if (fresh) {
      const std::string rel = "sounds/" + name + ".ogg";
      if (auto bytes = readContentFile(root_, rel, ContentKind::Sound)) {
        s.bytes = std::move(*bytes);
        s.music = Mix_LoadMUS_RW(SDL_RWFromConstMem(s.bytes.data(), static_cast<int>(s.bytes.size())), 1);
        if (!s.music) warnOnce(rel + ": the mixer cannot read it: " + Mix_GetError());
      }
    }
    return s.music ? &s : nullptr;
  }

  // Plays a music file on the music stream in place of what it played; `channel` (the looping
  // source's own) is the one whose stop ends it.
  void playStream(Stream& s, float volume, bool loop, int channel) {
    streamBase_ = std::isfinite(volume) ? std::clamp(volume, 0.0f, 1.0f) : 0.0f;
    streamOwner_ = channel;
    // Silent until paused when the game is paused, as a channel is.
    Mix_VolumeMusic(paused_ ? 0 : streamVolume());
    if (Mix_PlayMusic(s.music, loop ? -1 : 1) < 0) return;
    if (paused_) {
      Mix_PauseMusic();
      Mix_VolumeMusic(streamVolume());
    }
  }

  int streamVolume() const { return static_cast<int>(streamBase_ * musicVolume_ * MIX_MAX_VOLUME + 0.5f); }

  Mix_Chunk* chunk(const std::string& name) {
    if (auto it = chunks_.find(name); it != chunks_.end()) return it->second;
    Mix_Chunk* c = nullptr;
    const std::string rel = "sounds/" + name + ".wav";
    if (auto bytes = readContentFile(root_, rel, ContentKind::Sound)) {
      c = Mix_LoadWAV_RW(SDL_RWFromConstMem(bytes->data(), static_cast<int>(bytes->size())), 1);
      if (!c) warnOnce(rel + ": the mixer cannot read it: " + Mix_GetError());
    } else {
      warnOnce(rel + ": " + bytes.why);
    }
    chunks_[name] = c;
    return c;
  }

  // The sound resampled to `pitch` (the mixer has no pitch of its own), made once per sound and
  // half a percent of pitch.
  Mix_Chunk* pitched(const std::string& name, float pitch) {
    Mix_Chunk* base = chunk(name);
    if (!base || !std::isfinite(pitch) || std::fabs(pitch - 1) < 0.0025f || format_ != AUDIO_S16SYS || channels_ <= 0)
      return base;
    const long step = std::lround(std::clamp(pitch, 0.25f, 4.0f) * 200);
    Pitched& p = pitched_[name + "@" + std::to_string(step)];
    if (p.chunk) return p.chunk;
    const double rate = static_cast<double>(step) / 200.0;
    const size_t ch = static_cast<size_t>(channels_);
    const size_t frames = base->alen / (2 * ch);
    const size_t out = static_cast<size_t>(static_cast<double>(frames) / rate);
    if (frames < 2 || out < 1) return base;
    const int16_t* in = reinterpret_cast<const int16_t*>(base->abuf);
    p.samples.resize(out * ch);
    // The read position in 1/200 of a frame, stepped by whole numbers, and the lerp rounded in
    // integers: a sound's first play at a new pitch is done within its frame.
    for (size_t i = 0; i < out; ++i) {
      const size_t at = i * static_cast<size_t>(step);
      const size_t a = std::min(at / 200, frames - 1), b = std::min(a + 1, frames - 1);
      const int f = static_cast<int>(at % 200);
      for (size_t k = 0; k < ch; ++k) {
        const int x = in[a * ch + k], y = in[b * ch + k];
        const int d = (y - x) * f;
        p.samples[i * ch + k] = static_cast<int16_t>(x + (d >= 0 ? (d + 100) / 200 : -((-d + 100) / 200)));
      }
    }
    p.chunk = Mix_QuickLoad_RAW(reinterpret_cast<Uint8*>(p.samples.data()), static_cast<Uint32>(p.samples.size() * 2));
    return p.chunk ? p.chunk : base;
  }

  void warnOnce(const std::string& text) {
    if (warned_.insert(text).second) std::fprintf(stderr, "ironshift: warning: sound: %s\n", text.c_str());
  }

  // One seamless loop of the engine sound as mono floats at the device rate; a plain tone when
  // the content has none.
  void buildHumWave() {
    humWave_.clear();
    auto it = chunks_.find("engine");
    if (it != chunks_.end() && it->second && format_ == AUDIO_S16SYS && channels_ > 0) {
      const Mix_Chunk* c = it->second;
      const size_t frames = c->alen / (2 * static_cast<size_t>(channels_));
      const int16_t* s = reinterpret_cast<const int16_t*>(c->abuf);
      humWave_.resize(frames);
      for (size_t i = 0; i < frames; ++i) {
        float sum = 0;
        for (int k = 0; k < channels_; ++k) sum += s[i * static_cast<size_t>(channels_) + static_cast<size_t>(k)];
        humWave_[i] = sum / (32768.0f * static_cast<float>(channels_));
      }
    }
    if (humWave_.size() < 2) {
      // 20 cycles of 40 Hz in half a second: a low buzz with a few harmonics.
      const size_t n = static_cast<size_t>(freq_ / 2);
      humWave_.resize(n);
      for (size_t i = 0; i < n; ++i) {
        const double ph = 2 * M_PI * 20.0 * static_cast<double>(i) / static_cast<double>(n);
        humWave_[i] = static_cast<float>(0.5 * std::sin(ph) + 0.25 * std::sin(2 * ph) + 0.12 * std::sin(3 * ph));
      }
    }
  }

  // Runs on the audio thread after the channels are mixed.
  static void SDLCALL postMix(void* self, Uint8* stream, int len) { static_cast<SdlAudio*>(self)->mixHum(stream, len); }

  void mixHum(Uint8* stream, int len) {
    const bool on = humOn_ && !humPaused_;
    const float targetVol = on ? humVolume_.load() : 0.0f;
    if (targetVol == 0 && humVol_ == 0) return;
    const float targetPitch = humPitch_;
    const bool f32 = format_ == AUDIO_F32SYS;
    if (!f32 && format_ != AUDIO_S16SYS) return;
    const int bytesPerSample = f32 ? 4 : 2;
    const int frames = len / (bytesPerSample * channels_);
    // Volume and pitch glide over about 50 ms, so changes never click.
    const float volStep = 1.0f / (0.05f * static_cast<float>(freq_));
    const float pitchGlide = 1.0f - std::exp(-1.0f / (0.05f * static_cast<float>(freq_)));
    const double n = static_cast<double>(humWave_.size());
    for (int i = 0; i < frames; ++i) {
      if (humVol_ < targetVol) humVol_ = std::min(targetVol, humVol_ + volStep);
      else if (humVol_ > targetVol) humVol_ = std::max(targetVol, humVol_ - volStep);
      humPitchNow_ += (targetPitch - humPitchNow_) * pitchGlide;
      const size_t a = static_cast<size_t>(humPos_);
      const size_t b = a + 1 < humWave_.size() ? a + 1 : 0;
      const float frac = static_cast<float>(humPos_ - static_cast<double>(a));
      const float v = (humWave_[a] + (humWave_[b] - humWave_[a]) * frac) * humVol_;
      humPos_ += humPitchNow_;
      while (humPos_ >= n) humPos_ -= n;
      for (int k = 0; k < channels_; ++k) {
        const size_t at = static_cast<size_t>(i * channels_ + k);
        if (f32) {
          float* out = reinterpret_cast<float*>(stream) + at;
          *out = std::clamp(*out + v, -1.0f, 1.0f);
        } else {
          int16_t* out = reinterpret_cast<int16_t*>(stream) + at;
          *out = static_cast<int16_t>(std::clamp(static_cast<int>(*out) + static_cast<int>(v * 32767.0f), -32768, 32767));
        }
      }
    }
  }

  std::string root_;
  bool open_ = false;
  bool paused_ = false;
  float musicVolume_ = 1, soundVolume_ = 1, humAsked_ = 0;
  float base_[kChannels] = {};
  bool music_[kChannels] = {};
  int freq_ = kRate, channels_ = 2;
  Uint16 format_ = AUDIO_S16SYS;
  std::map<std::string, Mix_Chunk*> chunks_;  // null: tried and not readable
  struct Pitched {
    Mix_Chunk* chunk = nullptr;    // over `samples`, which it does not own
    std::vector<int16_t> samples;
  };
  std::map<std::string, Pitched> pitched_;
  std::map<std::string, Stream> streams_;
  float streamBase_ = 1;
  int streamOwner_ = -1;
  std::set<std::string> warned_;
  // Shared with the audio thread.
  std::atomic<bool> humOn_{false}, humPaused_{false};
  std::atomic<float> humPitch_{1.0f}, humVolume_{0.0f};
  // The audio thread's own.
  std::vector<float> humWave_;
  double humPos_ = 0;
  float humVol_ = 0, humPitchNow_ = 1;
};

}  // namespace

std::unique_ptr<AudioDevice> makeSdlAudio(const std::string& contentRoot, bool headless) {
  auto device = std::make_unique<SdlAudio>();
  std::string why;
  if (device->open(contentRoot, headless, why)) return device;
  static bool warned = false;
  if (!warned) {
    warned = true;
    std::fprintf(stderr, "ironshift: warning: sound is off: %s\n", why.c_str());
  }
  return std::make_unique<AudioDevice>();
}

}  // namespace iron
