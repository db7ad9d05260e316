// A small particle emitter: smoke, tyre smoke, the fly-up sparks, the blast.
#pragma once

#include <vector>

#include "platform/fields.h"

namespace iron {

class ParticleEmitter : public Component {
 public:
  static void describe(Fields<ParticleEmitter>& f);
  float rate = 20;           // particles per second
  float burst = 0;           // particles at the start of each play
  float lifetime = 1;        // seconds
  float speed = 1;           // units per second along the emit direction
  float spread = 30;         // degrees around the object's +Y
  float size = 0.5f, sizeEnd = 1.0f;
  vec4 color{1, 1, 1, 1}, colorEnd{1, 1, 1, 0};
  vec3 gravity{0, 0, 0};
  float duration = 1;        // seconds of emission per play
  bool loop = true;
  bool playOnActivate = true;
  bool destroyAfterDuration = false;  // removes its object when emission and particles are done
  int maxParticles = 200;

  struct Particle {
    vec3 position, velocity;
    float age, life;
  };
  const std::vector<Particle>& particles() const { return particles_; }
  void play();
  void stop();
  bool playing() const { return playing_; }
  void onEnabled() override;
  void animate(float dt) override;

 private:
  std::vector<Particle> particles_;
  bool playing_ = false;
  float elapsed_ = 0, emitDebt_ = 0;
};

void registerParticleTypes(TypeRegistry& r);

}  // namespace iron
