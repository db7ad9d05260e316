// Sound sources in the scene. The engine records every sound started (the state file's
// "sounds") whatever the device; the SDL backend plays them through SDL2_mixer.
#pragma once

#include "platform/fields.h"

namespace iron {

class AudioSource : public Component {
 public:
  static void describe(Fields<AudioSource>& f);
  std::string clip;          // a sound file in content/sounds, without the extension ("punch")
  float volume = 1;
  bool loop = false;
  bool playOnActivate = false;  // plays from the start each time its object becomes active
  void play();
  void stop();
  void onEnabled() override;
  void onDisabled() override;
  int channel = -1;
};

void registerAudioTypes(TypeRegistry& r);

}  // namespace iron
