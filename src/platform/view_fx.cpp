/*
 * Turns hits and kills into brief feedback: a sound, sparks, a flash and knock-back on the struck
 * model, a screen edge and a camera shake. hit() and kill() start or raise these effects. Each
 * afterLate() first places the camera views, then calls advance() to age whatever is still
 * running. That step derives struck_ and shake_ from the blows and the trauma, so both are results
 * to read and are overwritten on the next step.
 */
#include "iron/object.h"
#include "iron/view_fx.h"

#include <algorithm>
#include <cmath>

#include "iron/audio.h"
#include "iron/camera_view.h"
#include "iron/content.h"

namespace iron {

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kRecoilPeak = 0.035f;  // seconds to the knock-back's farthest
constexpr float kEdgeSeconds = 0.35f;
constexpr float kTraumaDecay = 1.6f;   // per second
constexpr float kShakeMetres = 0.3f;   // at full trauma
constexpr size_t kMaxSparks = 400;

// How far out the knock-back is at `age`: quickly out, back by kRecoilSeconds.
float recoil(float age) {
  if (age < 0 || age >= ViewEffects::kRecoilSeconds) return 0;
  if (age < kRecoilPeak) return std::sin(age / kRecoilPeak * kPi / 2);
  // The half cosine starts at 1 where the sine above ends, and both are level there, so the model
  // turns back without a jerk.
  return 0.5f * (1 + std::cos(kPi * (age - kRecoilPeak) / (ViewEffects::kRecoilSeconds - kRecoilPeak)));
}

// Full for most of its time, then gone.
float flash(float age) { return std::clamp((ViewEffects::kFlashSeconds - age) / 0.03f, 0.0f, 1.0f); }

// A smooth wobble in -1..1 that never repeats in a shake's length.
float wobble(float t, float seed) { return 0.6f * std::sin(t * 47 + seed) + 0.4f * std::sin(t * 83 + 2.1f * seed); }

// A push that is zero or straight up and down gives a zero vector instead of a division by zero.
vec3 flat(vec3 v) {
  v.y = 0;
  const float n = glm::length(v);
  return n > 1e-5f ? v / n : vec3(0);
}

}  // namespace

ViewEffects::ViewEffects(Engine& engine) : engine_(engine), random_(0x5eed) {}

// The view pointers and model ids belong to the scene. The cached sound lengths are keyed by name,
// so they stay.
void ViewEffects::sceneUnloading(Scene&) {
  views_.clear();
  blows_.clear();
  struck_.clear();
  sparks_.clear();
  trauma_ = edge_ = 0;
  shake_ = {0, 0};
}

void ViewEffects::add(CameraView* v) {
  if (std::find(views_.begin(), views_.end(), v) == views_.end()) views_.push_back(v);
}

void ViewEffects::remove(CameraView* v) { std::erase(views_, v); }

void ViewEffects::afterLate() {
  const float dt = engine_.time.deltaTime, realDt = engine_.time.unscaledDeltaTime;
  // Indexing with a fresh size() keeps the loop valid if place() adds a view, where an iterator
  // could dangle.
  for (size_t i = 0; i < views_.size(); ++i) views_[i]->place(realDt);
  // Nothing stale is left behind: the advance() that ended the last effect also emptied struck_
  // and zeroed shake_.
  if (blows_.empty() && sparks_.empty() && trauma_ <= 0 && edge_ <= 0) return;
  advance(dt, realDt);
}

double ViewEffects::soundSeconds(Engine& engine, const std::string& name) {
  auto it = lengths_.find(name);
  if (it != lengths_.end()) return it->second;
  double seconds = 0;
  std::string why;
  if (auto bytes = readContentFile(engine.config().contentRoot, "sounds/" + name + ".wav", ContentKind::Sound))
    if (!checkWav(*bytes, why, &seconds)) seconds = 0;
  // A failed read is stored as 0 too, so a missing or bad file is not read again at every hit.
  lengths_[name] = seconds;
  return seconds;
}

