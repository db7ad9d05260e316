// Stand-in until the particle emitter lands.
#include "platform/particles.h"

namespace iron {

void ParticleEmitter::describe(Fields<ParticleEmitter>& f) { f.num("rate", &ParticleEmitter::rate).num("duration", &ParticleEmitter::duration); }
void ParticleEmitter::play() { playing_ = true; }
void ParticleEmitter::stop() { playing_ = false; }
void ParticleEmitter::onEnabled() {}
void ParticleEmitter::animate(float) {}
void registerParticleTypes(TypeRegistry& r) { r.add<ParticleEmitter>("ParticleEmitter"); }

}  // namespace iron
