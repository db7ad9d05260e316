/*
 * Simulates particles on the CPU and leaves drawing to whoever reads the pool. play() restarts the
 * clock and emits the burst. Each animate() then ages, culls and moves the live particles before
 * it emits new ones at the steady rate. sizeOf() and colorOf() derive a particle's look from its
 * age, so nothing about it is stored per frame. Emitters share one list of spare buffers: a
 * destructor gives its buffer back and loaded() takes a fitting one, before emission starts
 * filling it.
 */
#include "iron/particles.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <cstdio>

#include "iron/content.h"
#include "iron/engine.h"
#include "iron/object.h"
#include "iron/scene.h"

namespace iron {

namespace {

// A number field that must lie in [lo, hi].
auto within(float ParticleEmitter::*m, double lo, double hi) {
  // Captured by value, because the returned reader outlives this call's parameters. A rejected
  // value leaves the field as it was.
  return [m, lo, hi](ParticleEmitter& e, const Json& v, LoadContext& ctx) {
    double x;
    if (!readNumber(v, ctx, x)) return;
    if (x < lo || x > hi) {
      char range[64];
      std::snprintf(range, sizeof range, "expected a number from %g to %g, got ", lo, hi);
      contentError(ctx, range + v.dump());
      return;
    }
    e.*m = static_cast<float>(x);
  };
}

}  // namespace

void ParticleEmitter::describe(Fields<ParticleEmitter>& f) {
  f.custom("rate", FieldKind::Number, within(&ParticleEmitter::rate, 0, 1e5))
      .custom("burst", FieldKind::Number, within(&ParticleEmitter::burst, 0, 1e5))
      .custom("lifetime", FieldKind::Number, within(&ParticleEmitter::lifetime, 0, 1e5))
      .num("speed", &ParticleEmitter::speed)
      .custom("spread", FieldKind::Number, within(&ParticleEmitter::spread, 0, 180))
      .num("size", &ParticleEmitter::size)
      .num("sizeEnd", &ParticleEmitter::sizeEnd)
      .color("color", &ParticleEmitter::color)
      .color("colorEnd", &ParticleEmitter::colorEnd)
      .vec("gravity", &ParticleEmitter::gravity)
      .custom("duration", FieldKind::Number, within(&ParticleEmitter::duration, 0, 1e5))
      .flag("loop", &ParticleEmitter::loop)
      .flag("playOnActivate", &ParticleEmitter::playOnActivate)
      .flag("destroyAfterDuration", &ParticleEmitter::destroyAfterDuration)
      .custom("maxParticles", FieldKind::Integer, [](ParticleEmitter& e, const Json& v, LoadContext& ctx) {
        long long n;
        if (!readInt(v, ctx, n)) return;
        if (n < 0 || n > 10000) {
          contentError(ctx, "expected a whole number from 0 to 10000, got " + v.dump());
          return;
        }
        e.maxParticles = static_cast<int>(n);
      });
}

float ParticleEmitter::sizeOf(const Particle& p) const {
  // A life of 0 counts as fully aged, which avoids dividing by zero. With size 0.5 and sizeEnd 1,
  // a quarter of the way through life gives 0.625.
  return lerp(size, sizeEnd, p.life > 0 ? p.age / p.life : 1.0f);
}

vec4 ParticleEmitter::colorOf(const Particle& p) const {
  const float t = clamp01(p.life > 0 ? p.age / p.life : 1.0f);
  return color + (colorEnd - color) * t;
}

namespace {
// The buffers of emitters gone: effects spawned with each shot take one of these instead of
// asking the heap for their particles. Scenes run on one thread; the list outlives every emitter
// (an emitter may go in a static's destructor).
std::vector<std::vector<ParticleEmitter::Particle>>& spareBuffers() {
  static auto* spares = new std::vector<std::vector<ParticleEmitter::Particle>>;
  return *spares;
}
}  // namespace

ParticleEmitter::~ParticleEmitter() {
  // An emitter that never got a buffer has nothing worth keeping.
  if (particles_.capacity() == 0) return;
  particles_.clear();
  spareBuffers().push_back(std::move(particles_));
}

void ParticleEmitter::loaded() {
  const size_t want = static_cast<size_t>(std::max(maxParticles, 0));
  auto& spares = spareBuffers();
  if (particles_.capacity() < want && !spares.empty()) {
    // The smallest kept buffer that holds them all, else the biggest to grow.
    size_t pick = 0;
    for (size_t i = 1; i < spares.size(); ++i) {
      const size_t have = spares[i].capacity(), best = spares[pick].capacity();
      // Wanting 200 from capacities 100, 500 and 250, the pick goes from 100 to 500, then to the
      // tighter 250. Wanting 600, it ends on 500, which the reserve below enlarges.
      if (have >= want ? (best < want || have < best) : (best < want && have > best)) pick = i;
    }
    particles_.swap(spares[pick]);
    particles_.clear();
    spares[pick] = std::move(spares.back());
    spares.pop_back();
  }
  particles_.reserve(want);
}

void ParticleEmitter::play() {
  playing_ = true;
  played_ = true;
  // Particles still alive from an earlier play stay and count against maxParticles.
  elapsed_ = 0;
  emitDebt_ = 0;
  emit(static_cast<int>(std::lround(burst)));
}

// Only emission ends; live particles age out in animate().
void ParticleEmitter::stop() { playing_ = false; }

void ParticleEmitter::onEnabled() {
  Drawable::onEnabled();
  if (!playOnActivate) return;
  clear();
  play();
}

void ParticleEmitter::emit(int count) {
  // With 190 of 200 alive, a request for 30 adds 10 and the rest are dropped, not owed. Room is
  // negative if maxParticles was lowered, and then nothing is added.
  const int room = maxParticles - static_cast<int>(particles_.size());
  count = std::min(count, room);
  if (count <= 0) return;
  const vec3 origin = transform().position();
  const quat rot = transform().rotation();
  // Directions spread evenly over the cap of `spread` degrees around the object's +Y.
  const float cosMax = std::cos(std::clamp(spread, 0.0f, 180.0f) * kDeg2Rad);
  Random& rng = engine().random;
  for (int i = 0; i < count; ++i) {
    // Equal steps of height on a sphere cover equal areas, so a uniform cosine gives an even
    // spread. 180 degrees gives -1, the whole sphere.
    const float cy = rng.range(cosMax, 1.0f);
    const float phi = rng.range(0.0f, 2 * kPi);
    const float r = std::sqrt(std::max(0.0f, 1 - cy * cy));
    const vec3 dir(r * std::cos(phi), cy, r * std::sin(phi));
    particles_.push_back({origin, rot * dir * speed, 0.0f, lifetime});
  }
}

void ParticleEmitter::animate(float dt) {
  for (Particle& p : particles_) p.age += dt;
  std::erase_if(particles_, [](const Particle& p) { return p.age >= p.life; });
  for (Particle& p : particles_) {
    // Velocity first, so the position moves by the updated speed.
    p.velocity += gravity * dt;
    p.position += p.velocity * dt;
  }
  if (playing_) {
    const float before = elapsed_;
    elapsed_ += dt;
    float emitting = dt;
    if (!loop) {
      // Only time inside the duration emits: from 0.9 with a step of 0.25 and a duration of 1, 0.1
      // counts.
      emitting = before >= duration ? 0.0f : std::min(elapsed_, duration) - before;
    } else if (duration > 0) {
      // Each new cycle of a looping emitter bursts again.
      for (int cycles = 0; elapsed_ >= duration && cycles < 100; ++cycles) {
        elapsed_ -= duration;
        emit(static_cast<int>(std::lround(burst)));
      }
    }
    emitDebt_ += rate * emitting;
    // The fraction carries over: at rate 20 and steps of 0.016 the debt grows by 0.32, so the
    // fourth step emits one and keeps 0.28.
    const int n = static_cast<int>(emitDebt_);
    emitDebt_ -= static_cast<float>(n);
    emit(n);
    if (!loop && elapsed_ >= duration) playing_ = false;
  }
  if (destroyAfterDuration && played_ && !playing_ && particles_.empty() && !destroying_) {
    // Set first, so later calls do not request the destruction again.
    destroying_ = true;
    scene().destroy(gameObject);
  }
}

void registerParticleTypes(TypeRegistry& r) { r.add<ParticleEmitter>("ParticleEmitter"); }

}  // namespace iron