void ViewEffects::hit(const Hit& h) {
  Engine& engine = engine_;
  if (!h.sound.empty()) {
    // A little pitch variety, so a run of punches does not drone.
    const float pitch = 1 + random_.range(-0.08f, 0.08f);
    // A higher pitch plays faster, so one second at pitch 1.08 lasts about 0.93.
    engine.playSound(h.sound, 1, false, -1, soundSeconds(engine, h.sound) / pitch, pitch);
  }
  if (h.hero) edge_ = 1;
  if (h.strong) trauma_ = std::min(1.0f, trauma_ + 0.45f);
  if (!drawn) return;
  const vec3 push = flat(h.push);
  if (h.model) {
    // One blow per model: a new hit restarts the flash and knock-back instead of stacking them.
    std::erase_if(blows_, [&](const Blow& b) { return b.id == h.model->id(); });
    blows_.push_back({h.model->id(), push, 0, h.hero});
  }
  // Thrown off the contact up and out to the sides, a little back toward the blow.
  const int n = h.strong ? 18 : 12;
  for (int i = 0; i < n && sparks_.size() < kMaxSparks; ++i) {
    const vec3 scatter{random_.range(-1.0f, 1.0f), random_.range(0.0f, 1.0f), random_.range(-1.0f, 1.0f)};
    const vec3 v = -push * random_.range(0.5f, 1.5f) + scatter * 4.0f + vec3(0, 2.0f, 0);
    sparks_.push_back({h.contact, v, 0, random_.range(0.25f, 0.45f)});
  }
}

void ViewEffects::kill() { trauma_ = std::min(1.0f, trauma_ + 0.7f); }

void ViewEffects::advance(float dt, float realDt) {
  for (Blow& b : blows_) b.age += dt;
  // Flash and knock-back share one record, so it lives as long as the longer of the two.
  std::erase_if(blows_, [](const Blow& b) { return b.age >= std::max(kFlashSeconds, kRecoilSeconds); });
  struck_.clear();
  for (const Blow& b : blows_)
    struck_.push_back({b.id, flash(b.age), b.push * (kRecoilMetres * recoil(b.age)),
                       b.hero ? vec4(1, 0.23f, 0.19f, 1) : vec4(1, 1, 1, 1)});
  for (Spark& s : sparks_) {
    s.age += dt;
    s.position += s.velocity * dt;
    s.velocity.y -= 9 * dt;
    // The floor at 0 keeps a step longer than half a second from reversing the spark.
    s.velocity *= std::max(0.0f, 1 - 2 * dt);
  }
  std::erase_if(sparks_, [](const Spark& s) { return s.age >= s.life; });
  trauma_ = std::max(0.0f, trauma_ - kTraumaDecay * realDt);
  edge_ = std::max(0.0f, edge_ - realDt / kEdgeSeconds);
  shakeTime_ += realDt;
  // Squaring keeps small knocks mild: trauma 0.45 moves the view at most 0.06 m, full trauma 0.3
  // m.
  const float a = drawn ? trauma_ * trauma_ * kShakeMetres : 0;
  shake_ = {a * wobble(shakeTime_, 0.3f), a * wobble(shakeTime_, 1.9f)};
  if (!drawn) {
    struck_.clear();
    sparks_.clear();
    edge_ = 0;
  }
}

vec4 ViewEffects::sparkColor(const Spark& s) const {
  const float k = std::clamp(s.age / std::max(s.life, 1e-3f), 0.0f, 1.0f);
  // Yellow-hot, then orange, then gone.
  return vec4(1, 0.85f - 0.45f * k, 0.25f - 0.2f * k, 1 - k * k);
}

float ViewEffects::sparkSize(const Spark& s) const {
  const float k = std::clamp(s.age / std::max(s.life, 1e-3f), 0.0f, 1.0f);
  return 0.24f * (1 - 0.6f * k);
}

ViewEffects* viewEffects(Engine& engine) { return engine.system<ViewEffects>(); }

}  // namespace iron
