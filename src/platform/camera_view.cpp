#include "iron/camera_view.h"

#include <cmath>

#include "iron/content.h"
#include "iron/engine.h"
#include "iron/physics.h"
#include "iron/render.h"
#include "iron/object.h"
#include "iron/scene.h"
#include "iron/view_fx.h"

namespace iron {

namespace {

const GameObject* rootOf(const GameObject* o) {
  while (o && o->parent()) o = o->parent();
  return o;
}

float approach(float now, float want, float rate, float dt) {
  return now + (want - now) * (1 - std::exp(-std::max(0.0f, rate) * dt));
}

}  // namespace

vec3 SightProbe::place(Engine& engine, vec3 point, vec3 wanted, const GameObject* ignore, float dt) {
  const vec3 away = wanted - point;
  const float full = glm::length(away);
  if (full < 1e-4f) return wanted;
  const vec3 dir = away / full;
  PhysicsSystem* ph = physics(engine);
  const float free = full * (ph ? ph->sightFraction(point, wanted, radius, ignore) : 1.0f);
  const float want = std::min(full, std::max(free, std::min(minDistance, full)));
  // In at once when something comes between; out again gently, so the view never jumps back.
  if (distance < 0 || want < distance) distance = want;
  else distance = std::min(want, approach(distance, want, easeOut, dt));
  return point + dir * distance;
}

void CameraView::describe(Fields<CameraView>& f) {
  f.ref("target", &CameraView::target)
      .num("lookHeight", &CameraView::lookHeight)
      .flag("lookAtTarget", &CameraView::lookAtTarget)
      .num("radius", &CameraView::radius)
      .num("minDistance", &CameraView::minDistance)
      .num("easeOut", &CameraView::easeOut)
      .text("frameLayer", &CameraView::frameLayer)
      .num("frameReach", &CameraView::frameReach)
      .num("frameSwing", &CameraView::frameSwing)
      .num("frameRaise", &CameraView::frameRaise)
      .num("frameLean", &CameraView::frameLean)
      .num("frameEase", &CameraView::frameEase);
}

void CameraView::onEnabled() {
  // Shown again (a camera switched back on): placed afresh, not eased in from where it was.
  probe_.reset();
  frame_ = swing_ = 0;
  framed_ = {};
  if (ViewEffects* fx = viewEffects(engine())) fx->add(this);
}

void CameraView::onDisabled() {
  if (ViewEffects* fx = viewEffects(engine())) fx->remove(this);
}

GameObject* CameraView::framed() const { return scene().resolve(framed_); }

GameObject* CameraView::hero() const {
  GameObject* t = target.peek();
  while (t && t->parent()) t = t->parent();
  return t;
}

// The enemy the hero fights: the nearest in reach that the hero faces (within 60 degrees of its
// heading), or else the nearest.
GameObject* CameraView::nearestInReach(const Transform& hero) const {
  if (frameLayer.empty()) return nullptr;
  const vec3 at = hero.position();
  vec3 facing = hero.forward();
  facing.y = 0;
  const int layer = engine().catalogue().layer(frameLayer);
  PhysicsSystem* ph = physics(engine());
  if (layer < 0 || layer >= 32 || !ph) return nullptr;
  GameObject* best = nullptr;
  float bestScore = 0;
  for (Collider* c : ph->overlapSphere(at, frameReach, 1u << layer)) {
    // The enemy is the topmost object of its layer above the collider.
    GameObject* o = c->gameObject;
    while (o->parent() && o->parent()->layer == layer) o = o->parent();
    vec3 d = o->transform.position() - at;
    d.y = 0;
    const float dist = glm::length(d);
    if (dist > frameReach) continue;
    const bool faced = dist > 1e-4f && glm::length(facing) > 1e-4f && glm::dot(d / dist, glm::normalize(facing)) > 0.5f;
    const float score = dist + (faced ? 0.0f : frameReach);
    if (!best || score < bestScore) {
      bestScore = score;
      best = o;
    }
  }
  return best;
}

// How far to swing the eye round `point` so that the enemy, seen from behind the hero, stands
// `frameSwing` degrees or more off to one side instead of behind the hero's body.
float CameraView::wantedSwing(vec3 point, vec3 eye, vec3 enemy) {
  const vec3 ahead = point - eye, to = enemy - point;
  const float a = std::atan2(ahead.x, ahead.z) * kRad2Deg, b = std::atan2(to.x, to.z) * kRad2Deg;
  const float off = wrap180(b - a);
  if (std::fabs(off) >= 90 || to.x * to.x + to.z * to.z < 1e-4f) return 0;  // beside or behind the view
  // The side it is on, kept while it is nearly straight ahead, so the view does not flip over.
  if (std::fabs(off) > 5) side_ = off > 0 ? 1.0f : -1.0f;
  return std::fabs(off) >= frameSwing ? 0 : off - side_ * frameSwing;
}

void CameraView::place(float dt) {
  GameObject* rig = gameObject->parent();
  GameObject* t = target.get();
  if (!rig || !t) return;
  const vec3 point = t->transform.position() + vec3(0, lookHeight, 0);
  const vec3 eye = rig->transform.position();
  watched_ = point;

  // The fight: eased toward the enemy in reach, and back out of it when there is none.
  GameObject* enemy = nearestInReach(t->transform);
  framed_ = enemy ? enemy->id() : ObjectId{};
  if (enemy) focus_ = enemy->transform.position() + vec3(0, lookHeight, 0);
  frame_ = approach(frame_, enemy ? 1.0f : 0.0f, frameEase, dt);
  if (frame_ < 1e-3f) frame_ = 0;
  swing_ = approach(swing_, enemy ? wantedSwing(point, eye, focus_) : 0.0f, frameEase, dt);
  if (std::fabs(swing_) < 1e-2f) swing_ = 0;
  const quat swung = glm::angleAxis(swing_ * kDeg2Rad, kUp);
  const vec3 round = swung * (eye - point);
  const vec3 wanted = point + round + vec3(0, frameRaise * frame_, 0);

  probe_.radius = radius;
  probe_.minDistance = minDistance;
  probe_.easeOut = easeOut;
  const vec3 at = probe_.place(engine(), point, wanted, rootOf(t), dt);
  transform().setPosition(at);
  // The rig's own aim (or straight at the watched point), swung round with the eye, then turned
  // toward the point between the hero and the enemy as the fight's framing comes in.
  const quat rigAim = rig->transform.rotation();
  const quat own = lookAtTarget ? lookRotation(point - at, kUp, rigAim) : swung * rigAim;
  if (frame_ > 0) {
    const vec3 aim = point + (focus_ - point) * frameLean;
    transform().setRotation(glm::slerp(own, lookRotation(aim - at, kUp, own), frame_));
  } else {
    transform().setRotation(own);
  }
}

ViewPose viewPose(const Camera& camera) {
  const GameObject* o = camera.gameObject;
  const CameraView* view = nullptr;
  for (const GameObject* c : o->children())
    if (!c->destroyed() && c->activeInHierarchy())
      if (auto* v = c->get<CameraView>(); v && v->running()) {
        o = c;
        view = v;
      }
  return {o->transform.position(), o->transform.rotation(), o->transform.worldMatrix(), view};
}

}  // namespace iron
