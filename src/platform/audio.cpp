#include "platform/audio.h"

#include "platform/engine.h"

namespace iron {

void AudioSource::describe(Fields<AudioSource>& f) {
  f.text("clip", &AudioSource::clip).num("volume", &AudioSource::volume).flag("loop", &AudioSource::loop)
      .flag("playOnActivate", &AudioSource::playOnActivate);
}
void AudioSource::play() { engine().playSound(clip, volume, loop, channel); }
void AudioSource::stop() {}
void AudioSource::onEnabled() {
  if (playOnActivate) play();
}
void AudioSource::onDisabled() {}
void registerAudioTypes(TypeRegistry& r) { r.add<AudioSource>("AudioSource"); }

}  // namespace iron
