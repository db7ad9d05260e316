// Sound sources in the scene. The engine lists the sounds playing (the state file's "sounds")
// whatever the device; the SDL backend plays them through SDL2_mixer.
#pragma once

#include "iron/fields.h"

namespace iron {

// Plays a sound of content/sounds. A looping source keeps a mixer channel of its own so it can
// be stopped, and stops when it stops running or goes with its scene; a one-shot plays out even
// if its object is deactivated next (a button-sound object is switched off again by the next
// handler).
class AudioSource : public Component {
 public:
  ~AudioSource() override;
  static void describe(Fields<AudioSource>& f);
  // A sound file in content/sounds, without the extension ("punch"): NAME.wav, or NAME.ogg (OGG
  // Vorbis, for music, which the SDL device streams) when there is no WAV of that name.
  std::string clip;
  float volume = 1;
  bool loop = false;
  bool playOnActivate = false;  // plays from the start each time its object becomes active
  void play();
  void stop();
  // A button's click: activates this sound object, which plays on activation (a button-sound
  // object that the next handler switches off again).
  void Click();
  void onEnabled() override;
  void onDisabled() override;
  int channel = -1;

 private:
  double seconds_ = 0;  // the sound's length, read with the file
};

// The mixer channels kept for looping sources (0 .. kLoopChannels-1); one-shots take the rest.
inline constexpr int kLoopChannels = 8;

// Checks that `bytes` hold a WAV file the mixer can read (RIFF/WAVE with a PCM or float "fmt "
// chunk and a "data" chunk); false with the reason in `why`. `seconds` gets its length.
bool checkWav(const std::string& bytes, std::string& why, double* seconds = nullptr);
// Checks that `bytes` hold an OGG Vorbis file the mixer can read: one stream of whole pages with
// matching checksums, from its first to its last page, whose identification header gives a
// format the mixer plays; false with the reason in `why`. `seconds` gets its length.
bool checkOgg(const std::string& bytes, std::string& why, double* seconds = nullptr);

void registerAudioTypes(TypeRegistry& r);

}  // namespace iron
