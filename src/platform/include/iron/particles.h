// A small particle emitter: smoke, tyre smoke, the fly-up sparks, the blast. Particles live in
// world space (a moving emitter leaves a trail), are simulated by the scaled frame time and drawn
// from the engine's seeded random numbers, so a run repeats exactly.
#pragma once

#include <vector>

#include "iron/fields.h"
#include "iron/render.h"

namespace iron {

class ParticleEmitter : public Drawable {
 public:
  ParticleEmitter() : Drawable(AsParticles) {}
  ParticleEmitter(const ParticleEmitter&) = default;
  ~ParticleEmitter() override;  // its particle buffer is kept for the next emitter's
  static void describe(Fields<ParticleEmitter>& f);
  float rate = 20;           // particles per second
  float burst = 0;           // particles at the start of each play (and of each looping cycle)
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
  int maxParticles = 200;    // alive at once; emission beyond it is dropped

  struct Particle {
    vec3 position, velocity;
    float age, life;
  };
  const std::vector<Particle>& particles() const { return particles_; }
  // Size and colour of a particle at its age, for drawing.
  float sizeOf(const Particle& p) const;
  vec4 colorOf(const Particle& p) const;
  // Starts emitting from the beginning of the duration; particles still alive stay.
  void play();
  // Ends emission; particles still alive live out their lifetime.
  void stop();
  // Removes every particle at once.
  void clear() { particles_.clear(); }
  bool playing() const { return playing_; }
  void loaded() override;
  void onEnabled() override;
  void animate(float dt) override;

 private:
  void emit(int count);

  std::vector<Particle> particles_;
  bool playing_ = false;
  bool played_ = false;      // has played since it was loaded (for destroyAfterDuration)
  bool destroying_ = false;
  float elapsed_ = 0, emitDebt_ = 0;
};

void registerParticleTypes(TypeRegistry& r);

}  // namespace iron
