/*
 * Scores a hero in one of three ways, chosen once from a content string at load. Each late update
 * first measures the hero's frame against its last recorded position or attack lock, then rewrites
 * the HUD text if a displayed number changed. Distance and time build up as fractions and are cut
 * to whole numbers only for display.
 */
#include "level/play_score.h"

#include <algorithm>
#include <cmath>

#include "heroes/forward_mover.h"
#include "iron/engine.h"
#include "iron/object.h"
#include "iron/scene.h"

namespace game {

using iron::GameObject;
using iron::vec3;

namespace {
// A step longer than this in one frame is a jump (a restart, a teleport), not a walk.
constexpr float kLongestStep = 10;

vec3 flat(vec3 v) { return {v.x, 0, v.z}; }
}  // namespace

void PlayScore::describe(iron::Fields<PlayScore>& f) {
  f.text("counts", &PlayScore::counts)
      .ref("hero", &PlayScore::hero)
      .list("hunters", &PlayScore::hunters)
      .ref<iron::Text>("text", &PlayScore::text)
      .text("label", &PlayScore::label)
      .num("reach", &PlayScore::reach)
      .num("strikeCone", &PlayScore::strikeCone);
}

void PlayScore::loaded() {
  // An unknown word is reported and leaves kind_ at its default, so the score then counts
  // distance.
  if (counts == "distance") kind_ = Counts::Distance;
  else if (counts == "clear") kind_ = Counts::Clear;
  else if (counts == "hits") kind_ = Counts::Hits;
  else
    engine().contentFault(scene().file() + ": " + gameObject->path() + ": PlayScore.counts is \"" + counts +
                              "\", not distance, clear or hits",
                          "PlayScore.counts|" + gameObject->path());
}

int PlayScore::score() const {
  switch (kind_) {
    case Counts::Distance: return static_cast<int>(metres_);
    case Counts::Clear: return static_cast<int>(run_);
    case Counts::Hits: return hits_;
  }
  return 0;
}

// Distances ignore height. With inFront, the angle is tested by cosine: a strikeCone of 60 gives
// 0.5, so a hunter 45 degrees off the heading (0.71) counts and one at 90 degrees (0) does not.
// One standing on the hero's spot counts as in front, which also avoids dividing by zero.
bool PlayScore::hunterNear(bool inFront) const {
  const GameObject* h = hero.peek();
  if (!h) return false;
  const vec3 at = flat(h->transform.position());
  vec3 ahead = flat(h->transform.forward());
  if (glm::length(ahead) > 1e-4f) ahead = glm::normalize(ahead);
  const float cone = std::cos(strikeCone * 3.1415927f / 180.0f);
  for (const iron::ObjRef& r : hunters.items) {
    const GameObject* o = r.peek();
    if (!o || !o->activeInHierarchy() || o->destroyed()) continue;
    const vec3 d = flat(o->transform.position()) - at;
    const float m = glm::length(d);
    if (m > reach) continue;
    if (!inFront || m < 1e-3f || glm::dot(d / m, ahead) >= cone) return true;
  }
  return false;
}

void PlayScore::measure() {
  GameObject* h = hero.peek();
  // While the hero is away the totals stand still. Clearing placed_ makes its first frame back
  // only a new starting point, so the gap adds no metres and a lock already running adds no hit.
  if (!h || !h->activeInHierarchy()) {
    placed_ = false;
    return;
  }
  const vec3 at = flat(h->transform.position());
  switch (kind_) {
    case Counts::Distance: {
      const float step = placed_ ? glm::length(at - last_) : 0.0f;
      // A jump adds nothing, but last_ still moves to the new place, so the next step is measured
      // from there.
      if (step < kLongestStep) metres_ += step;
      break;
    }
    case Counts::Clear:
      if (hunterNear(false)) run_ = 0;
      else run_ += engine().time.deltaTime;
      best_ = std::max(best_, run_);
      break;
    case Counts::Hits:
      // An attack starts when the hero's clip lock moves on; it lands on the hunters in reach
      // before the hero.
      if (const auto* fighter = h->get<PlayerControl>()) {
        const double until = fighter->lockedUntil();
        // One attack adds at most one hit, however many hunters are near: at clock 10 a lock
        // moving from 0 to 10.8 counts, and the next frame sees 10.8 again and does not.
        if (placed_ && until > attackUntil_ && until > engine().time.clock) {
          if (hunterNear(true)) ++hits_;
        }
        attackUntil_ = until;
      }
      break;
  }
  last_ = at;
  placed_ = true;
}

void PlayScore::show() {
  iron::Text* t = text.peek();
  const int now = score(), b = best();
  // The shown values start at -1, so a score of 0 is still written the first time.
  if (!t || (now == shown_ && b == shownBest_)) return;
  shown_ = now;
  shownBest_ = b;
  switch (kind_) {
    case Counts::Distance: t->text = label + " " + std::to_string(now) + " m"; break;
    case Counts::Clear: t->text = label + " " + std::to_string(now) + " s  Best " + std::to_string(b) + " s"; break;
    case Counts::Hits: t->text = label + " " + std::to_string(now); break;
  }
}

void PlayScore::lateUpdate() {
  measure();
  show();
}

}  // namespace game
